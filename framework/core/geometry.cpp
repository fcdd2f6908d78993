/*
 * Fits pictures into their boxes and computes where a window first goes, as pure integer results
 * without state.
 */
#include "framework/core/geometry.h"

#include <algorithm>

namespace dulbet {

Size drawnPictureSize(Size picture, Size box)
{
    const int w = picture.width, h = picture.height, W = box.width, H = box.height;
    if (w <= 0 || h <= 0)
        return {0, 0};
    if (w <= W && h <= H)
        return picture;
    // A 375 x 500 picture has r = 0.75: a 100 x 100 box gives 75 x 100, but in a 60 x 100 box 75
    // is too wide, so it becomes 60 x 80.
    const double r = double(w) / double(h);
    if (w > h) {
        Size s{W, int(W / r)};
        if (s.height > H)
            s = {int(r * H), H};
        return s;
    }
    Size s{int(r * H), H};
    if (s.width > W)
        s = {W, int(W / r)};
    return s;
}

Point centreTitleScreen(Rect workArea, Point desktopOrigin, Size window)
{
    // Integer division in C++ truncates toward zero, as the placement wants.
    return {std::max((workArea.width - window.width) / 2, desktopOrigin.x),
            std::max((workArea.height - window.height) / 2, desktopOrigin.y)};
}

Point centreOnWorkArea(Rect workArea, Size window)
{
    return {workArea.left + (workArea.width - window.width) / 2,
            workArea.top + (workArea.height - window.height) / 2};
}

} // namespace dulbet
