#pragma once
// The lesson as assistive technology (a screen reader, switch access) meets
// it: what the lesson says its screens and elements are (their step, what a
// picture shows, what a sign stands for, the verdict) put into Qt's terms of
// roles, names, descriptions, actions and change events.
#include <QString>

class QWidget;

namespace dulbet {

class ScreenWindow;
class Element;

// Makes the lesson's windows and elements known to Qt's accessibility; once
// per program, before the first window is built.
void installAccessibility();

// A label's caption changed from `before` to `after`.
void accessibleCaptionChanged(QWidget *label, const QString &before, const QString &after);
// An element of a screen has just been shown.
void accessibleElementShown(const ScreenWindow &window, const Element &element);

} // namespace dulbet
