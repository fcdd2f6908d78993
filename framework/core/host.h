#pragma once
// What the lesson asks of the window system, and what the window system tells
// the lesson. The Qt layer implements the host; the tests implement it with a
// recording fake. The host reads the screens and never changes them: what the
// learner does reaches a screen through its input alone.
#include <optional>
#include <string_view>

#include "framework/core/element.h"
#include "framework/core/geometry.h"

namespace dulbet {

class Screen;

// What changed about one element: told only where something did.
enum class Change {
    Shown,   // it was hidden
    Hidden,  // it was shown
    Caption, // a label's caption, and with it its size
};

// What centring needs to know about the desktop and one window.
struct Placement {
    Rect workArea;       // the monitor without its taskbar
    Point desktopOrigin; // top-left corner of the whole desktop
    Size window;         // the window's size including its frame
};

// What the learner does to a screen's window.
class ScreenInput {
public:
    // A click on an element: runs its action if it is shown and has one.
    virtual void click(std::string_view element) = 0;
    // A lesson key: does what a click on the shown element with that key does.
    virtual void press(Key key) = 0;
    // The window's close box, or the system's close command.
    virtual void closeBox() = 0;
    // The learner moved the window; its frame now stands at `topLeft`.
    virtual void moved(Point topLeft) = 0;

protected:
    ~ScreenInput() = default;
};

class Host {
public:
    virtual ~Host() = default;
    // A screen was built: make its window, hidden, with all its elements, and
    // deliver what the learner does there to `input`.
    virtual void screenBuilt(const Screen &screen, ScreenInput &input) = 0;
    virtual void screenDestroyed(const Screen &screen) = 0;
    // An element was shown or hidden, or its caption changed.
    virtual void elementChanged(const Screen &screen, const Element &element, Change change) = 0;
    // The desktop as seen by a screen about to be placed.
    virtual Placement placement(const Screen &screen) = 0;
    // Map the window (at `at` when given), bring it to the top, activate it
    // and give the keyboard focus to `focus` (or to the window itself).
    virtual void showWindow(const Screen &screen, std::optional<Point> at, const Element *focus) = 0;
    virtual void raiseWindow(const Screen &screen, const Element *focus) = 0;
    virtual void hideWindow(const Screen &screen) = 0;
    // The main window was closed: end the event loop.
    virtual void quit() = 0;
    // Width and height of one line of text in a font.
    virtual Size textSize(const Font &font, std::string_view text) = 0;
};

} // namespace dulbet
