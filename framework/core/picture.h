#pragma once
// The pictures the screens show. The encoded files live in media/pictures and
// are carried inside the program; the lesson only needs their names, their
// sizes and what they show.
#include <string_view>

#include "framework/core/geometry.h"
#include "framework/core/text.h"

namespace dulbet {

enum class Picture { None, Star, Lion, Elephant, Mouse, Leopard, Turtle, Speaker, ThumbsUp, ThumbsDown };

struct PictureInfo {
    Picture picture;
    std::string_view file; // name of the encoded file
    Size pixels;           // stored size
    // What the picture shows, in a few words, for whoever cannot see it. A
    // picture in a quiz asks for its Esperanto word, so the words here never
    // give that word away.
    Text shows;
    // The same picture at twice the width and height, for displays with two
    // device pixels per pixel; empty where the source has no more detail.
    std::string_view doubleSizeFile = {};
};

inline constexpr PictureInfo pictureTable[] = {
    {Picture::Star, "star.bmp", {100, 95}, DULBET_TRANSLATE_NOOP("Accessible", "a green star"), "2x/star@2x.png"},
    {Picture::Lion, "lion.jpg", {375, 500},
     //: What the picture shows, never its Esperanto name: a quiz shows this
     //: picture and asks for that name ("leono"). No answer of the quiz either.
     DULBET_TRANSLATE_NOOP("Accessible", "a lion"), "2x/lion@2x.jpg"},
    {Picture::Elephant, "elephant.jpg", {259, 194}, DULBET_TRANSLATE_NOOP("Accessible", "an elephant")},
    {Picture::Mouse, "mouse.jpg", {300, 208}, DULBET_TRANSLATE_NOOP("Accessible", "a mouse")},
    {Picture::Leopard, "leopard.png", {275, 183}, DULBET_TRANSLATE_NOOP("Accessible", "a leopard"),
     "2x/leopard@2x.jpg"},
    {Picture::Turtle, "turtle.png", {276, 183},
     //: What the picture shows, never its Esperanto name: a quiz shows this
     //: picture and asks for that name ("testudo"). No answer of the quiz either.
     DULBET_TRANSLATE_NOOP("Accessible", "a tortoise"), "2x/turtle@2x.jpg"},
    {Picture::Speaker, "speaker.jpg", {29, 18}, DULBET_TRANSLATE_NOOP("Accessible", "listen to the word"),
     "2x/speaker@2x.png"},
    // The two badges: what they show is the verdict on an answer.
    {Picture::ThumbsUp, "thumbs-up.jpg", {79, 75}, DULBET_TRANSLATE_NOOP("Accessible", "right"),
     "2x/thumbs-up@2x.png"},
    {Picture::ThumbsDown, "thumbs-down.jpg", {78, 67}, DULBET_TRANSLATE_NOOP("Accessible", "wrong"),
     "2x/thumbs-down@2x.png"},
};

constexpr const PictureInfo *pictureInfo(Picture p)
{
    for (const auto &info : pictureTable)
        if (info.picture == p)
            return &info;
    return nullptr;
}

// A badge judges an answer: thumbs-up a right one, thumbs-down a wrong one.
constexpr bool isBadge(Picture p) { return p == Picture::ThumbsUp || p == Picture::ThumbsDown; }

} // namespace dulbet
