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
    // The same picture at twice the width and height, for displays with two
    // device pixels per pixel; empty where the source has no more detail.
    std::string_view doubleSizeFile = {};
};

inline constexpr PictureInfo pictureTable[] = {
    {Picture::Star, "star.bmp", {100, 95}, "2x/star@2x.png"},
    {Picture::Lion, "lion.jpg", {375, 500}, "2x/lion@2x.jpg"},
    {Picture::Elephant, "elephant.jpg", {259, 194}},
    {Picture::Mouse, "mouse.jpg", {300, 208}},
    {Picture::Leopard, "leopard.png", {275, 183}, "2x/leopard@2x.jpg"},
    {Picture::Turtle, "turtle.png", {276, 183}, "2x/turtle@2x.jpg"},
    {Picture::Speaker, "speaker.jpg", {29, 18}, "2x/speaker@2x.png"},
    {Picture::ThumbsUp, "thumbs-up.jpg", {79, 75}, "2x/thumbs-up@2x.png"},
    {Picture::ThumbsDown, "thumbs-down.jpg", {78, 67}, "2x/thumbs-down@2x.png"},
};

constexpr const PictureInfo *pictureInfo(Picture p)
{
    for (const auto &info : pictureTable)
        if (info.picture == p)
            return &info;
    return nullptr;
}

} // namespace dulbet
