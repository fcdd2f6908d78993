#include <gtest/gtest.h>

#include "framework/core/geometry.h"
#include "framework/core/picture.h"

using namespace dulbet;

// Every picture in every box it is shown in, and the size it must be drawn at.
TEST(PictureScaling, DrawnSizesOfThePictureSet)
{
    struct Case { Picture picture; Size box; Size drawn; };
    const Case cases[] = {
        {Picture::Star, {105, 105}, {100, 95}},      // smaller than its box: own size
        {Picture::Lion, {121, 153}, {114, 153}},     // portrait: height decides
        {Picture::Elephant, {137, 105}, {137, 102}},
        {Picture::Mouse, {137, 105}, {137, 94}},
        {Picture::Leopard, {137, 105}, {137, 91}},
        {Picture::Turtle, {137, 105}, {137, 90}},
        {Picture::Turtle, {178, 121}, {178, 118}},
        {Picture::Speaker, {25, 17}, {25, 15}},
        {Picture::ThumbsUp, {57, 50}, {52, 50}},     // width-first height too tall: height decides
        {Picture::ThumbsDown, {57, 50}, {57, 48}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(drawnPictureSize(pictureInfo(c.picture)->pixels, c.box), c.drawn) << pictureInfo(c.picture)->file;
}

TEST(PictureScaling, EdgeShapes)
{
    struct Case { Size picture, box, drawn; };
    const Case cases[] = {
        {{50, 50}, {50, 50}, {50, 50}},     // exactly fits
        {{100, 100}, {50, 80}, {50, 50}},   // square, too wide: width decides
        {{100, 100}, {80, 50}, {50, 50}},   // square, too tall
        {{400, 100}, {50, 50}, {50, 12}},   // truncated, not rounded
        {{10, 300}, {50, 30}, {1, 30}},
        {{0, 10}, {50, 50}, {0, 0}},        // empty picture draws nothing
    };
    for (const auto &c : cases)
        EXPECT_EQ(drawnPictureSize(c.picture, c.box), c.drawn) << c.picture.width << "x" << c.picture.height;
}

TEST(Centring, TitleScreenIsMeasuredFromTheDesktopOrigin)
{
    struct Case { Rect work; Point origin; Size window; Point at; };
    const Case cases[] = {
        {{0, 0, 1280, 770}, {0, 0}, {200, 400}, {540, 185}},
        {{0, 30, 1280, 770}, {0, 0}, {200, 400}, {540, 185}},   // a taskbar on top: its offset is not added
        {{0, 0, 1281, 771}, {0, 0}, {200, 400}, {540, 185}},    // odd sizes truncate
        {{0, 0, 150, 300}, {0, 0}, {200, 400}, {0, 0}},         // bigger than the work area: kept on the desktop
        {{0, 0, 150, 300}, {-1280, 0}, {200, 400}, {-25, 0}},   // truncation toward zero, then the desktop's edge
    };
    for (const auto &c : cases)
        EXPECT_EQ(centreTitleScreen(c.work, c.origin, c.window), c.at);
}

TEST(Centring, OtherScreensCentreOnTheWorkArea)
{
    EXPECT_EQ(centreOnWorkArea({0, 30, 1280, 770}, {200, 400}), (Point{540, 215}));
    EXPECT_EQ(centreOnWorkArea({1280, 0, 1024, 768}, {400, 200}), (Point{1592, 284}));
    EXPECT_EQ(centreOnWorkArea({0, 0, 150, 300}, {201, 400}), (Point{-25, -50}));
}
