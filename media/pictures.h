#pragma once
#include <QIcon>
#include <QImage>

#include "framework/core/picture.h"

namespace dulbet {

// Decodes one of the pictures carried inside the program.
QImage decodePicture(Picture picture);
// The program's icon: "zb" on yellow.
QIcon programIcon();

} // namespace dulbet
