// The decoder helper as the lesson uses it: the clips it hands over, the
// refusals it passes on, and every way the helper itself can fail, none of
// which may hang or crash the lesson. Also the answer's format on its own.
#include "media/sound/clipwire.h"
#include "media/sound/decode.h"
#include "media/sound/decoderprocess.h"

#include "framework/core/sound.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using dulbet::DecoderProcess;
using namespace std::chrono_literals;

namespace {

const fs::path kVezir = DULBET_VEZIR_DIR;
const std::string kHelper = DULBET_DECODER;
const std::string kFaulty = DULBET_DECODER_FAULTY;

const char *const kWords[] = {"leono",    "elefanto", "granda",  "muso",     "malgranda",
                              "leopardo", "rapida",   "testudo", "malrapida"};

class TempDir {
public:
    TempDir()
    {
        std::string t = (fs::temp_directory_path() / "dulbet-helper-XXXXXX").string();
        if (!::mkdtemp(t.data()))
            throw std::runtime_error("mkdtemp failed");
        path_ = t;
    }
    ~TempDir() { fs::remove_all(path_); }
    const fs::path &path() const { return path_; }
    std::string file(const std::string &name, const std::string &bytes, fs::perms perms = fs::perms::owner_read) const
    {
        const fs::path p = path_ / name;
        std::ofstream(p, std::ios::binary) << bytes;
        fs::permissions(p, perms);
        return p.string();
    }
    std::string script(const std::string &name, const std::string &body) const
    {
        return file(name, "#!/bin/sh\n" + body + "\n", fs::perms::owner_all);
    }

private:
    fs::path path_;
};

std::string errorOf(DecoderProcess &d, const std::string &path)
{
    try {
        d.get(path);
    } catch (const dulbet::EMCIDeviceError &e) {
        return e.what();
    }
    return "(no error)";
}

std::string inProcessError(const std::string &path)
{
    try {
        dulbet::decodeSoundFile(path);
    } catch (const dulbet::EMCIDeviceError &e) {
        return e.what();
    }
    return "(no error)";
}

// True once `pid` is no child of ours any more: reaped, no zombie left.
bool reaped(int pid)
{
    return ::waitpid(pid, nullptr, WNOHANG) < 0 && errno == ECHILD;
}

} // namespace

TEST(DecoderProcess, HandsOverTheSameClipsAsDecodingInProcessAndIsReaped)
{
    std::vector<std::string> paths;
    for (const char *w : kWords)
        paths.push_back((kVezir / (std::string(w) + ".wma")).string());
    int pid = -1;
    {
        DecoderProcess d(kHelper, paths);
        pid = d.helperPid();
        ASSERT_GT(pid, 0);
        for (const auto &p : paths) {
            const auto clip = d.get(p);
            const auto here = dulbet::decodeSoundFile(p);
            EXPECT_EQ(clip->sampleRate, here.sampleRate) << p;
            EXPECT_EQ(clip->channels, here.channels) << p;
            EXPECT_EQ(clip->samples, here.samples) << p;
        }
        EXPECT_EQ(d.helperPid(), -1) << "reaped once the last clip is in hand";
    }
    EXPECT_TRUE(reaped(pid));
}

TEST(DecoderProcess, PassesOnEachRefusalNamingItsFileAndGoesOnWithTheRest)
{
    TempDir dir;
    fs::create_directory(dir.path() / "folder.wma");
    const std::vector<std::string> paths = {
        (kVezir / "leono.wma").string(),
        (dir.path() / "missing.wma").string(),
        (dir.path() / "folder.wma").string(),
        dir.file("empty.wma", ""),
        dir.file("text.wma", "this is no sound file at all, just a line of text\n"),
        (kVezir / "testudo.wma").string(),
    };
    DecoderProcess d(kHelper, paths);
    EXPECT_EQ(errorOf(d, paths[5]), "(no error)") << "a later good file is still answered";
    EXPECT_EQ(errorOf(d, paths[0]), "(no error)");
    for (std::size_t i = 1; i < 5; ++i)
        EXPECT_EQ(errorOf(d, paths[i]), inProcessError(paths[i])) << "the same words as decoding in this process";
    EXPECT_EQ(errorOf(d, paths[1]), "Cannot open \"" + paths[1] + "\": No such file or directory");
}

TEST(DecoderProcess, TakesAnAnswerUpToItsBudgetAndNotOneByteMore)
{
    const std::vector<std::string> paths = {(kVezir / "leono.wma").string(), (kVezir / "elefanto.wma").string()};
    std::size_t whole = dulbet::kWireMagicSize;
    for (const auto &p : paths)
        whole += 1 + 4 + 4 + 8 + dulbet::decodeSoundFile(p).samples.size() * sizeof(std::int16_t);
    {
        DecoderProcess d(kHelper, paths, DecoderProcess::kDeadline, whole);
        EXPECT_EQ(errorOf(d, paths[0]), "(no error)");
        EXPECT_EQ(errorOf(d, paths[1]), "(no error)") << "an answer of exactly its budget";
    }
    int pid = -1;
    {
        DecoderProcess d(kHelper, paths, DecoderProcess::kDeadline, whole - 1);
        pid = d.helperPid();
        EXPECT_EQ(errorOf(d, paths[0]), "(no error)");
        EXPECT_EQ(errorOf(d, paths[1]), "Cannot open \"" + paths[1]
                                            + "\": the sound decoder's answer makes no sense: it is larger than "
                                            + std::to_string(whole - 1) + " bytes");
    }
    EXPECT_TRUE(reaped(pid));
}

// One row per way the helper itself can fail. The first `good` files come
// through; the next one and every later one fail with a message that names
// the file and says `reason`.
struct HelperFault {
    const char *name;
    std::function<std::string(const TempDir &)> helper;
    std::vector<std::string> faults; // per file: "" for a real recording, else a fault to inject
    std::size_t good;
    const char *reason;
    std::chrono::milliseconds deadline = DecoderProcess::kDeadline;
};

void PrintTo(const HelperFault &f, std::ostream *os) { *os << f.name; }

class HelperFailure : public testing::TestWithParam<HelperFault> {};

TEST_P(HelperFailure, NamesTheFileBeingOpenedAndNeverHangs)
{
    const HelperFault &f = GetParam();
    TempDir dir;
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < f.faults.size(); ++i)
        paths.push_back(f.faults[i].empty() ? (kVezir / (std::string(kWords[i]) + ".wma")).string()
                                            : dir.file("f" + std::to_string(i) + ".wma", "DULBET-FAULT:" + f.faults[i]));
    int pid = -1;
    {
        DecoderProcess d(f.helper(dir), paths, f.deadline);
        pid = d.helperPid();
        for (std::size_t i = 0; i < paths.size(); ++i) {
            const std::string e = errorOf(d, paths[i]);
            if (i < f.good) {
                EXPECT_EQ(e, "(no error)") << "file " << i;
            } else {
                EXPECT_EQ(e.rfind("Cannot open \"" + paths[i] + "\": ", 0), 0u) << e;
                EXPECT_NE(e.find(f.reason), std::string::npos) << e;
            }
        }
    }
    if (pid > 0) {
        EXPECT_TRUE(reaped(pid));
    }
}

const std::string kMagic = "printf 'DLBTPCM1'";

INSTANTIATE_TEST_SUITE_P(
    DecoderProcess, HelperFailure,
    testing::Values(
        HelperFault{"helper_missing", [](const TempDir &d) { return (d.path() / "dulbet-decode").string(); },
                    {"", ""}, 0, "cannot be started: No such file or directory"},
        HelperFault{"helper_not_executable",
                    [](const TempDir &d) { return d.file("dulbet-decode", "#!/bin/sh\n", fs::perms::owner_read); },
                    {"", ""}, 0, "cannot be started: Permission denied"},
        HelperFault{"helper_crashes_on_the_second_file", [](const TempDir &) { return kFaulty; },
                    {"", "crash", ""}, 1, "the sound decoder was killed by signal 11 (Segmentation fault)"},
        HelperFault{"helper_hangs", [](const TempDir &) { return kFaulty; },
                    {"hang", ""}, 0, "the sound decoder did not answer within 300 ms", 300ms},
        HelperFault{"helper_writes_garbage", [](const TempDir &) { return kFaulty; },
                    {"", "garbage", ""}, 1, "the sound decoder's answer makes no sense: a record of unknown kind"},
        HelperFault{"helper_writes_too_much", [](const TempDir &) { return kFaulty; },
                    {"", "flood"}, 1, "the sound decoder's answer makes no sense: it answered more than it was asked"},
        HelperFault{"helper_stops_with_a_status",
                    [](const TempDir &d) { return d.script("dulbet-decode", kMagic + "; exit 3"); },
                    {"", ""}, 0, "the sound decoder stopped with status 3"},
        HelperFault{"helper_ends_its_answer_early",
                    [](const TempDir &d) { return d.script("dulbet-decode", kMagic); },
                    {"", ""}, 0, "the sound decoder ended its answer early"},
        HelperFault{"helper_says_something_else",
                    [](const TempDir &d) { return d.script("dulbet-decode", "echo hello, how are you"); },
                    {"", ""}, 0, "makes no sense: its answer does not start as it should"},
        HelperFault{"helper_keeps_its_output_open_and_hangs",
                    [](const TempDir &d) { return d.script("dulbet-decode", kMagic + "; exec sleep 600"); },
                    {"", ""}, 0, "did not answer within 300 ms", 300ms},
        HelperFault{"helper_closes_its_output_and_hangs",
                    [](const TempDir &d) { return d.script("dulbet-decode", "exec sleep 600 >&-"); },
                    {"", ""}, 0, "the sound decoder was killed by signal 9", 300ms}),
    [](const testing::TestParamInfo<HelperFault> &i) { return std::string(i.param.name); });

TEST(DecoderProcess, LeavesNoDescriptorOpenInTheHelperButItsOwn)
{
    TempDir dir;
    const int stray = ::dup(STDERR_FILENO); // inheritable, and still not passed on
    ASSERT_GT(stray, 2);
    const std::string path = dir.file("fds.wma", "DULBET-FAULT:fds");
    DecoderProcess d(kFaulty, {path});
    EXPECT_EQ(errorOf(d, path), "Cannot open \"" + path + "\": 0 1 2 3")
        << "stdin, the answer pipe, stderr and its one file";
    ::close(stray);
}

TEST(DecoderProcess, ClosingWhileTheHelperHangsStopsAndReapsIt)
{
    TempDir dir;
    const std::string path = dir.file("hang.wma", "DULBET-FAULT:hang");
    int pid = -1;
    {
        DecoderProcess d(kFaulty, {path}, std::chrono::minutes(10));
        pid = d.helperPid();
        ASSERT_GT(pid, 0);
    } // would wait ten minutes if closing did not stop the helper
    EXPECT_TRUE(reaped(pid));
}

TEST(DecoderProcess, TheShippedHelperCannotOpenWriteOrConnectWhileDecoding)
{
    TempDir dir;
    fs::remove("/tmp/dulbet-escape");
    const std::string path = dir.file("escape.wma", "DULBET-FAULT:escape");
    DecoderProcess d(kFaulty, {path});
    const std::string denied = std::strerror(EPERM);
    EXPECT_EQ(errorOf(d, path), "Cannot open \"" + path + "\": open=" + denied + " creat=" + denied +
                                    " socket=" + denied + " write=" + denied + " execve=" + denied);
    EXPECT_FALSE(fs::exists("/tmp/dulbet-escape"));
}

// The answer's format on its own: what a reader accepts, and what it refuses.
namespace {

// Bytes written by `write` (to a memory file), as a reader would pull them.
std::string written(const std::function<void(int)> &write)
{
    const int fd = ::memfd_create("wire", MFD_CLOEXEC);
    write(fd);
    std::string bytes(static_cast<std::size_t>(::lseek(fd, 0, SEEK_END)), '\0');
    (void)!::pread(fd, bytes.data(), bytes.size(), 0);
    ::close(fd);
    return bytes;
}

dulbet::WirePull pullFrom(const std::string &bytes, std::size_t &at)
{
    return [&bytes, &at](void *dst, std::size_t n) {
        if (bytes.size() - at < n)
            throw std::out_of_range("end of the answer");
        std::memcpy(dst, bytes.data() + at, n);
        at += n;
    };
}

template <typename T> std::string raw(T v)
{
    return std::string(reinterpret_cast<const char *>(&v), sizeof v);
}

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
    clip.samples = {1, -2, 3, -4, 32767, -32768};
    const std::string bytes = written([&](int fd) {
        ASSERT_TRUE(dulbet::writeWireStart(fd));
        ASSERT_TRUE(dulbet::writeClipRecord(fd, clip));
        ASSERT_TRUE(dulbet::writeRefusalRecord(fd, "Invalid data found when processing input"));
    });
    std::size_t at = 0;
    const auto pull = pullFrom(bytes, at);
    dulbet::readWireStart(pull);
    const auto a = dulbet::readWireRecord(pull);
    ASSERT_TRUE(a.clip);
    EXPECT_EQ(a.clip->sampleRate, 48000);
    EXPECT_EQ(a.clip->channels, 2);
    EXPECT_EQ(a.clip->samples, clip.samples);
    const auto b = dulbet::readWireRecord(pull);
    EXPECT_FALSE(b.clip);
    EXPECT_EQ(b.refusal, "Invalid data found when processing input");
    EXPECT_EQ(at, bytes.size());
}

struct BadRecord {
    const char *name;
    std::string bytes;
    const char *error;
};

void PrintTo(const BadRecord &b, std::ostream *os) { *os << b.name; }

class RefusedRecord : public testing::TestWithParam<BadRecord> {};

TEST_P(RefusedRecord, IsGarbageBeforeAnyMemoryIsTaken)
{
    std::size_t at = 0;
    const std::string &bytes = GetParam().bytes;
    try {
        dulbet::readWireRecord(pullFrom(bytes, at));
        ADD_FAILURE() << "accepted";
    } catch (const dulbet::WireError &e) {
        EXPECT_STREQ(e.what(), GetParam().error);
    }
}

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
                              "a reason with control characters"}),
    [](const testing::TestParamInfo<BadRecord> &i) { return std::string(i.param.name); });

TEST(ClipWire, AClipCutShortStopsAtTheEndOfTheAnswer)
{
    const std::string bytes = clipHeader(8000, 1, 8000 * 600) + std::string(100, '\0');
    std::size_t at = 0;
    EXPECT_THROW(dulbet::readWireRecord(pullFrom(bytes, at)), std::out_of_range);
}
