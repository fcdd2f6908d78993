#pragma once
// Plain geometry of the lesson's windows and elements, in pixels.

namespace dulbet {

struct Point {
    int x = 0;
    int y = 0;
    friend bool operator==(const Point &, const Point &) = default;
};

struct Size {
    int width = 0;
    int height = 0;
    friend bool operator==(const Size &, const Size &) = default;
};

struct Rect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    Point topLeft() const { return {left, top}; }
    Size size() const { return {width, height}; }
    bool contains(Point p) const
    {
        return p.x >= left && p.y >= top && p.x < left + width && p.y < top + height;
    }
    friend bool operator==(const Rect &, const Rect &) = default;
};

// The size at which a w x h picture is drawn in a W x H box: never enlarged,
// shrunk with its proportions kept until it fits, truncating to whole pixels.
Size drawnPictureSize(Size picture, Size box);

// Where the title screen goes on its first showing: centred on the work area's
// extent but measured from the desktop's origin, and never above or left of it.
Point centreTitleScreen(Rect workArea, Point desktopOrigin, Size window);

// Where every other screen goes on its first showing: centred on the work area.
Point centreOnWorkArea(Rect workArea, Size window);

} // namespace dulbet
