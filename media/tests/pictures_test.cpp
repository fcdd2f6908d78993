// The pictures carried inside the program: each is decoded once, to its
// stored size, by whichever thread gets to it first.
#include <gtest/gtest.h>

#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
#include <QtEndian>
#include <cstring>
#include <algorithm>
#include <iterator>
#include <vector>

#include "media/pictures.h"

using namespace dulbet;

namespace {

QSize storedSize(const PictureInfo &info) { return {info.pixels.width, info.pixels.height}; }

TEST(Pictures, EachIsDecodedOnceAndShared)
{
    for (const PictureInfo &info : pictureTable) {
        const QImage first = decodePicture(info.picture);
        EXPECT_EQ(first.size(), storedSize(info)) << info.file;
        EXPECT_EQ(decodePicture(info.picture).cacheKey(), first.cacheKey()) << info.file;
    }
    EXPECT_TRUE(decodePicture(Picture::None).isNull());
}

TEST(Pictures, ThePrefetchAndTheWindowsShareTheWork)
{
    std::vector<qint64> keys;
    {
        // The windows ask in another order than the worker decodes; both ends meet.
        const PicturePrefetch prefetch;
        for (auto it = std::rbegin(pictureTable); it != std::rend(pictureTable); ++it) {
            const QImage image = decodePicture(it->picture);
            EXPECT_EQ(image.size(), storedSize(*it)) << it->file;
            keys.push_back(image.cacheKey());
        }
    }
    auto key = keys.begin();
    for (auto it = std::rbegin(pictureTable); it != std::rend(pictureTable); ++it)
        EXPECT_EQ(decodePicture(it->picture).cacheKey(), *key++) << it->file;
}

TEST(Pictures, AStoppedPrefetchLeavesTheRestToTheWindows)
{
    { const PicturePrefetch stoppedAtOnce; }
    for (const PictureInfo &info : pictureTable)
        EXPECT_EQ(decodePicture(info.picture).size(), storedSize(info)) << info.file;
}

// The star, read by hand, is exactly what Qt's own reader makes of it: the
// same size, format, colour table, pixels and resolution.
TEST(Pictures, TheBitmapReadByHandIsQtsImage)
{
    QFile file(QStringLiteral(":/pictures/star.bmp"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const auto *data = reinterpret_cast<const uchar *>(bytes.constData());
    QImageReader reader(QStringLiteral(":/pictures/star.bmp"), "bmp");
    const QImage qts = reader.read();
    ASSERT_FALSE(qts.isNull());
    const QImage mine = readBitmap(data, bytes.size());
    EXPECT_EQ(mine, qts);
    EXPECT_EQ(mine.format(), qts.format());
    EXPECT_EQ(mine.dotsPerMeterX(), qts.dotsPerMeterX());
    EXPECT_EQ(mine.dotsPerMeterY(), qts.dotsPerMeterY());

    // Top-down rows (a negative height) come out the same; what it does not
    // know, or a file cut short, it leaves to Qt.
    QByteArray topDown = bytes;
    const qint32 height = -qts.height();
    std::memcpy(topDown.data() + 22, &height, 4);
    const qint64 offset = qFromLittleEndian<quint32>(data + 10), stride = (qts.width() + 3) & ~3;
    for (int y = 0; y < qts.height(); ++y)
        std::memcpy(topDown.data() + offset + stride * y, data + offset + stride * (qts.height() - 1 - y),
                    std::size_t(stride));
    EXPECT_EQ(readBitmap(reinterpret_cast<const uchar *>(topDown.constData()), topDown.size()), qts);
    const struct {
        const char *what;
        qsizetype at;
        char value;
    } unknown[] = {{"24 bits a pixel", 28, 24}, {"run-length encoded", 30, 1}, {"no bitmap", 0, 'X'},
                   {"another header", 14, 108}};
    for (const auto &u : unknown) {
        QByteArray changed = bytes;
        changed[u.at] = u.value;
        EXPECT_TRUE(readBitmap(reinterpret_cast<const uchar *>(changed.constData()), changed.size()).isNull())
            << u.what;
    }
    EXPECT_TRUE(readBitmap(data, bytes.size() - 1).isNull()) << "cut short";
    EXPECT_TRUE(readBitmap(data, 20).isNull()) << "only its first header";
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
