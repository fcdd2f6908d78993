// The lesson's screens as the Qt layer draws them, on the offscreen platform:
// what the learner sees.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextLayout>
#include <QTest>

#include "app/tests/lesson_on_screen.h"
#include "framework/qt/elements.h"
#include "framework/qt/look.h"

using namespace dulbet;

namespace {

class LookTest : public dulbet::testing::LessonOnScreen {
protected:
    QWidget *widget(int n, const char *name) { return window(n)->findChild<QWidget *>(QString::fromLatin1(name)); }
    void clickOn(int n, const char *name) { QTest::mouseClick(widget(n, name), Qt::LeftButton, {}, {5, 5}); }
    std::string label(int n, const char *name) { return lesson.screen(n).element(name).text(); }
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
    // At one device pixel per pixel it is the stored star itself, pixel for
    // pixel, and no double-size variant is drawn anywhere.
    EXPECT_EQ(img.copy(49, 33, 100, 95), decodePicture(Picture::Star).convertToFormat(QImage::Format_RGB32));
    for (const char *name : {"zbim0301", "zbim0302"}) {
        auto *box = dynamic_cast<PictureBox *>(widget(3, name));
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(box->sharpPicture(box->devicePixelRatioF()).isNull()) << name;
    }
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

// What assistive technology finds: one screen of each kind, through Qt's
// accessibility interfaces, as the platform bridge reads them.
struct Reading {
    int screen;
    const char *element; // nullptr: the window
    QAccessible::Role role;
    const char *name;
    const char *description;
    bool press;
};

const Reading readings[] = {
    {1, nullptr, QAccessible::Dialog, "Esperanto", "Esperanto, title. movrika dulbet. Alt+Right: forward", false},
    {1, "zbim0101", QAccessible::Graphic, "a green star", "", false},
    {1, "zbpn0101", QAccessible::Button, "forward", "", true},
    {3, nullptr, QAccessible::Dialog, "Esperanto", "Esperanto, vocabulary 1 of 9. Leono estas besto. Alt+P: listen to the word. Alt+Left: back. Alt+Right: forward", false},
    {3, "zbim0302", QAccessible::Button, "listen to the word", "", true},
    {3, "zbim0301", QAccessible::Graphic, "a lion", "", false},
    {3, "zbpn0302", QAccessible::Button, "back", "", true},
    {11, nullptr, QAccessible::Dialog, "Esperanto", "Esperanto, vocabulary 9 of 9. Testudo estas malrapida besto. Alt+P: listen to the word. Alt+Left: back. Alt+Right: forward", false},
    {11, "zbim1101", QAccessible::Graphic, "a tortoise", "", false},
    {12, nullptr, QAccessible::Dialog, "Esperanto", "Esperanto, picture quiz 1 of 2. Alt+1: elefanto. Alt+2: leopardo. Alt+3: leono", false},
    {12, "zbim1201", QAccessible::Graphic, "a lion", "", false},
    {12, "zbpn1202", QAccessible::Button, "leono", "", true},
    {12, "zbim1202", QAccessible::Notification, "right", "", false},
    {12, "zbim1203", QAccessible::Notification, "wrong", "", false},
    {15, nullptr, QAccessible::Dialog, "Esperanto", "Esperanto, question 2 of 2. \u0108u muso estas malgranda besto?. Alt+1: jes. Alt+2: ne", false},
    {15, "zbmm1501", QAccessible::EditableText, "", "", false},
    {15, "zbpn1501", QAccessible::Button, "jes", "", true},
    {15, "zbpn1551", QAccessible::Button, "forward", "", false}, // hidden until answered
    {16, nullptr, QAccessible::Dialog, "Esperanto", "Esperanto, sentence 1 of 3. Leopardo est............. Alt+1: -as. Alt+2: -o. Alt+3: best-. Alt+Enter: check", false},
    {16, "zbpn1601", QAccessible::Button, "-as", "", true},
    {16, "zbpn1604", QAccessible::Button, "check", "", true},
    {16, "zbla1601", QAccessible::StaticText, "Leopardo est............", "", false},
    {18, nullptr, QAccessible::Dialog, "Esperanto", "Esperanto, sentence 3 of 3. Elefanto ne est.............. Alt+1: -o. Alt+2: -as. Alt+3: grand-. Alt+4: mal-. Alt+5: best-. Alt+6: -a. Alt+Enter: check", false},
    {18, "zbpn1805", QAccessible::Button, "grand-", "", true},
};

class AccessibleTest : public LookTest {
protected:
    QAccessibleInterface *iface(int n, const char *name)
    {
        QObject *o = name ? static_cast<QObject *>(widget(n, name)) : window(n);
        return o ? QAccessible::queryAccessibleInterface(o) : nullptr;
    }
    // The press action as assistive technology calls it; false if not offered.
    bool press(int n, const char *name)
    {
        QAccessibleActionInterface *action = iface(n, name)->actionInterface();
        if (!action || !action->actionNames().contains(QAccessibleActionInterface::pressAction()))
            return false;
        action->doAction(QAccessibleActionInterface::pressAction());
        return true;
    }
};

TEST_F(AccessibleTest, EveryKindOfElementHasItsRoleNameAndAction)
{
    for (const auto &r : readings) {
        lesson.showScreen(lesson.screen(r.screen));
        QAccessibleInterface *a = iface(r.screen, r.element);
        const std::string where = std::to_string(r.screen) + " " + (r.element ? r.element : "window");
        ASSERT_TRUE(a) << where;
        EXPECT_EQ(a->role(), r.role) << where;
        EXPECT_EQ(a->text(QAccessible::Name).toStdString(), r.name) << where;
        EXPECT_EQ(a->text(QAccessible::Description).toStdString(), r.description) << where;
        const QStringList actions = a->actionInterface() ? a->actionInterface()->actionNames() : QStringList();
        EXPECT_EQ(actions.contains(QAccessibleActionInterface::pressAction()), r.press) << where;
        // What can be pressed has its key, in the shortcut's place of a GTK key binding.
        const QStringList keys = r.press ? a->actionInterface()->keyBindingsForAction(QAccessibleActionInterface::pressAction())
                                         : QStringList();
        EXPECT_EQ(keys.size() == 1 && keys[0].startsWith(QStringLiteral(";;<Alt>")), r.press) << where;
        if (r.role == QAccessible::Graphic) {
            ASSERT_TRUE(a->imageInterface()) << where;
            EXPECT_EQ(a->imageInterface()->imageDescription().toStdString(), r.name) << where;
        }
    }
}

TEST_F(AccessibleTest, EsperantoTextIsMarkedAsEsperanto)
{
    lesson.showScreen(lesson.screen(16));
    int start = -1, end = -1;
    for (const char *name : {"zbla1601", "zbpn1601"}) {
        QAccessibleTextInterface *text = iface(16, name)->textInterface();
        ASSERT_TRUE(text) << name;
        EXPECT_EQ(text->attributes(1, &start, &end), "language:eo;") << name;
        EXPECT_EQ(start, 0) << name;
        EXPECT_EQ(end, text->characterCount()) << name;
        EXPECT_EQ(text->text(0, end), iface(16, name)->text(QAccessible::Name)) << name;
    }
    // A sign's English name is no Esperanto text.
    EXPECT_FALSE(iface(16, "zbpn1651")->textInterface());

    // The text box: its lines, Esperanto, and as editable as it is for the learner.
    lesson.showScreen(lesson.screen(14));
    QAccessibleInterface *box = iface(14, "zbmm1401");
    QAccessibleTextInterface *text = box->textInterface();
    ASSERT_TRUE(text);
    const QString lines = QString::fromUtf8(" \u0108u testudo \n      estas\nrapida besto?");
    EXPECT_EQ(text->text(0, text->characterCount()), lines);
    EXPECT_EQ(text->attributes(3, &start, &end), "language:eo;");
    EXPECT_EQ(end, lines.size());
    EXPECT_TRUE(box->state().editable);
    EXPECT_TRUE(box->state().focusable);
    ASSERT_TRUE(box->editableTextInterface());
    box->editableTextInterface()->insertText(0, "Nu,");
    EXPECT_EQ(qobject_cast<QPlainTextEdit *>(widget(14, "zbmm1401"))->toPlainText(), "Nu," + lines);
}

TEST_F(AccessibleTest, PressIsAClickThatLeavesTheCaretInTheTextBox)
{
    lesson.showScreen(lesson.screen(14));
    QWidget *memo = widget(14, "zbmm1401");
    ASSERT_EQ(window(14)->focusWidget(), memo);
    ASSERT_TRUE(press(14, "zbpn1402")); // "ne": right
    EXPECT_TRUE(lesson.screen(14).element("zbim1402").isVisible());
    EXPECT_EQ(window(14)->focusWidget(), memo);
    // "jes" went with the answer: it can no longer be pressed.
    EXPECT_FALSE(press(14, "zbpn1401"));
    iface(14, "zbpn1401")->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_FALSE(lesson.screen(14).element("zbim1403").isVisible());
    EXPECT_TRUE(iface(14, "zbpn1401")->state().invisible);
    EXPECT_FALSE(iface(14, "zbim1402")->state().invisible);

    // Nor can anything on a screen that is not shown.
    ASSERT_FALSE(lesson.screen(4).isVisible());
    iface(3, "zbpn0301")->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_FALSE(lesson.screen(4).isVisible());
    EXPECT_TRUE(iface(3, nullptr)->state().invisible);

    lesson.showScreen(lesson.screen(3));
    ASSERT_TRUE(press(3, "zbim0302"));
    EXPECT_EQ(sounds.devices.at("leono.wma")->plays, 1);
    ASSERT_TRUE(press(3, "zbpn0301"));
    EXPECT_TRUE(lesson.screen(4).isVisible());
    EXPECT_FALSE(lesson.screen(3).isVisible());
}

// The events that tell a screen reader of these changes need a live
// accessibility bridge; the end-to-end test listens for them.
TEST_F(AccessibleTest, TheSentenceLabelReadsEachPieceAndTheVerdict)
{
    lesson.showScreen(lesson.screen(17));
    for (const char *piece : {"zbpn1701", "zbpn1703", "zbpn1702"})
        ASSERT_TRUE(press(17, piece));
    EXPECT_EQ(iface(17, "zbla1701")->text(QAccessible::Name), "Muso estas besto");
    EXPECT_EQ(iface(17, "zbla1701")->text(QAccessible::Description), "");
    // The answers control the labels, and nothing else does.
    auto relatedNames = [this](const char *name, QAccessible::Relation relation) {
        std::vector<std::string> names;
        for (const auto &[other, how] : iface(17, name)->relations(relation))
            names.push_back(other->object()->objectName().toStdString());
        return names;
    };
    EXPECT_EQ(relatedNames("zbla1701", QAccessible::Controlled),
              (std::vector<std::string>{"zbpn1701", "zbpn1702", "zbpn1703", "zbpn1709", "zbpn1704", "zbpn1705",
                                        "zbpn1706"}));
    EXPECT_EQ(relatedNames("zbpn1705", QAccessible::Controller), (std::vector<std::string>{"zbla1701", "zbla1702"}));
    EXPECT_TRUE(relatedNames("zbpn1751", QAccessible::Controller).empty());
    // The screen says the sentence as it stands.
    EXPECT_EQ(iface(17, nullptr)->text(QAccessible::Description), "Esperanto, sentence 2 of 3. Muso estas besto. Alt+1: -o. Alt+2: -as. Alt+3: grand-. Alt+4: mal-. Alt+5: best-. Alt+6: -a. Alt+Enter: check");
    ASSERT_TRUE(press(17, "zbpn1709"));
    EXPECT_EQ(iface(17, "zbla1701")->text(QAccessible::Description), "wrong");
    // The model sentence shows with a wrong verdict; it is no verdict itself.
    EXPECT_FALSE(iface(17, "zbla1702")->state().invisible);
    EXPECT_EQ(iface(17, "zbla1702")->text(QAccessible::Description), "");
    // The badge that appeared says the verdict and the answer it shows, and the
    // screen now says the model sentence too, and its keys: back, and forward.
    QAccessibleInterface *badge = iface(17, "zbim1703");
    EXPECT_EQ(badge->role(), QAccessible::Notification);
    EXPECT_EQ(badge->text(QAccessible::Name), "wrong");
    EXPECT_EQ(badge->text(QAccessible::Description), "Muso estas malgranda besto");
    EXPECT_EQ(iface(17, nullptr)->text(QAccessible::Description),
              "Esperanto, sentence 2 of 3. Muso estas besto. Muso estas malgranda besto. Alt+Left: back. "
              "Alt+Right: forward");
}

} // namespace
