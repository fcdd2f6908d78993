// Decoding the shipped recordings, and the clear refusal of everything that
// is not a playable sound file.
#include "media/sound/helper/decode.h"

#include "framework/core/sound.h"
#include "framework/tests/peak_memory.h"
#include "framework/tests/temp_dir.h"
#include "framework/tests/words.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using dulbet::testing::TempDir;
using dulbet::decodeSoundFile;
using dulbet::EMCIDeviceError;

namespace {

const fs::path kVezir{dulbet::testing::kRecordings};
const fs::path kFixtures = DULBET_SOUND_FIXTURES;


void writeBytes(const fs::path &p, const std::string &bytes)
{
    std::ofstream(p, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string readBytes(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// A canonical PCM WAV file: 16-bit, `channels` interleaved, sample value
// (channel + 1) * 1000 with alternating sign per channel, so a mixed-up
// channel order shows.
std::string wav(int rate, int channels, int frames)
{
    auto le = [](std::string &s, std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            s.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
    };
    const std::uint32_t data = static_cast<std::uint32_t>(frames * channels * 2);
    std::string s = "RIFF";
    le(s, 36 + data, 4);
    s += "WAVEfmt ";
    le(s, 16, 4);
    le(s, 1, 2);
    le(s, static_cast<std::uint32_t>(channels), 2);
    le(s, static_cast<std::uint32_t>(rate), 4);
    le(s, static_cast<std::uint32_t>(rate * channels * 2), 4);
    le(s, static_cast<std::uint32_t>(channels * 2), 2);
    le(s, 16, 2);
    s += "data";
    le(s, data, 4);
    for (int f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c)
            le(s, static_cast<std::uint16_t>(static_cast<std::int16_t>((c % 2 ? -1 : 1) * (c + 1) * 1000)), 2);
    return s;
}

std::string errorOf(const fs::path &p)
{
    try {
        decodeSoundFile(p.string());
    } catch (const EMCIDeviceError &e) {
        return e.what();
    }
    return "(no error)";
}

} // namespace

class ShippedRecording : public testing::TestWithParam<std::string_view> {};

TEST_P(ShippedRecording, DecodesToAShortAudibleMonoClip)
{
    const auto clip = decodeSoundFile(dulbet::testing::recording(GetParam()));
    EXPECT_EQ(clip.channels, 1);
    EXPECT_EQ(clip.sampleRate, 22050);
    const double seconds = double(clip.frames()) / clip.sampleRate;
    EXPECT_GT(seconds, 0.3);
    EXPECT_LT(seconds, 3.0);
    int peak = 0;
    for (auto s : clip.samples)
        peak = std::max(peak, std::abs(int(s)));
    EXPECT_GT(peak, 32768 / 4) << "a spoken word peaks well above a quarter of full scale";
}

INSTANTIATE_TEST_SUITE_P(Vezir, ShippedRecording, testing::ValuesIn(dulbet::testing::kWords));

TEST(Decode, KeepsRateAndChannelOrderOfAStereoFile)
{
    TempDir dir("dulbet-decode");
    writeBytes(dir.path() / "stereo.wav", wav(48000, 2, 1000));
    const auto clip = decodeSoundFile((dir.path() / "stereo.wav").string());
    EXPECT_EQ(clip.sampleRate, 48000);
    ASSERT_EQ(clip.channels, 2);
    ASSERT_EQ(clip.frames(), 1000);
    EXPECT_EQ(clip.samples[0], 1000);
    EXPECT_EQ(clip.samples[1], -2000);
    EXPECT_EQ(clip.samples[1998], 1000);
    EXPECT_EQ(clip.samples[1999], -2000);
}

TEST(Decode, MixesSurroundDownToStereo)
{
    TempDir dir("dulbet-decode");
    writeBytes(dir.path() / "six.wav", wav(44100, 6, 500));
    const auto clip = decodeSoundFile((dir.path() / "six.wav").string());
    EXPECT_EQ(clip.channels, 2);
    EXPECT_EQ(clip.frames(), 500);
}

TEST(Decode, KeepsTheSoundBeforeADamagedTail)
{
    TempDir dir("dulbet-decode");
    const std::string whole = readBytes(kVezir / "malrapida.wma");
    writeBytes(dir.path() / "cut.wma", whole.substr(0, whole.size() * 2 / 3));
    const auto full = decodeSoundFile((kVezir / "malrapida.wma").string());
    const auto cut = decodeSoundFile((dir.path() / "cut.wma").string());
    EXPECT_GT(cut.frames(), 0);
    EXPECT_LT(cut.frames(), full.frames());
}

// One row per kind of unusable file: how to make it, and the reason the
// message must give after naming the file.
struct BadInput {
    const char *name;
    std::function<fs::path(const fs::path &dir)> make;
    const char *reason;
};

void PrintTo(const BadInput &b, std::ostream *os) { *os << b.name; }

class RefusedInput : public testing::TestWithParam<BadInput> {};

TEST_P(RefusedInput, ThrowsNamingTheFileAndTheReason)
{
    TempDir dir("dulbet-decode");
    const fs::path p = GetParam().make(dir.path());
    EXPECT_EQ(errorOf(p), "Cannot open \"" + p.string() + "\": " + GetParam().reason);
}

INSTANTIATE_TEST_SUITE_P(
    Decode, RefusedInput,
    testing::Values(
        BadInput{"missing_file", [](const fs::path &d) { return d / "testudo.wma"; },
                 "No such file or directory"},
        BadInput{"missing_folder", [](const fs::path &d) { return d / "vezir" / "testudo.wma"; },
                 "No such file or directory"},
        BadInput{"file_used_as_folder",
                 [](const fs::path &d) {
                     writeBytes(d / "vezir", "x");
                     return d / "vezir" / "testudo.wma";
                 },
                 "Not a directory"},
        BadInput{"directory",
                 [](const fs::path &d) {
                     fs::create_directory(d / "testudo.wma");
                     return d / "testudo.wma";
                 },
                 "Is a directory"},
        BadInput{"fifo_would_block",
                 [](const fs::path &d) {
                     ::mkfifo((d / "testudo.wma").c_str(), 0600);
                     return d / "testudo.wma";
                 },
                 "not a regular file"},
        BadInput{"empty",
                 [](const fs::path &d) {
                     writeBytes(d / "testudo.wma", "");
                     return d / "testudo.wma";
                 },
                 "Invalid data found when processing input"},
        BadInput{"cut_inside_header",
                 [](const fs::path &d) {
                     writeBytes(d / "testudo.wma", readBytes(kVezir / "testudo.wma").substr(0, 200));
                     return d / "testudo.wma";
                 },
                 "Invalid data found when processing input"},
        BadInput{"random_bytes",
                 [](const fs::path &d) {
                     std::mt19937 gen(20240501);
                     std::string bytes(8192, '\0');
                     for (auto &c : bytes)
                         c = static_cast<char>(gen());
                     writeBytes(d / "testudo.wma", bytes);
                     return d / "testudo.wma";
                 },
                 "Invalid data found when processing input"},
        BadInput{"video_without_audio",
                 [](const fs::path &d) {
                     fs::copy_file(kFixtures / "video-only.wmv", d / "testudo.wma");
                     return d / "testudo.wma";
                 },
                 "the file has no audio stream"},
        BadInput{"wma_with_an_absurd_bit_rate",
                 [](const fs::path &d) {
                     // The stream's wave format: tag 0x161 (WMA), one channel,
                     // 22050 Hz, then its bytes per second, made 100 million.
                     std::string bytes = readBytes(kVezir / "testudo.wma");
                     const auto format = bytes.find(std::string("\x61\x01\x01\x00\x22\x56\x00\x00", 8));
                     EXPECT_NE(format, std::string::npos);
                     bytes.replace(format + 8, 4, std::string("\x00\xe1\xf5\x05", 4));
                     writeBytes(d / "testudo.wma", bytes);
                     return d / "testudo.wma";
                 },
                 "it declares a bit rate of 800000000 bit/s, which no WMA stream has"},
        BadInput{"colon_is_not_a_protocol",
                 [](const fs::path &d) { return d / "http:testudo.wma"; },
                 "No such file or directory"}),
    [](const testing::TestParamInfo<BadInput> &i) { return std::string(i.param.name); });

TEST(Decode, RefusesAnUnreadableFile)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads any file whatever its permissions";
    TempDir dir("dulbet-decode");
    const fs::path p = dir.path() / "testudo.wma";
    fs::copy_file(kVezir / "testudo.wma", p);
    fs::permissions(p, fs::perms::none);
    EXPECT_EQ(errorOf(p), "Cannot open \"" + p.string() + "\": Permission denied");
}

// What the helper may still send is given to the decoder, which must refuse a
// sound that would not fit before it takes the memory: on what the file says
// of its length where it says it, on the decoded samples where it lies.
namespace {

// The sound in `bytes`, with room for `maxBytes` of samples: its frame count,
// or the reason it was refused; and how far resident memory rose meanwhile.
struct Bounded {
    std::string outcome;
    double riseMiB;
};

// Its bytes as a stream whose size is not known, so the decoder has only
// what the file says, or nothing, to go by.
class Unsized final : public dulbet::ByteSource {
public:
    explicit Unsized(const std::string &bytes) : in_(reinterpret_cast<const std::uint8_t *>(bytes.data()), bytes.size()) {}
    int read(std::uint8_t *buf, int size) override { return in_.read(buf, size); }
    std::int64_t seek(std::int64_t offset) override { return in_.seek(offset); }
    std::int64_t size() override { return -ESPIPE; }

private:
    dulbet::MemorySource in_;
};

Bounded decodeWithin(dulbet::ByteSource &in, std::size_t maxBytes)
{
    Bounded b;
    b.riseMiB = dulbet::testing::peakRiseMiB([&] {
        try {
            b.outcome = std::to_string(dulbet::decodeSound(in, maxBytes).frames()) + " frames";
        } catch (const dulbet::SoundRefused &r) {
            b.outcome = r.reason;
        }
    });
    return b;
}

// A WAV header that says its data is `dataBytes` long, over a sparse file of that size.
void sparseWav(const fs::path &p, int rate, int channels, std::uint32_t dataBytes)
{
    std::string header = wav(rate, channels, 0);
    for (int i = 0; i < 4; ++i) {
        header[4 + static_cast<std::size_t>(i)] = static_cast<char>(((36 + std::uint64_t{dataBytes}) >> (8 * i)) & 0xff);
        header[40 + static_cast<std::size_t>(i)] = static_cast<char>((dataBytes >> (8 * i)) & 0xff);
    }
    writeBytes(p, header);
    fs::resize_file(p, header.size() + dataBytes);
}

} // namespace

TEST(Decode, RefusesWhatWouldNotFitBeforeTakingTheMemory)
{
    TempDir dir("dulbet-decode");
    const fs::path huge = dir.path() / "leono.wma";
    sparseWav(huge, 384000, 2, 0x80000000U); // 2 GiB of samples, 23 minutes at 384 kHz
    const dulbet::OpenedSound hugeFile = dulbet::openSoundFile(huge.string());
    const std::string small = wav(8000, 1, 1000); // 2000 bytes of samples
    // Says nothing of its length (a writer that never went back to fill in
    // the header, read as a stream), and holds 200 000 frames.
    std::string unsaid = wav(8000, 1, 200'000);
    unsaid.replace(40, 4, std::string("\xff\xff\xff\xff", 4));

    const struct {
        const char *name;
        std::function<std::unique_ptr<dulbet::ByteSource>()> source;
        std::size_t maxBytes;
        std::string outcome;
    } cases[] = {
        {"2 GiB said", [&] { return std::make_unique<dulbet::FileSource>(hugeFile); }, std::size_t{256} << 20,
         "the sound is too long: decoded, it would take 2048.0 MiB, more than the 256.0 MiB left for it"},
        {"fits exactly", [&] { return std::make_unique<Unsized>(small); }, 2000, "1000 frames"},
        {"a byte short", [&] { return std::make_unique<Unsized>(small); }, 1999,
         "the sound is too long: decoded, it would take 2000 bytes, more than the 1999 bytes left for it"},
        {"length unsaid, fits", [&] { return std::make_unique<Unsized>(unsaid); }, 400'000, "200000 frames"},
        // Refused by the decoded samples, as they pass the room: not at the
        // whole file's 400 000 bytes.
        {"length unsaid, too long", [&] { return std::make_unique<Unsized>(unsaid); }, 100'000,
         "the sound is too long: decoded, it would take 10"},
    };
    for (const auto &c : cases) {
        const auto source = c.source();
        const Bounded b = decodeWithin(*source, c.maxBytes);
        EXPECT_EQ(b.outcome.substr(0, c.outcome.size()), c.outcome) << c.name << ": " << b.outcome;
        std::printf("[ peak     ] %s, within %zu bytes: resident memory rose by %.1f MiB\n", c.name, c.maxBytes,
                    b.riseMiB);
        EXPECT_LT(b.riseMiB, 16.0) << "never in proportion to what the file claims";
    }
    ::close(hugeFile.fd);
}
