#pragma once
// What the lesson asks of the window system. The Qt layer implements it; the
// tests implement it with a recording fake.
#include <optional>
#include <string_view>

#include "framework/core/element.h"
#include "framework/core/geometry.h"

namespace dulbet {

class Screen;

// What centring needs to know about the desktop and one window.
struct Placement {
    Rect workArea;       // the monitor without its taskbar
    Point desktopOrigin; // top-left corner of the whole desktop
    Size window;         // the window's size including its frame
};

class Host {
public:
    virtual ~Host() = default;
    // A screen was built: make its window, hidden, with all its elements.
    virtual void screenBuilt(Screen &screen) = 0;
    virtual void screenDestroyed(Screen &screen) = 0;
    // An element's visible flag, caption or size changed.
    virtual void elementChanged(Screen &screen, const Element &element) = 0;
    // The desktop as seen by a screen about to be placed.
    virtual Placement placement(Screen &screen) = 0;
    // Map the window (at `at` when given), bring it to the top, activate it
    // and give the keyboard focus to `focus` (or to the window itself).
    virtual void showWindow(Screen &screen, std::optional<Point> at, const Element *focus) = 0;
    virtual void raiseWindow(Screen &screen, const Element *focus) = 0;
    virtual void hideWindow(Screen &screen) = 0;
    // The main window was closed: end the event loop.
    virtual void quit() = 0;
    // Width and height of one line of text in a font.
    virtual Size textSize(const Font &font, std::string_view text) = 0;
};

} // namespace dulbet
