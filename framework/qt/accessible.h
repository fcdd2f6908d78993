#pragma once
// The lesson as assistive technology (a screen reader, switch access) meets
// it: roles, names, actions and change events of the screens and their elements.
#include <QString>

class QWidget;

namespace dulbet {

class ScreenWindow;
struct Element;

// Makes the lesson's windows and elements known to Qt's accessibility; once
// per program, before the first window is built.
void installAccessibility();

// A label's caption changed from `before` to its current one.
void accessibleCaptionChanged(QWidget *label, const QString &before);
// An element of a screen has just been shown.
void accessibleElementShown(ScreenWindow &window, const Element &element);

// The name a panel's caption reads as, in the program's language, and whether
// the caption is Esperanto (a word or a word piece) rather than a sign that
// stands for a word of the program's language.
QString panelName(const QString &caption, bool *esperanto = nullptr);

} // namespace dulbet
