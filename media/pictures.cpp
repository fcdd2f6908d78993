#include "media/pictures.h"

namespace dulbet {

QImage decodePicture(Picture picture)
{
    const PictureInfo *info = pictureInfo(picture);
    if (!info)
        return {};
    return QImage(QStringLiteral(":/pictures/") + QString::fromUtf8(info->file.data(), qsizetype(info->file.size())));
}

QIcon programIcon() { return QIcon(QStringLiteral(":/pictures/dulbet.ico")); }

} // namespace dulbet
