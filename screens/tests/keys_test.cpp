// The lesson's keys: every action has one, a key does what a click on its
// element does and nothing where the element is hidden, and the screen tells
// which keys do something now.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "screens/sentence.h"
#include "screens/tests/walk.h"

using namespace dulbet;
using dulbet::testing::LessonTest;

namespace {

std::string written(Key key)
{
    const KeyName n = keyName(key);
    return "Alt+" + (n.base ? std::string(n.base.source) : n.sign);
}

TEST_F(LessonTest, EveryActionHasAKeyOfItsOwnOnItsScreen)
{
    for (const auto &s : lesson.screens()) {
        std::set<std::string> keys;
        for (const Element &e : s->elements()) {
            EXPECT_EQ(bool(e.key()), e.hasAction()) << e.name();
            if (e.key()) {
                EXPECT_TRUE(keys.insert(written(e.key())).second) << e.name() << " shares " << written(e.key());
            }
        }
    }
}

TEST_F(LessonTest, AnswersAndPiecesAreNumberedInReadingOrder)
{
    using Keys = std::map<std::string, std::string>;
    const std::map<int, Keys> expected = {
        {1, {{"zbpn0101", "Alt+Right"}}},
        {3, {{"zbim0302", "Alt+P"}, {"zbpn0302", "Alt+Left"}, {"zbpn0301", "Alt+Right"}}},
        {12, {{"zbpn1201", "Alt+1"}, {"zbpn1203", "Alt+2"}, {"zbpn1202", "Alt+3"}, {"zbpn1252", "Alt+Left"},
              {"zbpn1251", "Alt+Right"}}},
        {15, {{"zbpn1501", "Alt+1"}, {"zbpn1502", "Alt+2"}, {"zbpn1552", "Alt+Left"}, {"zbpn1551", "Alt+Right"}}},
        // Three pieces in a row; the top row of the longer sentences first,
        // then "mal-" a little lower at the left, then the bottom row.
        {16, {{"zbpn1601", "Alt+1"}, {"zbpn1602", "Alt+2"}, {"zbpn1603", "Alt+3"}, {"zbpn1604", "Alt+Enter"},
              {"zbpn1652", "Alt+Left"}, {"zbpn1651", "Alt+Right"}}},
        {18, {{"zbpn1802", "Alt+1"}, {"zbpn1801", "Alt+2"}, {"zbpn1805", "Alt+3"}, {"zbpn1804", "Alt+4"},
              {"zbpn1803", "Alt+5"}, {"zbpn1806", "Alt+6"}, {"zbpn1809", "Alt+Enter"}, {"zbpn1852", "Alt+Left"}}},
    };
    for (const auto &[screen, keys] : expected) {
        Keys found;
        for (const Element &e : lesson.screen(screen).elements())
            if (e.key())
                found[e.name()] = written(e.key());
        EXPECT_EQ(found, keys) << screen;
    }
}

TEST_F(LessonTest, AKeyDoesWhatAClickDoesOnlyWhereItsElementIsShown)
{
    // The title's way in; later the title screen has no forward key at all.
    lesson.screen(1).press({Key::Base::Right});
    EXPECT_EQ(visibleScreens(), (std::vector<int>{1, 3}));
    lesson.screen(3).press({Key::Base::P});
    EXPECT_EQ(sounds.devices.at("leono.wma")->plays, 1);
    lesson.screen(3).press({Key::Base::Left});
    EXPECT_EQ(visibleScreens(), (std::vector<int>{1}));
    lesson.screen(1).press({Key::Base::Right});
    EXPECT_EQ(visibleScreens(), (std::vector<int>{1}));

    // On a quiz the way on shows only once answered.
    lesson.showScreen(lesson.screen(12));
    lesson.screen(12).press({Key::Base::Right});
    lesson.screen(12).press({Key::Base::Digit, 4});
    EXPECT_TRUE(visible(12, "zbpn1201"));
    EXPECT_EQ(lesson.screen(12).verdict().size(), 0u);
    lesson.screen(12).press({Key::Base::Digit, 3}); // "leono", the right name
    EXPECT_EQ(lesson.screen(12).verdict().size(), 1u);
    EXPECT_TRUE(visible(12, "zbim1202"));
    // The answers are gone, and their keys with them.
    lesson.screen(12).press({Key::Base::Digit, 1});
    EXPECT_FALSE(visible(12, "zbim1203"));
    lesson.screen(12).press({Key::Base::Right});
    EXPECT_EQ(active(), 13);

    // A sentence from its pieces' keys, checked by Enter.
    lesson.showScreen(lesson.screen(16));
    auto &x = static_cast<const SentenceScreen &>(lesson.screen(16));
    for (int d : {1, 3, 2})
        lesson.screen(16).press({Key::Base::Digit, d});
    EXPECT_EQ(x.sentence(), "Leopardo estas besto");
    lesson.screen(16).press({Key::Base::Enter});
    EXPECT_TRUE(visible(16, "zbim1602"));
    lesson.screen(16).press({Key::Base::Digit, 1}); // hidden by the check
    EXPECT_EQ(x.sentence(), "Leopardo estas besto");
}

TEST_F(LessonTest, TheKeysThatDoSomethingNowComeDigitsFirstAndTheWayOnLast)
{
    auto now = [this](int screen) {
        std::vector<std::string> v;
        for (const Element *e : lesson.screen(screen).keysNow())
            v.push_back(written(e->key()));
        return v;
    };
    EXPECT_EQ(now(1), (std::vector<std::string>{"Alt+Right"}));
    EXPECT_EQ(now(4), (std::vector<std::string>{"Alt+P", "Alt+Left", "Alt+Right"}));
    EXPECT_EQ(now(14), (std::vector<std::string>{"Alt+1", "Alt+2"}));
    lesson.showScreen(lesson.screen(14));
    lesson.screen(14).press({Key::Base::Digit, 1}); // "jes", wrong: "ne" stays
    EXPECT_EQ(now(14), (std::vector<std::string>{"Alt+2", "Alt+Left", "Alt+Right"}));
}

TEST(Keys, AreWrittenAsGtkAndAtSpiWriteKeyBindings)
{
    EXPECT_EQ(acceleratorOf({Key::Base::Right}), "<Alt>Right");
    EXPECT_EQ(acceleratorOf({Key::Base::Left}), "<Alt>Left");
    EXPECT_EQ(acceleratorOf({Key::Base::Enter}), "<Alt>Return");
    EXPECT_EQ(acceleratorOf({Key::Base::P}), "<Alt>p");
    EXPECT_EQ(acceleratorOf({Key::Base::Digit, 7}), "<Alt>7");
    EXPECT_EQ(acceleratorOf({}), "");
}

} // namespace
