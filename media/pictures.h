#pragma once
#include <QIcon>
#include <QImage>
#include <thread>

#include "framework/core/picture.h"

namespace dulbet {

// A Windows bitmap of 8 bits a pixel, stored uncompressed, as the title's
// star is: the image Qt's reader gives for it. Read here, because Qt's reader
// first loads the index of every image plugin installed, and the title screen
// needs none. A null image for any other bitmap, or anything that is none.
QImage readBitmap(const uchar *data, qint64 size);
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
