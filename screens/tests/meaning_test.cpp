// What the lesson says of its screens for whoever cannot see them: the step
// each screen is, the verdict of each exercise, and pictures that never give
// away the word a quiz asks for.
#include <map>

#include "screens/tests/walk.h"

using namespace dulbet;
using namespace dulbet::testing;

namespace {

using Names = std::vector<std::string>;

// An unset text becomes "", which lets the tests compare it like any other string.
std::string source(const Text &t) { return t ? t.source : ""; }

// Keeps the order and also the unset texts, so a verdict without words would show up as an extra
// "" and not vanish.
Names sources(const std::vector<Text> &texts)
{
    Names v;
    for (const Text &t : texts)
        v.push_back(source(t));
    return v;
}

TEST_F(LessonTest, EveryScreenIsNamedByItsStepAndItsPlaceAmongItsKind)
{
    // The name is a pattern and its numbers are kept apart from it, so both are compared before
    // anything is filled in. Screen 3 gives {1, 9} and screen 11 gives {9, 9}.
    struct Case { int screen; const char *name; std::vector<int> numbers; };
    std::vector<Case> cases = {{1, "title", {}}};
    for (int s = 3; s <= 11; ++s)
        cases.push_back({s, "vocabulary %1 of %2", {s - 2, 9}});
    cases.insert(cases.end(), {
        {12, "picture quiz %1 of %2", {1, 2}}, {13, "picture quiz %1 of %2", {2, 2}},
        {14, "question %1 of %2", {1, 2}}, {15, "question %1 of %2", {2, 2}},
        {16, "sentence %1 of %2", {1, 3}}, {17, "sentence %1 of %2", {2, 3}}, {18, "sentence %1 of %2", {3, 3}},
    });
    for (const auto &c : cases) {
        const Phrase name = lesson.screen(c.screen).step().name();
        EXPECT_EQ(source(name.text), c.name) << c.screen;
        EXPECT_EQ(name.numbers, c.numbers) << c.screen;
    }
}

// Answers on one exercise screen and the verdict they leave.
struct Judged {
    // Used only to describe the case when a test fails.
    const char *what;
    int screen;
    // Element names, clicked in this order.
    Names clicks;
    Names verdict;
    Names answer; // shown with the verdict
    // GoogleTest finds this by argument-dependent lookup and prints the case in words instead of
    // as raw bytes.
    friend void PrintTo(const Judged &j, std::ostream *os) { *os << j.screen << ": " << j.what; }
};

// Joins the lesson fixture to the table of cases, so each case gets a fresh lesson and no badge
// carries over from the one before.
class VerdictTest : public LessonTest, public ::testing::WithParamInterface<Judged> {};

TEST_P(VerdictTest, IsWhatTheBadgesShownSay)
{
    const Judged &j = GetParam();
    // Shown directly, without walking there through the earlier screens.
    lesson.showScreen(lesson.screen(j.screen));
    for (const auto &c : j.clicks)
        click(j.screen, c);
    EXPECT_EQ(sources(lesson.screen(j.screen).verdict()), j.verdict);
    EXPECT_EQ(lesson.screen(j.screen).answerShown(), j.answer);
}

// A quiz reveals its word after a right and a wrong answer alike, a question reveals nothing, and
// a sentence screen gives the model sentence only when the check finds the learner's wrong. On 16,
// one piece without the check leaves no verdict; pieces 01, 03, 02 and then the check 04 give
// "right"; the check alone gives "wrong" with the sentence. The check is 04 on screen 16 but 09 on
// 17 and 18. The generated test names use the index, because the descriptions hold spaces and
// colons, which test names may not.
INSTANTIATE_TEST_SUITE_P(Exercises, VerdictTest, ::testing::Values(
    Judged{"unanswered quiz", 12, {}, {}, {}},
    Judged{"lion right", 12, {"zbpn1202"}, {"right"}, {"leono"}},
    Judged{"lion elephant", 12, {"zbpn1201"}, {"wrong"}, {"leono"}},
    Judged{"tortoise mouse", 13, {"zbpn1303"}, {"wrong"}, {"testudo"}},
    Judged{"tortoise fast: yes", 14, {"zbpn1401"}, {"wrong"}, {}},
    Judged{"yes then no: both badges, the earlier one first", 14, {"zbpn1401", "zbpn1402"}, {"wrong", "right"}, {}},
    Judged{"mouse small: yes", 15, {"zbpn1501"}, {"right"}, {}},
    Judged{"building", 16, {"zbpn1601"}, {}, {}},
    Judged{"right", 16, {"zbpn1601", "zbpn1603", "zbpn1602", "zbpn1604"}, {"right"}, {}},
    Judged{"check at once", 16, {"zbpn1604"}, {"wrong"}, {"Leopardo estas besto"}},
    Judged{"17 right", 17, {"zbpn1701", "zbpn1704", "zbpn1705", "zbpn1706", "zbpn1703", "zbpn1702", "zbpn1709"},
           {"right"}, {}},
    Judged{"18 wrong", 18, {"zbpn1802", "zbpn1809"}, {"wrong"}, {"Elefanto ne estas malgranda besto"}}),
    [](const auto &param) { return std::to_string(param.index); });

TEST_F(LessonTest, TheAnswersAreTheAnswerPanelsThePiecesAndTheCheckNeverTheWayOn)
{
    // The order counts, as the names are collected in the order the elements are stored. On screen
    // 18 the check, 09, therefore stands between the pieces 03 and 04.
    const std::map<int, Names> answers = {
        {1, {}}, {3, {}}, {11, {}},
        {12, {"zbpn1201", "zbpn1202", "zbpn1203"}},
        {14, {"zbpn1401", "zbpn1402"}},
        {16, {"zbpn1601", "zbpn1602", "zbpn1603", "zbpn1604"}},
        {18, {"zbpn1801", "zbpn1802", "zbpn1803", "zbpn1809", "zbpn1804", "zbpn1805", "zbpn1806"}},
    };
    for (const auto &[screen, names] : answers) {
        Names found;
        for (const Element &e : lesson.screen(screen).elements())
            if (e.answers())
                found.push_back(e.name());
        EXPECT_EQ(found, names) << screen;
    }
}

TEST_F(LessonTest, OnlyTheSentenceLabelTellsTheVerdict)
{
    // Comparing the two truth values checks both directions: the label numbered 1 has to tell the
    // verdict, and no other element may.
    for (const auto &s : lesson.screens())
        for (const Element &e : s->elements())
            EXPECT_EQ(e.tellsVerdict(), e.name() == elementName("la", s->number(), 1)) << e.name();
}

// Every picture is named by what it shows; on a quiz, that name holds none of
// the Esperanto words offered (the revealed answer's among them).
TEST_F(LessonTest, EveryPictureIsNamedAndNoneOnAQuizGivesAwayItsWord)
{
    for (const auto &s : lesson.screens())
        for (const Element &e : s->elements())
            if (e.kind() == Kind::PictureBox) {
                EXPECT_NE(source(e.meaning()), "") << e.name();
            }
    for (int n : {12, 13}) {
        Names words;
        for (const Element &e : lesson.screen(n).elements())
            if (e.kind() == Kind::Panel && e.isEsperanto())
                words.push_back(e.text());
        // With no words collected the loops below would compare nothing and pass.
        ASSERT_FALSE(words.empty()) << n;
        // Goes through all the elements, not just the pictures, so a panel's or label's meaning
        // may not contain an offered word either. The search is for an exact substring, so a word
        // inside a longer one counts, but one in different case does not.
        for (const Element &e : lesson.screen(n).elements())
            for (const auto &word : words)
                EXPECT_EQ(source(e.meaning()).find(word), std::string::npos) << e.name() << " says " << word;
    }
}

} // namespace
