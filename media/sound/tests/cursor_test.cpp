// The play and rewind rules of a clip, without any audio output: clicks go
// through the lesson's own sound element, to a device that keeps its place
// with a ClipCursor as the real output does.
#include "framework/core/element.h"
#include "media/sound/clipcursor.h"
#include "media/sound/qtsound.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using dulbet::ClipCursor;
using Start = ClipCursor::Start;

namespace {

enum class Op { Click, Pull, End, Fail };
struct Step {
    Op op;
    std::int64_t frames = 0;
};

// A device whose place is the cursor's, and whose output is the test: the
// frames it takes stand for what the sound server has been handed.
class CursorDevice final : public dulbet::SoundDevice {
public:
    CursorDevice(ClipCursor &cursor, Start &lastStart) : cursor_(cursor), lastStart_(lastStart) {}
    std::int64_t length() const override { return cursor_.length(); }
    std::int64_t position() const override { return cursor_.position(); }
    void seekToStart() override { cursor_.seekToStart(); }
    int play() override
    {
        lastStart_ = cursor_.start();
        return 0;
    }

private:
    ClipCursor &cursor_;
    Start &lastStart_;
};

// Hands out the one device it was given.
struct OneDevice : dulbet::SoundSystem {
    std::unique_ptr<dulbet::SoundDevice> device;
    std::unique_ptr<dulbet::SoundDevice> open(const std::string &) override { return std::move(device); }
};

struct Scenario {
    const char *name;
    std::vector<Step> steps;
    Start lastClick;
    std::int64_t position;
    bool playing;
};

void PrintTo(const Scenario &s, std::ostream *os) { *os << s.name; }

constexpr std::int64_t kLen = 1000;
const Step click_{Op::Click};
const Step end_{Op::End};
const Step fail_{Op::Fail};
Step pull(std::int64_t n) { return {Op::Pull, n}; }

} // namespace

class ClickRules : public testing::TestWithParam<Scenario> {};

TEST_P(ClickRules, LeaveTheClipWhereExpected)
{
    ClipCursor c(kLen);
    Start last = Start::NothingLeft;
    OneDevice sounds;
    sounds.device = std::make_unique<CursorDevice>(c, last);
    dulbet::SoundElement speaker;
    speaker.open(sounds, "word.wma");
    std::int64_t nextFrame = 0; // frames must come out in order, none skipped
    for (const Step &s : GetParam().steps) {
        switch (s.op) {
        case Op::Click: speaker.play(); break;
        case Op::Pull: {
            const auto span = c.take(s.frames);
            if (span.first == 0)
                nextFrame = 0;
            EXPECT_EQ(span.first, nextFrame);
            nextFrame = span.first + span.count;
            break;
        }
        case Op::End: c.finished(); break;
        case Op::Fail: c.halted(); break;
        }
    }
    EXPECT_EQ(last, GetParam().lastClick);
    EXPECT_EQ(c.position(), GetParam().position);
    EXPECT_EQ(c.playing(), GetParam().playing);
    if (c.playing()) {
        EXPECT_EQ(c.take(1).first, GetParam().position == kLen - 1 ? kLen : GetParam().position);
    }
}

INSTANTIATE_TEST_SUITE_P(
    ClipCursor, ClickRules,
    testing::Values(
        Scenario{"first_click_plays_from_the_start", {click_}, Start::Started, 0, true},
        Scenario{"click_while_playing_carries_on",
                 {click_, pull(300), click_}, Start::AlreadyPlaying, 300, true},
        // Everything is queued in the output but not yet heard: not the end.
        Scenario{"click_while_the_last_frames_sound_carries_on",
                 {click_, pull(kLen), click_}, Start::AlreadyPlaying, kLen - 1, true},
        Scenario{"the_end_stands_at_the_length",
                 {click_, pull(kLen), end_}, Start::Started, kLen, false},
        Scenario{"click_after_the_end_plays_from_the_start",
                 {click_, pull(kLen), end_, click_}, Start::Started, 0, true},
        Scenario{"replay_then_click_carries_on",
                 {click_, pull(kLen), end_, click_, pull(200), click_}, Start::AlreadyPlaying, 200, true},
        Scenario{"after_a_failed_output_a_click_plays_on_from_there",
                 {click_, pull(300), fail_, click_}, Start::Started, 300, true}),
    [](const testing::TestParamInfo<Scenario> &i) { return std::string(i.param.name); });

TEST(QtSoundSystem, OpenOfAMissingListedFileThrowsTheDecodersError)
{
    const std::string missing = "/nonexistent-dulbet/vezir/testudo.wma";
    dulbet::QtSoundSystem sys(DULBET_DECODER, {missing});
    try {
        sys.open(missing);
        ADD_FAILURE() << "no error";
    } catch (const dulbet::EMCIDeviceError &e) {
        EXPECT_EQ(std::string(e.what()), "Cannot open \"" + missing + "\": No such file or directory");
    }
}
