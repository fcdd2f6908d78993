#include "media/pictures.h"

#include <QImageReader>
#include <condition_variable>
#include <iterator>
#include <mutex>

namespace dulbet {

namespace {

// The format is the file name's: left to guess, Qt would load every image
// plugin it has to ask each whether it knows the file.
QImage read(std::string_view file)
{
    const QString name = QString::fromUtf8(file.data(), qsizetype(file.size()));
    QImageReader reader(QStringLiteral(":/pictures/") + name, name.section(QLatin1Char('.'), -1).toLatin1());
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
