#pragma once
// Where the windows take their pictures from. The program passes in its own;
// the Qt layer knows nothing of where they are kept or how they are stored.
#include <QIcon>
#include <QImage>
#include <functional>

#include "framework/core/picture.h"

namespace dulbet {

struct PictureSource {
    std::function<QImage(Picture)> decode; // a null image where the picture is missing
    std::function<QIcon()> programIcon;    // the sizeable screen's window icon
    // A picture at twice its width and height, for displays with two or more
    // device pixels per pixel; a null image where it has none.
    std::function<QImage(Picture)> decodeDoubleSize = {};
};

} // namespace dulbet
