// The lesson's screens as the Qt layer draws them, on the offscreen platform:
// what the learner sees.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextLayout>
#include <QTest>

#include "framework/core/lesson.h"
#include "framework/qt/look.h"
#include "framework/qt/qt_host.h"
#include "framework/tests/fakes.h"
#include "media/pictures.h"
#include "screens/lesson_screens.h"

using namespace dulbet;

namespace {

class LookTest : public ::testing::Test {
protected:
    QtHost host{{decodePicture, programIcon}};
    dulbet::testing::FakeSounds sounds;
    Lesson lesson{host, sounds, "/vezir/"};

    void SetUp() override
    {
        lesson.build(lessonScreens());
        lesson.start();
    }
    ScreenWindow *window(int n) { return host.window(lesson.screen(n)); }
    QWidget *widget(int n, const char *name) { return window(n)->findChild<QWidget *>(QString::fromLatin1(name)); }
    // The screen as drawn, client area only.
    QImage shot(int n)
    {
        lesson.showScreen(lesson.screen(n));
        return window(n)->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
    void clickOn(int n, const char *name) { QTest::mouseClick(widget(n, name), Qt::LeftButton, {}, {5, 5}); }
    std::string label(int n, const char *name) { return lesson.screen(n).element(name).text; }
};

const QColor moneyGreen(192, 220, 192);

TEST_F(LookTest, TextBoxesHoldTheirLinesExactly)
{
    auto *memo = qobject_cast<QPlainTextEdit *>(widget(14, "zbmm1401"));
    ASSERT_TRUE(memo);
    EXPECT_EQ(memo->toPlainText(), QString::fromUtf8(" \u0108u testudo \n      estas\nrapida besto?"));
    EXPECT_EQ(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_TRUE(memo->tabChangesFocus());
}

// Every line of every text box fits on one line of its box, the title's
// "movrika" included, which is wider than its box's width in the table.
TEST_F(LookTest, NoLineOfTheLessonWraps)
{
    const std::pair<int, const char *> boxes[] = {{1, "Memo1"}, {3, "zbmm0301"}, {4, "zbmm0401"}, {5, "zbmm0501"},
        {6, "zbmm0601"}, {7, "zbmm0701"}, {8, "zbmm0801"}, {9, "zbmm0901"}, {10, "zbmm1001"}, {11, "zbmm1101"},
        {14, "zbmm1401"}, {15, "zbmm1501"}};
    for (const auto &[screen, name] : boxes) {
        shot(screen);
        auto *memo = qobject_cast<QPlainTextEdit *>(widget(screen, name));
        ASSERT_TRUE(memo) << name;
        for (QTextBlock b = memo->document()->begin(); b.isValid(); b = b.next()) {
            EXPECT_EQ(b.layout()->lineCount(), 1) << name << ": " << b.text().toStdString();
            EXPECT_LE(b.layout()->lineAt(0).naturalTextWidth(), memo->viewport()->width())
                << name << ": " << b.text().toStdString();
        }
    }
}

TEST_F(LookTest, TheSentenceLabelSizesItselfToItsCaption)
{
    lesson.showScreen(lesson.screen(16));
    clickOn(16, "zbpn1601");
    clickOn(16, "zbpn1603");
    clickOn(16, "zbpn1602");
    // With Calibri, or Carlito in its place, the model sentence measures 164 pixels at 19.
    EXPECT_EQ(widget(16, "zbla1601")->geometry(), QRect(105, 134, 164, 23));
}

TEST_F(LookTest, BackgroundBevelAndTheStarAtItsOwnSize)
{
    const QImage img = shot(1);
    EXPECT_EQ(img.size(), QSize(194, 372));
    EXPECT_EQ(img.pixelColor(2, 2), moneyGreen);
    EXPECT_EQ(img.pixelColor(190, 368), moneyGreen);
    // The ">" panel at 64,288 57 x 41: a raised one-pixel bevel and no fill.
    EXPECT_EQ(img.pixelColor(64, 300), look::buttonHighlight);
    EXPECT_EQ(img.pixelColor(90, 288), look::buttonHighlight);
    EXPECT_EQ(img.pixelColor(120, 300), look::buttonShadow);
    EXPECT_EQ(img.pixelColor(90, 328), look::buttonShadow);
    EXPECT_EQ(img.pixelColor(70, 292), moneyGreen);
    // The 100 x 95 star in its 105 x 105 box at 49,33, drawn at its own size.
    EXPECT_NE(img.pixelColor(49, 33), moneyGreen);
    EXPECT_NE(img.pixelColor(49 + 99, 33 + 94), moneyGreen);
    EXPECT_EQ(img.pixelColor(49 + 100, 33 + 50), moneyGreen);
    EXPECT_EQ(img.pixelColor(49 + 50, 33 + 95), moneyGreen);
}

// Where a box's picture ends: the last drawn column and row, anchored top-left.
TEST_F(LookTest, PicturesAreShrunkToTheirDrawnSize)
{
    struct Case { int screen; QRect box; QSize drawn; };
    const Case cases[] = {
        {3, {40, 112, 121, 153}, {114, 153}},
        {4, {24, 136, 137, 105}, {137, 102}},
        {6, {24, 136, 137, 105}, {137, 94}},
        {8, {24, 136, 137, 105}, {137, 91}},
        {10, {24, 119, 137, 105}, {137, 90}},
        {13, {8, 40, 178, 121}, {178, 118}},
        {3, {80, 25, 25, 17}, {25, 15}},
    };
    for (const auto &c : cases) {
        const QImage img = shot(c.screen);
        const QPoint last = c.box.topLeft() + QPoint(c.drawn.width() - 1, c.drawn.height() - 1);
        const int midX = c.box.left() + c.drawn.width() / 2, midY = c.box.top() + c.drawn.height() / 2;
        EXPECT_NE(img.pixelColor(last.x(), midY), moneyGreen) << c.screen;
        EXPECT_NE(img.pixelColor(midX, last.y()), moneyGreen) << c.screen;
        if (c.drawn.width() < c.box.width()) {
            EXPECT_EQ(img.pixelColor(last.x() + 1, midY), moneyGreen) << c.screen;
        }
        if (c.drawn.height() < c.box.height()) {
            EXPECT_EQ(img.pixelColor(midX, last.y() + 1), moneyGreen) << c.screen;
        }
    }
}

TEST_F(LookTest, BothBadgesOnTheQuestionLeaveAStripOfThumbsDown)
{
    lesson.showScreen(lesson.screen(14));
    clickOn(14, "zbpn1401"); // "jes": wrong
    const QImage downOnly = shot(14);
    clickOn(14, "zbpn1402"); // "ne": right, drawn over it
    const QImage both = shot(14);
    auto column = [](const QImage &img, int x) {
        QList<QRgb> c;
        for (int y = 111; y < 111 + 50; ++y)
            c.append(img.pixel(x, y));
        return c;
    };
    // Badges at 64,111: thumbs-up drawn 52 wide over thumbs-down drawn 57 wide.
    EXPECT_NE(column(both, 64 + 26), column(downOnly, 64 + 26));
    for (int x = 64 + 52; x < 64 + 57; ++x)
        EXPECT_EQ(column(both, x), column(downOnly, x)) << x;
    EXPECT_NE(column(both, 64 + 56), column(both, 64 + 57));
    EXPECT_EQ(both.pixelColor(64 + 57, 130), moneyGreen);
}

TEST_F(LookTest, TheQuizBadgesStandAtTheirOwnHeights)
{
    lesson.showScreen(lesson.screen(13));
    clickOn(13, "zbpn1303"); // wrong: thumbs-down at 167
    QImage img = shot(13);
    EXPECT_EQ(img.pixelColor(100, 166), moneyGreen);
    EXPECT_NE(img.pixelColor(100, 167), moneyGreen);
    EXPECT_TRUE(widget(13, "zbim1302")->isHidden());
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
