// The helper's answer on its own: what a reader accepts, and what it refuses.
#include "media/sound/wire/clipwire.h"
#include "media/sound/wire/tests/pull_from.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>

using dulbet::testing::pullFrom;

namespace {

// Bytes written by `write` (to a memory file), as a reader would pull them.
std::string written(const std::function<void(int)> &write)
{
    // The writers want a descriptor, and a memory file takes all they write before anyone reads; a
    // pipe could fill up and block the test.
    const int fd = ::memfd_create("wire", MFD_CLOEXEC);
    write(fd);
    // After writing the offset stands at the end, so lseek gives the size, and pread reads from 0
    // without moving it back.
    std::string bytes(static_cast<std::size_t>(::lseek(fd, 0, SEEK_END)), '\0');
    (void)!::pread(fd, bytes.data(), bytes.size(), 0);
    ::close(fd);
    return bytes;
}

// Copies the bytes as they lie in memory, which is the wire's own byte order; T has to be a plain
// number for that.
template <typename T> std::string raw(T v)
{
    return std::string(reinterpret_cast<const char *>(&v), sizeof v);
}

// Gives the 17 bytes of kClipRecordHead and no samples. The parameter types fix the field widths:
// 4, 4 and 8 bytes.
std::string clipHeader(std::uint32_t rate, std::uint32_t channels, std::uint64_t frames)
{
    return "C" + raw(rate) + raw(channels) + raw(frames);
}

} // namespace

TEST(ClipWire, CarriesClipsAndReasonsWhole)
{
    dulbet::DecodedClip clip;
    clip.sampleRate = 48000;
    clip.channels = 2;
    // Six samples in two channels are 3 frames, so the record takes 17 + 12 = 29 bytes; the last
    // frame holds both ends of the 16-bit range.
    clip.samples = {1, -2, 3, -4, 32767, -32768};
    // A failed ASSERT leaves only this lambda, which has to return void for it; the test then goes
    // on with the bytes written so far.
    const std::string bytes = written([&](int fd) {
        ASSERT_TRUE(dulbet::writeWireOpening(fd, {true, 4, "no \x1b[31mcolour\x7f"}));
        ASSERT_TRUE(dulbet::writeClipRecord(fd, clip));
        ASSERT_TRUE(dulbet::writeRefusalRecord(fd, "Invalid data found when processing input"));
        ASSERT_TRUE(dulbet::writeRefusalRecord(fd, "bidi \xe2\x80\xae, CSI \xc2\x9b"));
    });
    std::size_t at = 0;
    const auto pull = pullFrom(bytes, at);
    const auto opening = dulbet::readWireOpening(pull);
    ASSERT_TRUE(opening);
    EXPECT_TRUE(opening->syscallFilter);
    EXPECT_EQ(opening->landlockAbi, 4);
    EXPECT_EQ(opening->note, "no \\x1b[31mcolour\\x7f") << "control characters are written out, never sent";
    const std::size_t room = bytes.size() - at; // exactly what the clip and the reason take
    const auto a = dulbet::readWireRecord(pull, room);
    ASSERT_TRUE(a && a->clip);
    EXPECT_EQ(a->clip->sampleRate, 48000);
    EXPECT_EQ(a->clip->channels, 2);
    EXPECT_EQ(a->clip->samples, clip.samples);
    const auto b = dulbet::readWireRecord(pull, room);
    ASSERT_TRUE(b);
    EXPECT_FALSE(b->clip);
    EXPECT_EQ(b->refusal, "Invalid data found when processing input");
    const auto c = dulbet::readWireRecord(pull, room);
    ASSERT_TRUE(c);
    // Escaping goes byte by byte, not by character: the three bytes of the first UTF-8 sequence
    // become twelve ASCII characters.
    EXPECT_EQ(c->refusal, "bidi \\xe2\\x80\\xae, CSI \\xc2\\x9b");
    EXPECT_EQ(at, bytes.size());
    EXPECT_FALSE(dulbet::readWireRecord(pull, room)) << "the end of the answer is no record";
}

struct BadRecord {
    const char *name;
    std::string bytes;
    const char *error;
    std::size_t room = dulbet::kAnswerBudget; // what is left of the answer's budget
};

void PrintTo(const BadRecord &b, std::ostream *os) { *os << b.name; }

class RefusedRecord : public testing::TestWithParam<BadRecord> {};

// Many rows end at the header, so a reader that went for the samples before checking the fields
// would find the stream cut short, return nothing and fail here as accepted.
TEST_P(RefusedRecord, IsGarbageBeforeAnyMemoryIsTaken)
{
    std::size_t at = 0;
    const std::string &bytes = GetParam().bytes;
    try {
        dulbet::readWireRecord(pullFrom(bytes, at), GetParam().room);
        ADD_FAILURE() << "accepted";
    } catch (const dulbet::WireError &e) {
        EXPECT_STREQ(e.what(), GetParam().error);
    }
}

// At 8000 Hz ten minutes are 4800000 frames, so one more is refused. The absurd length would
// overflow when multiplied by channels and sample size, so the frames have to be bounded first.
// The last row needs 17 + 4000 = 4017 bytes against a room of 4016: the head counts too. Literals
// are split after a hex escape where the next character is a hex digit, or it would be read as
// part of the escape.
INSTANTIATE_TEST_SUITE_P(
    ClipWire, RefusedRecord,
    testing::Values(BadRecord{"unknown_kind", "X", "a record of unknown kind"},
                    BadRecord{"rate_zero", clipHeader(0, 1, 10), "a sample rate of 0 Hz"},
                    BadRecord{"rate_too_high", clipHeader(384001, 1, 10), "a sample rate of 384001 Hz"},
                    BadRecord{"no_channels", clipHeader(8000, 0, 10), "0 channels"},
                    BadRecord{"three_channels", clipHeader(8000, 3, 10), "3 channels"},
                    BadRecord{"no_frames", clipHeader(8000, 1, 0), "a clip of 0 frames"},
                    BadRecord{"longer_than_ten_minutes", clipHeader(8000, 1, 8000 * 600 + 1),
                              "a clip of 4800001 frames"},
                    BadRecord{"absurd_length", clipHeader(384000, 2, ~std::uint64_t{0}),
                              "a clip of 18446744073709551615 frames"},
                    BadRecord{"empty_reason", "R" + raw(std::uint32_t{0}), "a reason of 0 bytes"},
                    BadRecord{"reason_too_long", "R" + raw(std::uint32_t{1025}) + std::string(1025, 'x'),
                              "a reason of 1025 bytes"},
                    BadRecord{"reason_with_control_characters", "R" + raw(std::uint32_t{5}) + "ab\ncd",
                              "text with characters other than printable ASCII"},
                    BadRecord{"reason_with_delete", "R" + raw(std::uint32_t{3}) + "a\x7f" "b",
                              "text with characters other than printable ASCII"},
                    BadRecord{"reason_with_a_c1_control_in_utf8", "R" + raw(std::uint32_t{5}) + "\xc2\x9b" "31m",
                              "text with characters other than printable ASCII"},
                    BadRecord{"reason_with_a_bidi_override", "R" + raw(std::uint32_t{6}) + "\xe2\x80\xae" "abc",
                              "text with characters other than printable ASCII"},
                    BadRecord{"clip_past_what_is_left", clipHeader(8000, 2, 1000) + std::string(4000, '\0'),
                              "a clip of 4000 bytes, more than the 4016 left of its budget", 4016}),
    [](const testing::TestParamInfo<BadRecord> &i) { return std::string(i.param.name); });

// The helper charges its budget with what each writer says it wrote.
TEST(ClipWire, WritersSayWhatTheyWroteAndCutLongTextBetweenEscapes)
{
    // Leaves 2 of the 1024 bytes free, while the escape character written out takes 4. Nothing
    // after it is added either, though the next space would fit.
    const std::string cut(dulbet::kMaxReasonBytes - 2, 'a');
    dulbet::DecodedClip clip;
    clip.sampleRate = 8000;
    clip.channels = 1;
    clip.samples = {1, 2, 3};
    std::size_t said = 0;
    const std::string bytes = written([&](int fd) {
        said += dulbet::writeWireOpening(fd, {false, 0, "note"});
        said += dulbet::writeClipRecord(fd, clip);
        said += dulbet::writeRefusalRecord(fd, cut + "\x1b and more");
    });
    // The opening is 14 + 4 = 18 bytes, the clip 17 + 6 = 23 and the refusal 5 + 1022 = 1027, so
    // both sides come to 1068.
    EXPECT_EQ(said, bytes.size());
    std::size_t at = 0;
    const auto pull = pullFrom(bytes, at);
    ASSERT_TRUE(dulbet::readWireOpening(pull));
    ASSERT_TRUE(dulbet::readWireRecord(pull, dulbet::kAnswerBudget));
    const auto refusal = dulbet::readWireRecord(pull, dulbet::kAnswerBudget);
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->refusal, cut) << "an escape that does not fit whole is left out, not cut";
    EXPECT_EQ(dulbet::writeRefusalRecord(-1, "a pipe that takes nothing"), 0u);
}

TEST(ClipWire, AClipCutShortStopsAtTheEndOfTheAnswer)
{
    // The header passes the checks: 4800000 frames are just ten minutes, and their 9600000 bytes
    // fit the budget. Only the missing samples stop the read, which counts as an early end and not
    // as a WireError.
    const std::string bytes = clipHeader(8000, 1, 8000 * 600) + std::string(100, '\0');
    std::size_t at = 0;
    EXPECT_FALSE(dulbet::readWireRecord(pullFrom(bytes, at), dulbet::kAnswerBudget));
}

TEST(ClipWire, RefusesAnOpeningThatIsNotOne)
{
    const std::string magic(dulbet::kWireMagic, dulbet::kWireMagicSize);
    // The first case has the 14 bytes of an opening's fixed part, so it fails on the magic and not
    // for want of bytes. In the second the filter byte is 2, where only 0 and 1 have a meaning.
    const struct {
        std::string bytes;
        const char *error;
    } cases[] = {
        {"DLBTPCM1" + std::string(6, '\0'), "its answer does not start as it should"},
        {magic + "\x02\x01" + raw(std::uint32_t{0}), "its opening is garbled"},
        {magic + "\x01\x01" + raw(std::uint32_t{1025}) + std::string(1025, 'x'), "a note of 1025 bytes"},
        {magic + "\x01\x01" + raw(std::uint32_t{3}) + "\x1b[J", "text with characters other than printable ASCII"},
    };
    for (const auto &c : cases) {
        std::size_t at = 0;
        try {
            dulbet::readWireOpening(pullFrom(c.bytes, at));
            ADD_FAILURE() << "accepted: " << c.error;
        } catch (const dulbet::WireError &e) {
            EXPECT_STREQ(e.what(), c.error);
        }
    }
}
