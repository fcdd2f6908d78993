// The pictures carried inside the program: each is decoded once, to its
// stored size, by whichever thread gets to it first.
#include <gtest/gtest.h>

#include <QGuiApplication>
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

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
