// What the lesson says its screens and elements are, for whoever cannot see
// them: what a picture shows, what a sign stands for, which text is
// Esperanto, the verdict of the badges shown and the name of each step.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/core/lesson.h"
#include "framework/tests/fakes.h"

using namespace dulbet;
using dulbet::testing::FakeHost;
using dulbet::testing::FakeSounds;

namespace {

std::string source(const Text &t) { return t ? t.source : ""; }

std::vector<std::string> sources(const std::vector<Text> &texts)
{
    std::vector<std::string> v;
    for (const Text &t : texts)
        v.push_back(source(t));
    return v;
}

// Both badges, a label there from the start and one that appears with a
// wrong answer, and panels with words, word pieces and signs.
class JudgedScreen final : public Screen {
public:
    JudgedScreen(Lesson &lesson, int number) : Screen(lesson, layout(number))
    {
        onClick("word", &JudgedScreen::wrong);
        onClick("piece", &JudgedScreen::right);
        onClick("check", &JudgedScreen::right);
        onClick("back", &JudgedScreen::right);
    }
    void wrong()
    {
        setVisible("down", true);
        setVisible("model", true);
    }
    void right() { setVisible("up", true); }

private:
    static ScreenLayout layout(int number)
    {
        return {number, {394, 172}, Frame::FixedDialog, tahoma11, {
            {.name = "star", .kind = Kind::PictureBox, .role = Role::Picture, .rect = {8, 8, 100, 95}, .picture = Picture::Star},
            {.name = "speaker", .kind = Kind::PictureBox, .role = Role::Speaker, .rect = {8, 8, 25, 17}, .picture = Picture::Speaker},
            {.name = "down", .kind = Kind::PictureBox, .role = Role::Verdict, .rect = {167, 56, 57, 50}, .visible = false,
             .picture = Picture::ThumbsDown},
            {.name = "up", .kind = Kind::PictureBox, .role = Role::Verdict, .rect = {167, 56, 57, 50}, .visible = false,
             .picture = Picture::ThumbsUp},
            {.name = "sentence", .kind = Kind::Label, .role = Role::Sentence, .rect = {105, 134, 160, 23}, .text = "Leopardo est"},
            {.name = "model", .kind = Kind::Label, .role = Role::ModelSentence, .rect = {105, 16, 164, 23}, .text = "Leopardo estas besto",
             .visible = false},
            {.name = "lines", .kind = Kind::TextBox, .role = Role::Words, .rect = {8, 120, 150, 60}, .text = "Leono estas\nbesto"},
            {.name = "word", .kind = Kind::Panel, .role = Role::Answer, .rect = {8, 200, 57, 41}, .text = "leono"},
            {.name = "piece", .kind = Kind::Panel, .role = Role::Piece, .rect = {8, 200, 57, 41}, .text = "-as"},
            {.name = "stem", .kind = Kind::Panel, .role = Role::Piece, .rect = {8, 200, 57, 41}, .text = "best-"},
            {.name = "check", .kind = Kind::Panel, .role = Role::Check, .rect = {8, 200, 57, 41}, .text = "."},
            {.name = "back", .kind = Kind::Panel, .role = Role::Back, .rect = {8, 200, 57, 41}, .text = "<"},
            {.name = "forward", .kind = Kind::Panel, .role = Role::Forward, .rect = {8, 200, 57, 41}, .text = ">"},
            {.name = "sound", .kind = Kind::Sound, .role = Role::Sound, .rect = {8, 8, 29, 30}, .visible = false, .soundFile = "leono.wma"},
        }};
    }
};

class MeaningTest : public ::testing::Test {
protected:
    FakeHost host;
    FakeSounds sounds;
    Lesson lesson{host, sounds, "/vezir/"};

    void SetUp() override
    {
        lesson.build({[](Lesson &l) { return std::make_unique<JudgedScreen>(l, 1); }});
        lesson.start();
    }
    Screen &screen() { return lesson.screen(1); }
};

TEST_F(MeaningTest, PicturesAndSignsAreNamedWhileWordsAndPiecesReadAsEsperanto)
{
    struct Case { const char *element; const char *meaning; bool esperanto; bool answers; };
    const Case cases[] = {
        {"star", "a green star", false, false},
        {"speaker", "listen to the word", false, false},
        {"down", "wrong", false, false},
        {"up", "right", false, false},
        {"sentence", "", true, false},
        {"lines", "", true, false},
        {"word", "", true, true},
        {"piece", "", true, true},  // a piece starting with a hyphen is no sign
        {"stem", "", true, true},   // a piece by its role, with or without an action
        {"check", "check", false, true},
        {"back", "back", false, false},
        {"forward", "forward", false, false},
        {"sound", "", false, false},
    };
    for (const auto &c : cases) {
        const Element &e = screen().element(c.element);
        EXPECT_EQ(source(e.meaning()), c.meaning) << c.element;
        EXPECT_EQ(e.isEsperanto(), c.esperanto) << c.element;
        EXPECT_EQ(e.answers(), c.answers) << c.element;
    }
}

TEST_F(MeaningTest, TheVerdictIsWhatTheBadgesShownSayAndTheFirstLabelTellsIt)
{
    EXPECT_TRUE(screen().verdict().empty());
    EXPECT_TRUE(screen().answerShown().empty());
    screen().click("word");
    EXPECT_EQ(sources(screen().verdict()), std::vector<std::string>{"wrong"});
    // The label that appeared with it shows the answer; the one there from the start does not.
    EXPECT_EQ(screen().answerShown(), std::vector<std::string>{"Leopardo estas besto"});
    screen().click("piece");
    EXPECT_EQ(sources(screen().verdict()), (std::vector<std::string>{"wrong", "right"})); // in creation order
    // The model sentence is shown too by now, yet it only appeared with the verdict.
    ASSERT_TRUE(screen().element("model").isVisible());
    for (const Element &e : screen().elements())
        EXPECT_EQ(e.tellsVerdict(), e.name() == "sentence") << e.name();
    EXPECT_TRUE(screen().element("up").isBadge());
    EXPECT_FALSE(screen().element("star").isBadge());
}

// A screen of a given kind of step, with nothing on it.
template <StepKind K> class StepScreen final : public Screen {
public:
    StepScreen(Lesson &lesson, int number) : Screen(lesson, {number, {194, 372}, Frame::FixedDialog, tahoma11, {}}) {}
    StepKind stepKind() const override { return K; }
};

template <StepKind K> Lesson::Builder step(int number)
{
    return [number](Lesson &l) { return std::make_unique<StepScreen<K>>(l, number); };
}

TEST(StepName, EachKindCountedInLessonOrderTheTitleUnnumbered)
{
    FakeHost host;
    FakeSounds sounds;
    Lesson lesson{host, sounds, "/vezir/"};
    lesson.build({step<StepKind::Title>(1), step<StepKind::Vocabulary>(3), step<StepKind::None>(4),
                  step<StepKind::PictureQuiz>(5), step<StepKind::Vocabulary>(6), step<StepKind::Question>(7),
                  step<StepKind::Sentence>(8)});
    struct Case { int screen; const char *name; std::vector<int> numbers; };
    const Case cases[] = {
        {1, "title", {}},
        {3, "vocabulary %1 of %2", {1, 2}},
        {4, "", {}}, // no kind: no name
        {5, "picture quiz %1 of %2", {1, 1}},
        {6, "vocabulary %1 of %2", {2, 2}},
        {7, "question %1 of %2", {1, 1}},
        {8, "sentence %1 of %2", {1, 1}},
    };
    for (const auto &c : cases) {
        const Phrase name = lesson.screen(c.screen).step().name();
        EXPECT_EQ(source(name.text), c.name) << c.screen;
        EXPECT_EQ(name.numbers, c.numbers) << c.screen;
    }
}

} // namespace
