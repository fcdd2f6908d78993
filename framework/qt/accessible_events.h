#pragma once
// What a screen reader hears of the lesson's changes, decided in one place:
// the windows tell what changed (a screen shown or hidden, an element shown,
// hidden or given a new caption, a word typed), and the events follow from
// that and from what each element is for. Where Qt or a screen reader needs
// more than the plain events, the help for it is here, named for the fault
// and the versions that have it.
#include <QString>

#include "framework/core/host.h"

class QDBusConnection;

namespace dulbet {

class Element;
class ScreenWindow;

// Qt's connection to the accessibility bus, made once a screen reader
// listens: whatever the program tells a screen reader itself, or asks it,
// goes this way, or it would be taken for another program's.
QDBusConnection atspiBus();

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

namespace accessibleEvents {

// The screen's window has just been shown, or hidden.
void screenShown(ScreenWindow &window);
void screenHidden(ScreenWindow &window);
// An element of the window's screen changed; `captionBefore` is a label's
// caption before a change of its caption.
void elementChanged(ScreenWindow &window, const Element &element, Change change, const QString &captionBefore);
// The learner typed or edited in the screen's text box.
void textEdited(ScreenWindow &window);

} // namespace accessibleEvents

} // namespace dulbet
