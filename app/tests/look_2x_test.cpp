// The Qt layer on a display with two device pixels per pixel: the pictures
// with a double-size variant are drawn from it, at the same places and sizes.
#include <gtest/gtest.h>

#include <QApplication>

#include "app/tests/lesson_on_screen.h"
#include "framework/qt/elements.h"

using namespace dulbet;

namespace {

class SharpViewTest : public dulbet::testing::LessonOnScreen {
protected:
    // The element widgets carry no meta-object of their own: found by type,
    // on this screen only (the other screens are windows owned by the title screen).
    QList<PictureBox *> pictureBoxes(int n)
    {
        QList<PictureBox *> boxes;
        for (QWidget *w : window(n)->findChildren<QWidget *>())
            if (auto *box = dynamic_cast<PictureBox *>(w); box && box->window() == window(n))
                boxes.append(box);
        return boxes;
    }
};

TEST_F(SharpViewTest, EveryPictureWithAVariantIsDrawnWithTwiceThePixels)
{
    int sharp = 0, plain = 0;
    for (int n : {1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18}) {
        for (PictureBox *box : pictureBoxes(n)) {
            const Picture picture = lesson.screen(n).element(box->objectName().toStdString()).layout().picture;
            ASSERT_EQ(box->devicePixelRatioF(), 2.0);
            const QPixmap drawn = box->sharpPicture(box->devicePixelRatioF());
            if (pictureInfo(picture)->doubleSizeFile.empty()) {
                EXPECT_TRUE(drawn.isNull()) << box->objectName().toStdString();
                ++plain;
                continue;
            }
            EXPECT_EQ(drawn.size(), box->drawnSize() * 2) << box->objectName().toStdString();
            EXPECT_EQ(drawn.devicePixelRatio(), 2.0);
            ++sharp;
        }
    }
    // The elephant and the mouse (two boxes each) have no more detail to give.
    EXPECT_EQ(plain, 4);
    // Star, lion twice, leopard twice, turtle three times, nine speakers, seven of each badge.
    EXPECT_EQ(sharp, 1 + 2 + 2 + 3 + 9 + 14);
}

TEST_F(SharpViewTest, TheScreenIsDrawnAtTwiceItsPixelsFromTheVariants)
{
    const QImage title = shot(1);
    EXPECT_EQ(title.size(), QSize(2 * 194, 2 * 372));
    // The star, at its own size, is the variant pixel for pixel.
    const QImage star = decodeDoubleSizePicture(Picture::Star).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(star.size(), QSize(200, 190));
    EXPECT_EQ(title.copy(2 * 49, 2 * 33, 200, 190), star);
    EXPECT_EQ(title.pixelColor(2 * 49 + 200, 2 * 33 + 100), QColor(192, 220, 192));

    // The shrunk speaker: the variant reduced to 50 x 30 device pixels.
    auto *speaker = dynamic_cast<PictureBox *>(window(3)->findChild<QWidget *>(QStringLiteral("zbim0302")));
    ASSERT_NE(speaker, nullptr);
    const QImage vocabulary = shot(3);
    const QImage expected = speaker->sharpPicture(2).toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(expected.size(), QSize(50, 30));
    EXPECT_EQ(vocabulary.copy(2 * 80, 2 * 25, 50, 30), expected);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_SCALE_FACTOR", "2");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
