#pragma once
// The lesson as assistive technology (a screen reader, switch access) meets
// it: what the lesson says its screens and elements are (their step, what a
// picture shows, what a sign stands for, the verdict) put into Qt's terms of
// roles, names, descriptions, actions and change events.
#include <QString>

class QDBusConnection;
class QWidget;

namespace dulbet {

class ScreenWindow;
class Element;

// Makes the lesson's windows and elements known to Qt's accessibility; once
// per program, before the first window is built.
void installAccessibility();
// Qt's connection to the accessibility bus, made once a screen reader
// listens: whatever the program tells a screen reader itself, or asks it,
// goes this way, or it would be taken for another program's.
QDBusConnection atspiBus();

// The widget was shown or hidden, and with it everything inside it: tells a
// screen reader of every state that changed.
void accessibleVisibilityChanged(QWidget *widget);
// A label's caption changed from `before` to `after`.
void accessibleCaptionChanged(QWidget *label, const QString &before, const QString &after);
// What a widget's description says has changed.
void accessibleDescriptionChanged(QWidget *widget);
// While one lives, what the learner does comes from a key of the lesson or
// an accessible action (a screen reader's press), not from the pointer: no
// screen reader has moved anywhere by itself, and no report of a pointer
// click will follow.
class WithoutPointer {
public:
    WithoutPointer();
    ~WithoutPointer();
    WithoutPointer(const WithoutPointer &) = delete;
    WithoutPointer &operator=(const WithoutPointer &) = delete;

private:
    bool outer_;
};
// A screen's window was shown: what it says is told afresh, for a screen
// reader that has moved there by itself.
void accessibleScreenShown(QWidget *window);
// An element of a screen changed: it has just been shown (`appeared`), or
// hidden, or its caption changed.
void accessibleElementChanged(const ScreenWindow &window, const Element &element, bool appeared, bool captionChanged);

} // namespace dulbet
