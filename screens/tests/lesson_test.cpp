/*
 * Drives a lesson by clicks and close boxes against a recording host and fake sound devices, then
 * checks which screens show, where they stand, what has the focus and what was played. The TEST_F
 * cases begin with the seventeen screens built and the title screen shown, and read the order of
 * window calls back from host.log. The last case builds a lesson of its own, because its sounds
 * have to be missing before the build starts.
 */
#include "screens/tests/walk.h"

#include "framework/tests/words.h"

using namespace dulbet;
using namespace dulbet::testing;

TEST_F(LessonTest, StartsWithOnlyTheTitleScreenCentredByItsOwnRule)
{
    // Every screen is built before the first one is shown; the numbering has no 2.
    EXPECT_EQ(host.built, (std::vector<int>{1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18}));
    EXPECT_EQ(visibleScreens(), std::vector<int>{1});
    EXPECT_EQ(host.log, std::vector<std::string>{"show zbfm01 placed"});
    // 1280 x 740 work area below a 30-pixel taskbar, 196 x 396 window: the
    // title screen is measured from the desktop's origin, not the work area's.
    EXPECT_EQ(lesson.screen(1).position(), (Point{542, 172}));
    EXPECT_EQ(lesson.screen(1).focusElement()->name(), "Memo1");
}

TEST_F(LessonTest, OpensTheNineSoundsInScreenOrderFromTheFolder)
{
    std::vector<std::string> inScreenOrder;
    for (const std::string_view word : kWords)
        inScreenOrder.push_back("/vezir/" + recordingName(word));
    EXPECT_EQ(sounds.opened, inScreenOrder);
}

TEST_F(LessonTest, PagesThroughTheVocabularyAndBack)
{
    // The panel hides itself when clicked, while the title screen stays visible behind the others.
    // That is why 1 is in each list of visible screens below.
    click(1, "zbpn0101");
    EXPECT_FALSE(visible(1, "zbpn0101"));
    for (int s = 3; s <= 11; ++s) {
        EXPECT_EQ(visibleScreens(), (std::vector<int>{1, s}));
        EXPECT_EQ(active(), s);
        click(s, elementName("pn", s, 1));
    }
    EXPECT_EQ(visibleScreens(), (std::vector<int>{1, 12}));
    click(12, "zbpn1202");
    click(12, "zbpn1252");
    // The way back from 3 leads to the title screen, so no second screen is left after the last
    // round.
    for (int s = 11; s >= 3; --s) {
        EXPECT_EQ(visibleScreens(), (std::vector<int>{1, s}));
        click(s, elementName("pn", s, 2));
    }
    // Back on the title screen, whose way in is gone for good.
    EXPECT_EQ(visibleScreens(), std::vector<int>{1});
    EXPECT_EQ(active(), 1);
    EXPECT_EQ(shown(1), (std::vector<std::string>{"zbim0101", "Memo1"}));
    // Raised, not shown, since it was never hidden.
    EXPECT_EQ(host.log.back(), "raise zbfm01");
}

TEST_F(LessonTest, NavigationClosesFirstThenShows)
{
    click(1, "zbpn0101");
    click(3, "zbpn0301");
    EXPECT_EQ(host.log, (std::vector<std::string>{"show zbfm01 placed", "show zbfm03 placed", "hide zbfm03",
                                                  "show zbfm04 placed"}));
}

TEST_F(LessonTest, CentresOnlyOnTheFirstShowingAndKeepsWhereTheLearnerMovedIt)
{
    click(1, "zbpn0101");
    EXPECT_EQ(lesson.screen(3).position(), (Point{542, 202})); // centred on the work area itself
    // Stands for the learner dragging the window, which changes the stored position.
    lesson.screen(3).moved({10, 20});
    click(3, "zbpn0301");
    EXPECT_EQ(lesson.screen(16).isPlaced(), false);
    click(4, "zbpn0402");
    // A first showing is logged with "placed". Without that word the host was given no new
    // position, so (10, 20) survives.
    EXPECT_EQ(host.log.back(), "show zbfm03");
    EXPECT_EQ(lesson.screen(3).position(), (Point{10, 20}));
}

TEST_F(LessonTest, CloseBoxHidesAScreenButEndsTheProgramOnTheTitleScreen)
{
    click(1, "zbpn0101");
    click(3, "zbpn0301");
    lesson.screen(4).closeBox();
    EXPECT_EQ(visibleScreens(), std::vector<int>{1});
    EXPECT_EQ(active(), 1);
    EXPECT_FALSE(host.quitCalled);
    // Nothing is lost: shown again, it is as it was left.
    lesson.showScreen(lesson.screen(4));
    EXPECT_EQ(host.log.back(), "show zbfm04");
    lesson.screen(1).closeBox();
    EXPECT_TRUE(host.quitCalled);
    EXPECT_FALSE(lesson.isRunning());
}

TEST_F(LessonTest, FocusGoesToTheTextBoxOrToTheWindow)
{
    struct Case { int screen; const char *focus; };
    // A null focus means the window itself: screens 12 and 16 have no text box to take the caret.
    const Case cases[] = {{3, "zbmm0301"}, {5, "zbmm0501"}, {14, "zbmm1401"}, {12, nullptr}, {16, nullptr}};
    for (const auto &c : cases) {
        lesson.showScreen(lesson.screen(c.screen));
        const Element *f = lesson.screen(c.screen).focusElement();
        if (c.focus)
            EXPECT_EQ(f ? f->name() : "", c.focus);
        else
            EXPECT_EQ(f, nullptr) << c.screen;
    }
}

TEST_F(LessonTest, EachSpeakerPlaysItsOwnWordAndRewindsOnlyAtTheEnd)
{
    click(1, "zbpn0101");
    for (int s = 3; s < 8; ++s)
        click(s, elementName("pn", s, 1));
    click(8, "zbim0802");
    click(8, "zbpn0801");
    click(9, "zbim0902");
    EXPECT_EQ(sounds.devices["leopardo.wma"]->plays, 1);
    EXPECT_EQ(sounds.devices["rapida.wma"]->plays, 1);
    EXPECT_EQ(sounds.devices["granda.wma"]->plays, 0);

    FakeDevice &d = *sounds.devices["rapida.wma"];
    d.pos = 40; // still playing: no rewind
    click(9, "zbim0902");
    // The second click plays again without a seek; only the third, with the position at the
    // length, adds one. Together with the click before the fake device was touched that makes 3
    // plays and 1 seek.
    EXPECT_EQ(d.seeks, 0);
    d.pos = d.len; // played to the end: back to the start first
    click(9, "zbim0902");
    EXPECT_EQ(d.seeks, 1);
    EXPECT_EQ(d.plays, 3);
}

TEST(LessonStartUp, AnUnusableSoundStopsTheBuildAtItsScreen)
{
    FakeHost host;
    FakeSounds sounds;
    // The words of screens 10 and 11.
    const std::string tenth = recordingName(kWords[7]);
    // Two sounds are missing, so that an error naming the first shows the build went no further.
    // The words start at screen 3, which puts index 7 on screen 10.
    sounds.missing = {tenth, recordingName(kWords[8])};
    Lesson lesson{host, sounds, "/vezir/"};
    try {
        lesson.build(lessonScreens());
        FAIL() << "the build went through";
    } catch (const EMCIDeviceError &e) {
        EXPECT_NE(std::string(e.what()).find("/vezir/" + tenth), std::string::npos) << e.what();
    }
    // Screen 10 is already reported as built when its sound fails to open; 11 is never reached.
    EXPECT_EQ(host.built, (std::vector<int>{1, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_TRUE(host.log.empty()) << "nothing is shown";
    lesson.destroyScreens();
    // The log was empty until now, so its front is the first window destroyed: the last one built
    // goes first.
    EXPECT_EQ(host.log.front(), "destroy zbfm10");
    EXPECT_EQ(host.log.back(), "destroy zbfm01");
}
