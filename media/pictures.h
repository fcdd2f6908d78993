#pragma once
#include <QIcon>
#include <QImage>
#include <thread>

#include "framework/core/picture.h"

namespace dulbet {

// One of the pictures carried inside the program, decoded once: every screen
// that shows it shares the same image. Waits while another thread is decoding it.
QImage decodePicture(Picture picture);
// The double-size variant of a picture, decoded on first use and kept; a
// null image for a picture that has none. For the GUI thread only.
QImage decodeDoubleSizePicture(Picture picture);
// The program's icon: "zb" on yellow.
QIcon programIcon();

// Decodes every picture ahead on a worker thread while the windows are built;
// decodePicture() takes them from it, or decodes one itself that the worker
// has not reached yet. Needs the Qt application object; the destructor stops
// the worker after the picture in hand.
class PicturePrefetch {
public:
    PicturePrefetch();
    ~PicturePrefetch();
    PicturePrefetch(const PicturePrefetch &) = delete;
    PicturePrefetch &operator=(const PicturePrefetch &) = delete;

private:
    std::jthread worker_;
};

} // namespace dulbet
