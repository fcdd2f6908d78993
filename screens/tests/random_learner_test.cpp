// A learner who clicks at random on whatever is visible, presses the lesson's
// keys, closes windows now and then and plays the words, checked after every click against the lesson
// model written down on its own. A disagreement is reported with its seed and
// the shortest click sequence from a fresh start that still shows it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "framework/core/lesson.h"
#include "framework/tests/fakes.h"
#include "screens/lesson_screens.h"
#include "screens/sentence.h"
#include "screens/tests/lesson_model.h"

using namespace dulbet;

namespace {

// The window system as the Qt layer would see it: which windows are mapped and
// in what order they were raised, and what each element last drew.
struct ViewHost : dulbet::testing::FakeHost {
    struct Drawn {
        bool visible;
        std::string text;
    };
    std::vector<const Screen *> windows;
    std::vector<std::vector<Drawn>> drawn; // by screen, by element
    std::vector<const Screen *> stack;     // mapped windows, bottom to top

    int index(const Screen &s) const
    {
        for (size_t i = 0; i < windows.size(); ++i)
            if (windows[i] == &s)
                return int(i);
        return -1;
    }
    void screenBuilt(const Screen &s, ScreenInput &) override
    {
        windows.push_back(&s);
        drawn.emplace_back();
        for (const auto &e : s.elements())
            drawn.back().push_back({e.isVisible(), e.text()});
    }
    void screenDestroyed(const Screen &) override {}
    // Applies what the change says and nothing else: a change told wrongly
    // leaves the view behind, and one that changes nothing is kept.
    void elementChanged(const Screen &s, const Element &e, Change change) override
    {
        Drawn &view = drawn[index(s)][&e - s.elements().data()];
        const Drawn before = view;
        if (change == Change::Caption)
            view.text = e.text();
        else
            view.visible = change == Change::Shown;
        if (view.visible == before.visible && view.text == before.text)
            idle.push_back(e.name());
    }
    std::vector<std::string> idle; // elements told of a change that changed nothing
    void toTop(const Screen &s)
    {
        std::erase(stack, &s);
        stack.push_back(&s);
    }
    void showWindow(const Screen &s, std::optional<Point>, const Element *) override { toTop(s); }
    void raiseWindow(const Screen &s, const Element *) override { toTop(s); }
    void hideWindow(const Screen &s) override { std::erase(stack, &s); }
};

struct Click {
    int screen;
    std::string element; // empty: the close box, or the key
    std::string key;     // a lesson key pressed on the screen ("Alt+3"), in place of a click
};

std::string describe(const Click &c)
{
    return twoDigits(c.screen) + ":" + (!c.key.empty() ? c.key : c.element.empty() ? "close" : c.element);
}

// The keys a learner may press, as the model names them.
const std::vector<std::string> keyNames = {"Alt+Right", "Alt+Left", "Alt+P", "Alt+Enter", "Alt+1", "Alt+2",
                                           "Alt+3", "Alt+4", "Alt+5", "Alt+6", "Alt+7", "Alt+8", "Alt+9"};

Key keyOf(const std::string &name)
{
    if (name == "Alt+Right") return {Key::Base::Right};
    if (name == "Alt+Left") return {Key::Base::Left};
    if (name == "Alt+P") return {Key::Base::P};
    if (name == "Alt+Enter") return {Key::Base::Enter};
    return {Key::Base::Digit, std::stoi(name.substr(4))};
}

using Tweak = std::function<void(model::Lesson &)>;

// The program's lesson and the model side by side, from a fresh start.
class Pair {
public:
    explicit Pair(const Tweak &tweak)
    {
        if (tweak)
            tweak(model);
        lesson.build(lessonScreens());
        lesson.start();
    }

    // The learner can only reach what the model shows; anything else is skipped
    // (a shortened sequence may name a window that is not there any more).
    void apply(const Click &c)
    {
        if (!model.running() || !model.screen(c.screen).visible)
            return;
        if (!c.key.empty()) {
            // Keys reach the window that is active, and nothing else.
            if (c.screen != model.active())
                return;
            if (const std::string target = model.keyTarget(c.screen, c.key);
                !target.empty() && model.screen(c.screen)[target].visible)
                model.click(c.screen, target);
            lesson.screen(c.screen).press(keyOf(c.key));
        } else if (c.element.empty()) {
            model.closeBox(c.screen);
            lesson.screen(c.screen).closeBox();
        } else if (model.screen(c.screen)[c.element].visible) {
            model.click(c.screen, c.element);
            lesson.screen(c.screen).click(c.element);
        }
    }

    // The first thing in which the program and the model disagree, or "".
    std::string difference()
    {
        std::ostringstream d;
        if (lesson.isRunning() != model.running() || host.quitCalled == model.running()) {
            d << "program " << (lesson.isRunning() ? "running" : "ended") << ", model "
              << (model.running() ? "running" : "ended");
            return d.str();
        }
        if (!model.running())
            return "";
        const auto &ms = model.screens();
        if (lesson.screens().size() != ms.size())
            return "program has " + std::to_string(lesson.screens().size()) + " screens";
        for (size_t i = 0; i < ms.size(); ++i) {
            const Screen &s = *lesson.screens()[i];
            const model::Screen &m = ms[i];
            const auto where = [&] { return "screen " + twoDigits(m.number); };
            if (s.number() != m.number)
                return where() + ": program built " + twoDigits(s.number()) + " in its place";
            const bool mapped = std::find(host.stack.begin(), host.stack.end(), &s) != host.stack.end();
            if (s.isVisible() != m.visible || mapped != m.visible)
                return where() + (m.visible ? " should be shown" : " should be hidden");
            if (s.isPlaced() != m.placed)
                return where() + (m.placed ? " should have been placed" : " should not be placed yet");
            if (s.elements().size() != m.elements.size())
                return where() + ": " + std::to_string(s.elements().size()) + " elements";
            if (!host.idle.empty())
                return host.idle.front() + " was told of a change that changed nothing";
            for (size_t k = 0; k < m.elements.size(); ++k) {
                const Element &e = s.elements()[k];
                const model::Element &me = m.elements[k];
                const auto &view = host.drawn[i][k];
                if (e.name() != me.name)
                    return where() + ": element " + std::to_string(k) + " is " + e.name() + ", not " + me.name;
                if (e.isVisible() != me.visible || view.visible != me.visible)
                    return me.name + (me.visible ? " should be visible" : " should be hidden")
                           + (e.isVisible() == view.visible ? "" : " (the view did not follow)");
                if ((me.kind == 'l' || me.kind == 'p') && (e.text() != me.text || view.text != me.text))
                    return me.name + " says \"" + e.text() + "\", drawn \"" + view.text + "\", not \"" + me.text + "\"";
                if (me.kind == 'l') {
                    const Rect r = e.rect(), &first = e.layout().rect;
                    const Size fit = host.textSize({}, e.text());
                    if (r.left != first.left || r.top != first.top)
                        return me.name + " moved";
                    if (me.measured ? (r.width != fit.width || r.height != fit.height) : !(r == first))
                        return me.name + (me.measured ? " does not fit its caption" : " changed size");
                }
            }
            if (const auto *x = dynamic_cast<const SentenceScreen *>(&s); x && x->sentence() != m.sentence)
                return where() + ": sentence \"" + x->sentence() + "\", not \"" + m.sentence + "\"";
        }
        const Screen *active = lesson.activeScreen();
        if (!active || active->number() != model.active() || host.stack.empty() || host.stack.back() != active)
            return "active screen " + (active ? twoDigits(active->number()) : "none") + " (on top: "
                   + (host.stack.empty() ? "none" : twoDigits(host.stack.back()->number())) + "), not "
                   + twoDigits(model.active());
        // The text box, where a screen has one, holds the caret.
        std::string caret;
        for (const auto &e : model.screen(model.active()).elements)
            if (e.kind == 'm') {
                caret = e.name;
                break;
            }
        const Element *focus = active->focusElement();
        if ((focus ? focus->name() : "") != caret)
            return "caret on " + twoDigits(active->number()) + " in \"" + (focus ? focus->name() : "") + "\"";
        int played = 0;
        for (const auto &[file, device] : sounds.devices) {
            const auto it = model.plays().find(file);
            const int want = it == model.plays().end() ? 0 : it->second;
            played += want;
            if (device->plays != want)
                return file + " played " + std::to_string(device->plays) + " times, not " + std::to_string(want);
        }
        int wanted = 0;
        for (const auto &[file, n] : model.plays())
            wanted += n;
        if (played != wanted)
            return "a word was played that the program has no sound for";
        return "";
    }

    model::Lesson model;

private:
    dulbet::testing::FakeSounds sounds;
    ViewHost host;
    Lesson lesson{host, sounds, "/vezir/"};
};

// The step at which the clicks first make program and model disagree, and what
// they disagree on; -1 when they never do.
std::pair<long, std::string> firstDisagreement(const std::vector<Click> &clicks, const Tweak &tweak)
{
    Pair p(tweak);
    if (auto d = p.difference(); !d.empty())
        return {0, d};
    for (size_t i = 0; i < clicks.size(); ++i) {
        p.apply(clicks[i]);
        if (auto d = p.difference(); !d.empty())
            return {long(i) + 1, d};
    }
    return {-1, ""};
}

// Shortens a disagreeing sequence until no single click can be left out:
// first in halves, quarters and so on, then click by click.
std::vector<Click> shrink(std::vector<Click> clicks, const Tweak &tweak)
{
    const auto disagree = [&](const std::vector<Click> &c) { return firstDisagreement(c, tweak).first >= 0; };
    clicks.resize(firstDisagreement(clicks, tweak).first);
    for (size_t chunk = clicks.size() / 2; chunk >= 1; chunk /= 2) {
        for (size_t at = 0; at < clicks.size();) {
            std::vector<Click> shorter(clicks.begin(), clicks.begin() + at);
            shorter.insert(shorter.end(), clicks.begin() + std::min(clicks.size(), at + chunk), clicks.end());
            if (disagree(shorter))
                clicks = std::move(shorter);
            else
                at += chunk;
        }
    }
    clicks.resize(firstDisagreement(clicks, tweak).first);
    return clicks;
}

struct Outcome {
    long clicks = 0, sessions = 0, deepest = 0;
    std::string report; // empty when the program and the model agreed throughout
    std::vector<Click> shortest;
};

// `count` random clicks from one seed, in as many sessions as it takes: a
// session ends when the learner closes the title screen.
Outcome randomLearner(std::uint64_t seed, long count, const Tweak &tweak = {})
{
    std::mt19937_64 rng(seed);
    const auto pick = [&](size_t n) { return size_t(rng() % n); };
    Outcome out;
    std::vector<Click> session;
    auto pair = std::make_unique<Pair>(tweak);
    ++out.sessions;
    while (out.clicks < count) {
        const model::Lesson &m = pair->model;
        if (!m.running()) {
            pair = std::make_unique<Pair>(tweak);
            session.clear();
            ++out.sessions;
            continue;
        }
        std::vector<int> shown;
        for (const auto &s : m.screens())
            if (s.visible)
                shown.push_back(s.number);
        // Mostly the window in front; now and then one behind it.
        const int front = m.active();
        const int target = pick(100) < 95 ? front : shown[pick(shown.size())];
        std::vector<std::string> onIt;
        for (const auto &e : m.screen(target).elements)
            if (e.visible && e.kind != 's')
                onIt.push_back(e.name);
        Click c{target, {}};
        const bool stuck = shown.size() == 1 && m.screen(1)["zbpn0101"].visible == false;
        const size_t roll = pick(1000);
        if (onIt.empty() || (stuck && roll < 100) || roll < (target == 1 ? 1u : 4u)) {
            c.element.clear(); // the close box
        } else if (roll >= 700) {
            c = {front, {}, keyNames[pick(keyNames.size())]}; // a key, on the window in front
        } else {
            c.element = onIt[pick(onIt.size())];
            // Leaning forward, so that the long walks reach the last screens.
            const std::string &n = c.element;
            if ((n.ends_with("02") || n.ends_with("52")) && n.starts_with("zbpn") && target >= 3 && target <= 11
                && pick(2))
                c.element = onIt[pick(onIt.size())];
        }
        session.push_back(c);
        ++out.clicks;
        pair->apply(c);
        out.deepest = std::max<long>(out.deepest, front);
        if (auto d = pair->difference(); !d.empty()) {
            out.shortest = shrink(session, tweak);
            std::ostringstream r;
            r << "seed " << seed << ", click " << out.clicks << ": " << d << "\nshortest sequence from a fresh start ("
              << out.shortest.size() << " clicks): " << firstDisagreement(out.shortest, tweak).second << "\n ";
            for (const auto &s : out.shortest)
                r << ' ' << describe(s);
            out.report = r.str();
            return out;
        }
    }
    return out;
}

long clicksPerSeed(long fallback)
{
    const char *v = std::getenv("DULBET_RANDOM_CLICKS"); // a longer run: set it to the clicks per seed
    return v && *v ? std::atol(v) : fallback;
}

} // namespace

TEST(RandomLearner, AgreesWithTheModelOverAMillionClicks)
{
    const long perSeed = clicksPerSeed(125000);
    for (std::uint64_t seed = 1; seed <= 8; ++seed) {
        const Outcome o = randomLearner(seed, perSeed);
        ASSERT_EQ(o.report, "") << "the program and the model disagree";
        EXPECT_EQ(o.deepest, 18) << "seed " << seed << " never reached the last screen";
        std::printf("seed %llu: %ld clicks in %ld sessions\n", static_cast<unsigned long long>(seed), o.clicks,
                    o.sessions);
    }
}

// The checker itself: a model that takes "jes" for the right answer on screen
// 14 must be caught, and the report must shrink to the one shortest way there:
// ">" on the title screen and screens 03 to 11, an answer and ">" on 12 and
// 13, then an answer on 14.
TEST(RandomLearner, ReportsTheShortestSequenceThatShowsADisagreement)
{
    const Tweak wrong = [](model::Lesson &m) { m.rightAnswer[14] = "zbpn1401"; };
    const Outcome o = randomLearner(7, 1000000, wrong);
    ASSERT_NE(o.report, "");
    ASSERT_EQ(o.shortest.size(), 15u) << o.report;
    EXPECT_EQ(describe(o.shortest.front()), "01:zbpn0101");
    EXPECT_EQ(o.shortest.back().screen, 14);
    EXPECT_NE(o.report.find("seed 7"), std::string::npos);
    // No single click of it can be left out.
    for (size_t i = 0; i < o.shortest.size(); ++i) {
        auto fewer = o.shortest;
        fewer.erase(fewer.begin() + long(i));
        EXPECT_LT(firstDisagreement(fewer, wrong).first, 0) << "click " << i << " is not needed";
    }
}
