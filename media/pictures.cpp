#include "media/pictures.h"

#include <QImageReader>
#include <QResource>
#include <cstdlib>
#include <cstring>
#include <condition_variable>
#include <iterator>
#include <mutex>

namespace dulbet {

namespace {

// The format is the file name's: left to guess, Qt would load every image
// plugin it has to ask each whether it knows the file. A bitmap is read by
// hand where it can be (see readBitmap()).
QImage read(std::string_view file)
{
    const QString name = QString::fromUtf8(file.data(), qsizetype(file.size()));
    const QString path = QStringLiteral(":/pictures/") + name;
    const QByteArray format = name.section(QLatin1Char('.'), -1).toLatin1();
    if (format == "bmp") {
        const QResource stored(path);
        QImage image = readBitmap(stored.data(), stored.size());
        if (!image.isNull())
            return image;
    }
    QImageReader reader(path, format);
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}

// Each picture is decoded by whichever thread asks for it first; a thread
// that asks while another one decodes it waits for that result.
class DecodedPictures {
public:
    QImage get(Picture picture, std::stop_token stop = {})
    {
        const PictureInfo *info = pictureInfo(picture);
        if (!info)
            return {};
        Slot &slot = slots_[std::size_t(info - pictureTable)];
        std::unique_lock lock(mutex_);
        if (slot.state == State::Empty) {
            if (stop.stop_requested())
                return {};
            slot.state = State::Decoding;
            lock.unlock();
            QImage image = read(info->file);
            lock.lock();
            slot.image = std::move(image);
            slot.state = State::Done;
            done_.notify_all();
        }
        done_.wait(lock, [&] { return slot.state == State::Done; });
        return slot.image;
    }

private:
    enum class State { Empty, Decoding, Done };
    struct Slot {
        State state = State::Empty;
        QImage image;
    };
    std::mutex mutex_;
    std::condition_variable done_;
    Slot slots_[std::size(pictureTable)];
};

DecodedPictures &decoded()
{
    static DecodedPictures pictures;
    return pictures;
}

} // namespace

QImage readBitmap(const uchar *data, qint64 size)
{
    // Windows' BITMAPFILEHEADER and BITMAPINFOHEADER, little-endian.
    constexpr qint64 kHeaders = 14 + 40;
    auto u16 = [data](qint64 at) { return quint32(data[at]) | quint32(data[at + 1]) << 8; };
    auto u32 = [&u16](qint64 at) { return u16(at) | u16(at + 2) << 16; };
    if (!data || size < kHeaders || data[0] != 'B' || data[1] != 'M' || u32(14) != 40)
        return {};
    const qint64 width = qint32(u32(18)), height = qint32(u32(22));
    const qint64 offset = u32(10), colours = u32(46) ? u32(46) : 256;
    if (u16(26) != 1 || u16(28) != 8 || u32(30) != 0 || width <= 0 || width > 32767 || height == 0
        || height < -32767 || height > 32767 || colours > 256)
        return {};
    const qint64 rows = std::abs(height), stride = (width + 3) & ~qint64(3);
    if (kHeaders + 4 * colours > offset || offset + stride * rows > size)
        return {};
    QImage image(int(width), int(rows), QImage::Format_Indexed8);
    if (image.isNull())
        return {};
    QList<QRgb> table(colours);
    for (qint64 i = 0; i < colours; ++i) {
        const uchar *bgr = data + kHeaders + 4 * i;
        table[i] = qRgb(bgr[2], bgr[1], bgr[0]);
    }
    image.setColorTable(table);
    // Stored from the bottom row up, unless the height is negative.
    for (qint64 y = 0; y < rows; ++y)
        std::memcpy(image.scanLine(int(y)), data + offset + stride * (height > 0 ? rows - 1 - y : y),
                    std::size_t(width));
    image.setDotsPerMeterX(int(u32(38)));
    image.setDotsPerMeterY(int(u32(42)));
    return image;
}

QImage decodePicture(Picture picture) { return decoded().get(picture); }

QImage decodeDoubleSizePicture(Picture picture)
{
    static QImage variants[std::size(pictureTable)];
    const PictureInfo *info = pictureInfo(picture);
    if (!info || info->doubleSizeFile.empty())
        return {};
    QImage &image = variants[std::size_t(info - pictureTable)];
    if (image.isNull())
        image = QImage(QStringLiteral(":/pictures/") +
                       QString::fromUtf8(info->doubleSizeFile.data(), qsizetype(info->doubleSizeFile.size())));
    return image;
}

QIcon programIcon() { return QIcon(QStringLiteral(":/pictures/dulbet.ico")); }

PicturePrefetch::PicturePrefetch()
    : worker_([](std::stop_token stop) {
          for (const PictureInfo &info : pictureTable) {
              if (stop.stop_requested())
                  return;
              decoded().get(info.picture, stop);
          }
      })
{
}

PicturePrefetch::~PicturePrefetch() = default; // std::jthread asks the worker to stop, then joins it

} // namespace dulbet
