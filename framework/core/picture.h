#pragma once
// The pictures the screens show. The encoded files live in media/pictures and
// are carried inside the program; the lesson only needs their names and sizes.
#include <string_view>

#include "framework/core/geometry.h"

namespace dulbet {

enum class Picture { None, Star, Lion, Elephant, Mouse, Leopard, Turtle, Speaker, ThumbsUp, ThumbsDown };

struct PictureInfo {
    Picture picture;
    std::string_view file; // name of the encoded file
    Size pixels;           // stored size
};

inline constexpr PictureInfo pictureTable[] = {
    {Picture::Star, "star.bmp", {100, 95}},
    {Picture::Lion, "lion.jpg", {375, 500}},
    {Picture::Elephant, "elephant.jpg", {259, 194}},
    {Picture::Mouse, "mouse.jpg", {300, 208}},
    {Picture::Leopard, "leopard.png", {275, 183}},
    {Picture::Turtle, "turtle.png", {276, 183}},
    {Picture::Speaker, "speaker.jpg", {29, 18}},
    {Picture::ThumbsUp, "thumbs-up.jpg", {79, 75}},
    {Picture::ThumbsDown, "thumbs-down.jpg", {78, 67}},
};

constexpr const PictureInfo *pictureInfo(Picture p)
{
    for (const auto &info : pictureTable)
        if (info.picture == p)
            return &info;
    return nullptr;
}

} // namespace dulbet
