/*
 * Plays the lesson by clicking elements by name and compares what is left visible. Each Exercise
 * row opens one screen directly, clicks, and checks the shown elements and sometimes the sentence.
 * The single tests follow the sentence label through showing, closing and showing again. WalkTest
 * goes through the screens in order and back, so it also checks that the answers open the way on.
 */
#include "screens/tests/walk.h"

using namespace dulbet;
using namespace dulbet::testing;

using Names = std::vector<std::string>;

// Clicks on one exercise screen and what they leave visible.
struct Exercise {
    const char *what;
    int screen;
    Names clicks;
    // Compared as a list, so the order counts: it is the order shown() gives, not that of the
    // clicks.
    Names shown;
    const char *sentence = nullptr; // the sentence label's caption, where it matters
    friend void PrintTo(const Exercise &x, std::ostream *os) { *os << x.screen << ": " << x.what; }
};

class ExerciseTest : public LessonTest, public ::testing::WithParamInterface<Exercise> {};

TEST_P(ExerciseTest, LeavesTheScreenAsDescribed)
{
    const Exercise &x = GetParam();
    // Goes straight to the screen, without the ones before it; showing it is what starts a
    // sentence.
    lesson.showScreen(lesson.screen(x.screen));
    for (const auto &c : x.clicks)
        click(x.screen, c);
    EXPECT_EQ(shown(x.screen), x.shown);
    if (x.sentence) {
        EXPECT_EQ(lesson.screen(x.screen).element(elementName("la", x.screen, 1)).text(), x.sentence);
    }
}

// Element 02 is the right answer in both quizzes. Tests are named by index because the
// descriptions hold spaces, which a test name cannot.
INSTANTIATE_TEST_SUITE_P(Quizzes, ExerciseTest, ::testing::Values(
    Exercise{"lion right", 12, {"zbpn1202"}, {"zbim1201", "zbim1202", "zbpn1204", "zbpn1252", "zbpn1251"}},
    Exercise{"lion elephant", 12, {"zbpn1201"}, {"zbim1201", "zbim1203", "zbpn1204", "zbpn1252", "zbpn1251"}},
    Exercise{"lion leopard", 12, {"zbpn1203"}, {"zbim1201", "zbim1203", "zbpn1204", "zbpn1252", "zbpn1251"}},
    Exercise{"revealed panel does nothing", 12, {"zbpn1203", "zbpn1204"},
             {"zbim1201", "zbim1203", "zbpn1204", "zbpn1252", "zbpn1251"}},
    Exercise{"tortoise right", 13, {"zbpn1302"}, {"zbim1301", "zbim1302", "zbpn1304", "zbpn1352", "zbpn1351"}},
    Exercise{"tortoise mouse", 13, {"zbpn1303"}, {"zbim1301", "zbim1303", "zbpn1304", "zbpn1352", "zbpn1351"}},
    Exercise{"tortoise leopard", 13, {"zbpn1301"}, {"zbim1301", "zbim1303", "zbpn1304", "zbpn1352", "zbpn1351"}},
    Exercise{"unanswered", 13, {}, {"zbim1301", "zbpn1301", "zbpn1302", "zbpn1303"}}),
    [](const auto &param) { return std::to_string(param.index); });

// The button that stays is the right answer's, 02 on screen 14 and 01 on 15, and it can still be
// pressed. After yes then no on 14 both badges show, as the first is not taken back.
INSTANTIATE_TEST_SUITE_P(Questions, ExerciseTest, ::testing::Values(
    Exercise{"tortoise fast: no", 14, {"zbpn1402"}, {"zbim1402", "zbmm1401", "zbpn1402", "zbpn1452", "zbpn1451"}},
    Exercise{"tortoise fast: yes", 14, {"zbpn1401"}, {"zbim1403", "zbmm1401", "zbpn1402", "zbpn1452", "zbpn1451"}},
    Exercise{"yes then no: both badges", 14, {"zbpn1401", "zbpn1402"},
             {"zbim1403", "zbim1402", "zbmm1401", "zbpn1402", "zbpn1452", "zbpn1451"}},
    Exercise{"mouse small: yes", 15, {"zbpn1501"}, {"zbim1502", "zbmm1501", "zbpn1501", "zbpn1552", "zbpn1551"}},
    Exercise{"mouse small: no", 15, {"zbpn1502"}, {"zbim1503", "zbmm1501", "zbpn1501", "zbpn1552", "zbpn1551"}}),
    [](const auto &param) { return std::to_string(param.index); });

const Names judged16Right{"zbla1601", "zbim1602", "zbpn1652", "zbpn1651"};
const Names judged16Wrong{"zbla1601", "zbim1603", "zbla1602", "zbpn1652", "zbpn1651"};
// Added to "Muso est" in this order, the pieces give "Muso estas malgranda besto". The check
// button is left out; with() adds it.
const Names right17{"zbpn1701", "zbpn1704", "zbpn1705", "zbpn1706", "zbpn1703", "zbpn1702"};
const Names right18{"zbpn1801", "zbpn1804", "zbpn1805", "zbpn1806", "zbpn1803", "zbpn1802"};

// Takes the clicks by value, so the shared lists stay as they are.
static Names with(Names clicks, const char *last)
{
    clicks.push_back(last);
    return clicks;
}

// Checked at once, the label still shows its dots, since only a word piece rewrites the caption. A
// wrong order or an extra -o fails the comparison of the whole text. Screen 18 shows no 51, right
// or wrong: nothing comes after it.
INSTANTIATE_TEST_SUITE_P(Sentences, ExerciseTest, ::testing::Values(
    Exercise{"building", 16, {"zbpn1601"},
             {"zbla1601", "zbpn1601", "zbpn1602", "zbpn1603", "zbpn1604"}, "Leopardo estas "},
    Exercise{"right", 16, {"zbpn1601", "zbpn1603", "zbpn1602", "zbpn1604"}, judged16Right, "Leopardo estas besto"},
    Exercise{"check at once", 16, {"zbpn1604"}, judged16Wrong, "Leopardo est............"},
    Exercise{"one piece too many", 16, {"zbpn1601", "zbpn1603", "zbpn1602", "zbpn1602", "zbpn1604"}, judged16Wrong,
             "Leopardo estas bestoo"},
    Exercise{"17 right", 17, with(right17, "zbpn1709"), {"zbla1701", "zbim1702", "zbpn1752", "zbpn1751"},
             "Muso estas malgranda besto"},
    Exercise{"17 right pieces, wrong order", 17,
             {"zbpn1701", "zbpn1706", "zbpn1704", "zbpn1705", "zbpn1703", "zbpn1702", "zbpn1709"},
             {"zbla1701", "zbim1703", "zbla1702", "zbpn1752", "zbpn1751"}, "Muso estas a malgrandbesto"},
    Exercise{"18 right: no way on", 18, with(right18, "zbpn1809"), {"zbla1801", "zbim1802", "zbpn1852"},
             "Elefanto ne estas malgranda besto"},
    Exercise{"18 wrong", 18, {"zbpn1802", "zbpn1809"}, {"zbla1801", "zbim1803", "zbla1802", "zbpn1852"},
             "Elefanto ne esto"}),
    [](const auto &param) { return std::to_string(param.index); });

TEST_F(LessonTest, TheSentenceLabelGrowsWithItsCaption)
{
    lesson.showScreen(lesson.screen(16));
    const Element &label = lesson.screen(16).element("zbla1601");
    click(16, "zbpn1601");
    // "Leopardo estas " is 15 characters with its trailing space, at 8 a character; "best" makes
    // it 19.
    EXPECT_EQ(label.rect(), (Rect{105, 134, 15 * 8, 23})); // left and top stay, the size follows the text
    click(16, "zbpn1603");
    EXPECT_EQ(label.rect().width, 19 * 8);
}

TEST_F(LessonTest, ShowingAVisibleScreenDoesNotRunItsShowActionAgain)
{
    lesson.showScreen(lesson.screen(16));
    click(16, "zbpn1601");
    // Were the sentence started again here, the next piece would give "Leopardo estbest".
    lesson.showScreen(lesson.screen(16));
    click(16, "zbpn1603");
    EXPECT_EQ(lesson.screen(16).element("zbla1601").text(), "Leopardo estas best");
}

TEST_F(LessonTest, EveryShowingStartsTheSentenceAfresh)
{
    lesson.showScreen(lesson.screen(16));
    click(16, "zbpn1601");
    // Closing first makes the next showing run the show action, which sets the sentence back to
    // "Leopardo est".
    lesson.screen(16).closeBox();
    lesson.showScreen(lesson.screen(16));
    EXPECT_EQ(lesson.screen(16).element("zbla1601").text(), "Leopardo estas ") << "the label is not touched";
    click(16, "zbpn1602");
    EXPECT_EQ(lesson.screen(16).element("zbla1601").text(), "Leopardo esto");
}

// The whole lesson, out to the last screen and back to the title screen.
struct Walk {
    const char *what;
    Names answers12, answers13, answers14, answers15, pieces16, pieces17, pieces18;
    const char *badges; // which badge each of 12 to 18 shows: u up, d down
    friend void PrintTo(const Walk &w, std::ostream *os) { *os << w.what; }
};

class WalkTest : public LessonTest, public ::testing::WithParamInterface<Walk> {};

TEST_P(WalkTest, FromTheTitleToTheEndAndBack)
{
    const Walk &w = GetParam();
    // Checks where the walk stands before it clicks: screen 1 stays visible underneath and the one
    // just left is gone. An empty next stays on the screen.
    auto onward = [&](int s, const Names &clicks, const char *next) {
        EXPECT_EQ(visibleScreens(), (s == 1 ? std::vector<int>{1} : std::vector<int>{1, s}));
        for (const auto &c : clicks)
            click(s, c);
        if (*next)
            click(s, next);
    };
    onward(1, {}, "zbpn0101");
    // There is no screen 2; element 01 is the way on here, where screens 12 to 17 use 51.
    for (int s = 3; s <= 11; ++s)
        onward(s, {}, elementName("pn", s, 1).c_str());
    onward(12, w.answers12, "zbpn1251");
    onward(13, w.answers13, "zbpn1351");
    onward(14, w.answers14, "zbpn1451");
    onward(15, w.answers15, "zbpn1551");
    onward(16, w.pieces16, "zbpn1651");
    onward(17, w.pieces17, "zbpn1751");
    onward(18, w.pieces18, "");
    // Screens 12 to 17 are closed by now, so this reads the elements' own visibility, which
    // outlasts the closing.
    for (int s = 12; s <= 18; ++s) {
        const bool up = w.badges[s - 12] == 'u';
        EXPECT_EQ(visible(s, elementName("im", s, 2)), up) << s;
        EXPECT_EQ(visible(s, elementName("im", s, 3)), !up) << s;
    }
    for (int s = 18; s >= 12; --s)
        click(s, elementName("pn", s, 52));
    for (int s = 11; s >= 3; --s)
        click(s, elementName("pn", s, 2));
    EXPECT_EQ(visibleScreens(), std::vector<int>{1});
    EXPECT_EQ(active(), 1);
}

// A wrong answer also opens the way on, so both walks get through.
INSTANTIATE_TEST_SUITE_P(Lesson, WalkTest, ::testing::Values(
    Walk{"right", {"zbpn1202"}, {"zbpn1302"}, {"zbpn1402"}, {"zbpn1501"},
         {"zbpn1601", "zbpn1603", "zbpn1602", "zbpn1604"}, with(right17, "zbpn1709"), with(right18, "zbpn1809"),
         "uuuuuuu"},
    Walk{"wrong", {"zbpn1201"}, {"zbpn1303"}, {"zbpn1401"}, {"zbpn1502"}, {"zbpn1604"}, {"zbpn1702", "zbpn1709"},
         {"zbpn1809"}, "ddddddd"}));
