// The Qt layer on the offscreen platform, on two small screens of its own:
// how a click reaches the lesson, where the focus stays, where the pictures
// come from.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QPlainTextEdit>
#include <QScreen>
#include <algorithm>
#include <QTest>

#include "framework/core/lesson.h"
#include "framework/qt/accessible.h"
#include "framework/qt/keys.h"
#include "framework/qt/qt_host.h"
#include "framework/tests/fakes.h"

using namespace dulbet;

namespace {

// A panel that counts its clicks (and goes on to screen `next`, if any), a
// picture and a text box; screen 1 is the owner, screen 2 the sizeable one.
class CountingScreen final : public Screen {
public:
    CountingScreen(Lesson &lesson, int number, Frame frame, int next = 0)
        : Screen(lesson, layout(number, frame)), next_(next)
    {
        onClick("pn", &CountingScreen::count);
    }
    void count()
    {
        ++clicks;
        if (next_)
            navigate(next_);
    }
    int clicks = 0;

private:
    int next_;
    static ScreenLayout layout(int number, Frame frame)
    {
        return {number, {194, 372}, frame, tahoma11, {
            {.name = "im", .kind = Kind::PictureBox, .role = Role::Picture, .rect = {8, 8, 100, 95}, .picture = Picture::Star},
            {.name = "mm", .kind = Kind::TextBox, .role = Role::Words, .rect = {8, 120, 150, 60}, .text = "one\ntwo"},
            {.name = "pn", .kind = Kind::Panel, .role = Role::Forward, .rect = {8, 200, 57, 41}, .text = ">"},
        }};
    }
};

const QColor starColour(200, 30, 40);

class ViewTest : public ::testing::Test {
protected:
    std::vector<Picture> decoded;
    QIcon icon{QPixmap(16, 16)};
    QtHost host{{[this](Picture p) {
                     decoded.push_back(p);
                     QImage img(100, 95, QImage::Format_RGB32);
                     img.fill(starColour);
                     return img;
                 },
                 [this] { return icon; }}};
    dulbet::testing::FakeSounds sounds;
    Lesson lesson{host, sounds, "/vezir/"};

    void SetUp() override
    {
        auto screen = [](int number, Frame frame, int next = 0) -> Lesson::Builder {
            return [=](Lesson &l) { return std::make_unique<CountingScreen>(l, number, frame, next); };
        };
        lesson.build({screen(1, Frame::FixedDialog), screen(2, Frame::Sizeable), screen(3, Frame::FixedDialog, 2)});
        lesson.start();
        lesson.showScreen(lesson.screen(2));
    }
    ScreenWindow *window() { return host.window(lesson.screen(2)); }
    QWidget *widget(const char *name) { return window()->findChild<QWidget *>(QString::fromLatin1(name)); }
    int clicks() { return static_cast<CountingScreen &>(lesson.screen(2)).clicks; }
};

TEST_F(ViewTest, AClickIsAPressAndAReleaseInside)
{
    QWidget *pn = widget("pn");
    QTest::mousePress(pn, Qt::LeftButton, {}, {5, 5});
    QTest::mouseRelease(pn, Qt::LeftButton, {}, {60, 5}); // released outside: nothing
    EXPECT_EQ(clicks(), 0);
    // Qt delivers a double click as press, release, press, double click, release.
    QTest::mouseClick(pn, Qt::LeftButton, {}, {5, 5});
    QTest::mousePress(pn, Qt::LeftButton, {}, {5, 5});
    QTest::mouseDClick(pn, Qt::LeftButton, {}, {5, 5});
    QTest::mouseRelease(pn, Qt::LeftButton, {}, {5, 5});
    EXPECT_EQ(clicks(), 1);
    QTest::mouseClick(pn, Qt::LeftButton, {}, {5, 5});
    EXPECT_EQ(clicks(), 2);
}

TEST_F(ViewTest, PanelsAndPicturesNeverTakeTheFocus)
{
    QWidget *memo = widget("mm");
    EXPECT_EQ(window()->focusWidget(), memo);
    QTest::mouseClick(widget("pn"), Qt::LeftButton, {}, {5, 5});
    QTest::mouseClick(widget("im"), Qt::LeftButton, {}, {5, 5});
    EXPECT_EQ(window()->focusWidget(), memo);
    EXPECT_EQ(widget("pn")->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(widget("im")->focusPolicy(), Qt::NoFocus);
}

TEST_F(ViewTest, ALessonKeyClicksWhereverTheFocusIsAndTypesNothing)
{
    auto *memo = static_cast<QPlainTextEdit *>(widget("mm"));
    QTest::keyClick(memo, Qt::Key_Right, Qt::AltModifier);
    EXPECT_EQ(clicks(), 1);
    QTest::keyClick(window(), Qt::Key_Right, Qt::AltModifier);
    EXPECT_EQ(clicks(), 2);
    EXPECT_EQ(window()->focusWidget(), memo);
    EXPECT_EQ(memo->toPlainText(), QStringLiteral("one\ntwo"));
    // Held down, the key repeats: the action runs once.
    QKeyEvent held(QEvent::KeyPress, Qt::Key_Right, Qt::AltModifier, QString(), true);
    QCoreApplication::sendEvent(memo, &held);
    EXPECT_EQ(clicks(), 2);
    // The other keys are the text box's.
    QTest::keyClick(memo, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(memo, Qt::Key_Right);
    QTest::keyClicks(memo, QStringLiteral("x"));
    // Tab moves the focus on, and no other element takes it.
    QTest::keyClick(memo, Qt::Key_Tab);
    QTest::keyClick(memo, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(window()->focusWidget(), memo);
    EXPECT_EQ(memo->toPlainText(), QStringLiteral("one\ntwox"));
    EXPECT_EQ(clicks(), 2);
}

// The screen a click brings is up before the one it leaves goes: the window
// manager, seeing the screen in front go first, would hand the focus to the
// title screen for a moment.
TEST_F(ViewTest, TheScreenThatComesIsUpBeforeTheOneThatGoes)
{
    lesson.closeScreen(lesson.screen(2));
    lesson.showScreen(lesson.screen(3));
    ScreenWindow *leaving = host.window(lesson.screen(3));
    struct Order : QObject {
        std::vector<std::string> seen;
        bool eventFilter(QObject *o, QEvent *e) override
        {
            if (e->type() == QEvent::Show || e->type() == QEvent::Hide)
                seen.push_back(o->objectName().toStdString() + (e->type() == QEvent::Show ? " shown" : " hidden"));
            return false;
        }
    } order;
    window()->installEventFilter(&order);
    leaving->installEventFilter(&order);
    QTest::mouseClick(leaving->findChild<QWidget *>(QStringLiteral("pn")), Qt::LeftButton, {}, {5, 5});
    const std::vector<std::string> expected{window()->objectName().toStdString() + " shown",
                                            leaving->objectName().toStdString() + " hidden"};
    EXPECT_EQ(order.seen, expected);
    EXPECT_TRUE(window()->isVisible());
    EXPECT_FALSE(leaving->isVisible());
}

// A screen reader goes through the windows that show, not through every
// window the lesson has made.
TEST_F(ViewTest, TheApplicationHoldsTheWindowsThatShow)
{
    if (!orca43LooksAtEveryWindow())
        GTEST_SKIP() << "the application is Qt's own from Qt 6.8 on (Debian 13)";
    QAccessibleInterface *app = QAccessible::queryAccessibleInterface(QCoreApplication::instance());
    ASSERT_NE(app, nullptr);
    auto held = [app] {
        std::vector<QObject *> windows;
        for (int i = 0; i < app->childCount(); ++i)
            windows.push_back(app->child(i)->object());
        return windows;
    };
    QWidget *title = host.window(lesson.screen(1));
    EXPECT_EQ(held(), (std::vector<QObject *>{title, window()}));
    EXPECT_EQ(app->indexOfChild(QAccessible::queryAccessibleInterface(window())), 1);
    lesson.closeScreen(lesson.screen(2));
    EXPECT_EQ(held(), std::vector<QObject *>{title});
    EXPECT_EQ(app->indexOfChild(QAccessible::queryAccessibleInterface(window())), -1);
}

TEST(LessonKey, IsAltAloneWithAnArrowEnterPOrADigitKey)
{
    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        quint32 keyCode; // the X key code
        const char *text;
        Key expected;
    };
    const Case cases[] = {
        {Qt::Key_Right, Qt::AltModifier, 114, "", {Key::Base::Right}},
        {Qt::Key_Left, Qt::AltModifier, 113, "", {Key::Base::Left}},
        {Qt::Key_Return, Qt::AltModifier, 36, "\r", {Key::Base::Enter}},
        {Qt::Key_Enter, Qt::AltModifier | Qt::KeypadModifier, 104, "\r", {Key::Base::Enter}},
        {Qt::Key_P, Qt::AltModifier, 33, "p", {Key::Base::P}},
        {Qt::Key_3, Qt::AltModifier, 12, "3", {Key::Base::Digit, 3}},
        // A French keyboard types "&" and "ç" on the keys of 1 and 9.
        {Qt::Key_Ampersand, Qt::AltModifier, 10, "&", {Key::Base::Digit, 1}},
        {Qt::Key_Ccedilla, Qt::AltModifier, 18, "\u00e7", {Key::Base::Digit, 9}},
        // Not the lesson's: without Alt, with more than Alt, the keypad, 0.
        {Qt::Key_Right, Qt::NoModifier, 114, "", {}},
        {Qt::Key_Right, Qt::AltModifier | Qt::ShiftModifier, 114, "", {}},
        {Qt::Key_Right, Qt::AltModifier | Qt::ControlModifier, 114, "", {}},
        {Qt::Key_Right, Qt::AltModifier | Qt::KeypadModifier, 85, "", {}},
        {Qt::Key_1, Qt::AltModifier | Qt::KeypadModifier, 87, "1", {}},
        {Qt::Key_P, Qt::NoModifier, 33, "p", {}},
        {Qt::Key_P, Qt::AltModifier | Qt::MetaModifier, 33, "p", {}},
        {Qt::Key_0, Qt::AltModifier, 19, "0", {}},
        {Qt::Key_Tab, Qt::AltModifier, 23, "\t", {}},
        {Qt::Key_F4, Qt::AltModifier, 70, "", {}},
        // AltGr with e types the euro sign on a German keyboard.
        {0x20ac, Qt::GroupSwitchModifier, 26, "\u20ac", {}},
    };
    for (const Case &c : cases) {
        const QKeyEvent e(QEvent::KeyPress, c.key, c.modifiers, c.keyCode, 0, 0, QString::fromUtf8(c.text));
        const Key k = lessonKey(e);
        EXPECT_TRUE(k == c.expected) << "key " << c.key << " code " << c.keyCode << ": " << int(k.base) << " "
                                     << k.digit;
    }
}

TEST_F(ViewTest, PicturesAndTheIconComeFromTheSourcePassedIn)
{
    EXPECT_EQ(decoded, (std::vector<Picture>{Picture::Star, Picture::Star}));
    const QImage img = window()->grab().toImage();
    EXPECT_EQ(img.pixelColor(8, 8), starColour);
    EXPECT_EQ(img.pixelColor(8 + 99, 8 + 94), starColour);
    EXPECT_EQ(window()->windowIcon().cacheKey(), icon.cacheKey());
    EXPECT_NE(host.window(lesson.screen(1))->windowIcon().cacheKey(), icon.cacheKey());
}

// A screen whose label the test can change while its window is hidden.
class LabelScreen final : public Screen {
public:
    LabelScreen(Lesson &lesson, int number) : Screen(lesson, layout(number)) {}
    void relabel(std::string text) { setCaption("lb", std::move(text)); }

private:
    static ScreenLayout layout(int number)
    {
        return {number, {194, 372}, Frame::FixedDialog, tahoma11, {
            {.name = "im", .kind = Kind::PictureBox, .role = Role::Picture, .rect = {8, 8, 100, 95}, .picture = Picture::Star},
            {.name = "lb", .kind = Kind::Label, .rect = {8, 120, 150, 23}, .text = "before"},
        }};
    }
};

// A window is drawn while hidden, ahead of its first show; what its first show
// puts on the screen is the screen as it is by then, not that early drawing.
TEST(PaintAhead, TheFirstShowShowsTheScreenAsItIsThen)
{
    QtHost host{{[](Picture) {
                     QImage img(100, 95, QImage::Format_RGB32);
                     img.fill(starColour);
                     return img;
                 },
                 [] { return QIcon(); }}};
    dulbet::testing::FakeSounds sounds;
    Lesson lesson{host, sounds, "/vezir/"};
    auto screen = [](int number) -> Lesson::Builder {
        return [=](Lesson &l) { return std::make_unique<LabelScreen>(l, number); };
    };
    lesson.build({screen(1), screen(2)});
    lesson.start();
    ScreenWindow *w = host.window(lesson.screen(2)); // made, and drawn ahead
    ASSERT_FALSE(w->isVisible());
    const QImage early = w->grab().toImage();

    static_cast<LabelScreen &>(lesson.screen(2)).relabel("after, and longer");
    lesson.showScreen(lesson.screen(2));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    QImage shown;
    const QImage now = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_NE(now, early.convertToFormat(QImage::Format_RGB32));
    // What the window system was given, read back from it.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        shown = w->QWidget::screen()->grabWindow(w->winId()).toImage().convertToFormat(QImage::Format_RGB32);
        return shown == now;
    })) << "the screen shows " << shown.size().width() << "x" << shown.size().height();
}

// Nothing but the title screen's window is made before the title is painted.
// After its paint the painted task runs, then the other windows are made, and
// then the task that waits for them runs, once.
TEST(AfterTheTitle, ThePaintedTaskThenTheOtherWindowsThenTheirTask)
{
    QtHost host{{[](Picture) { return QImage(100, 95, QImage::Format_RGB32); }, [] { return QIcon(); }}};
    dulbet::testing::FakeSounds sounds;
    Lesson lesson{host, sounds, "/vezir/"};
    auto screen = [](int number) -> Lesson::Builder {
        return [=](Lesson &l) { return std::make_unique<LabelScreen>(l, number); };
    };
    lesson.build({screen(1), screen(2), screen(3)});
    ScreenWindow *title = host.window(lesson.screen(1));
    auto othersMade = [&] {
        const QObjectList children = title->children();
        return qsizetype(std::count_if(children.begin(), children.end(),
                                       [](const QObject *o) { return dynamic_cast<const ScreenWindow *>(o); }));
    };
    std::vector<qsizetype> whenPainted, whenMade;
    host.whenTitlePainted([&] { whenPainted.push_back(othersMade()); });
    host.whenWindowsMade([&] { whenMade.push_back(othersMade()); });
    EXPECT_EQ(othersMade(), 0);

    lesson.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !whenMade.empty(); }));
    for (int turn = 0; turn < 5; ++turn)
        QCoreApplication::processEvents();
    EXPECT_EQ(whenPainted, std::vector<qsizetype>{0});
    EXPECT_EQ(whenMade, std::vector<qsizetype>{2});
}

} // namespace
