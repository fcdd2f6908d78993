// The decoder helper as the lesson uses it: the clips it hands over, the
// refusals it passes on, and every way the helper itself can fail, none of
// which may hang or crash the lesson.
#include "media/sound/wire/clipwire.h"
#include "media/sound/wire/tests/pull_from.h"
#include "media/sound/helper/decode.h"
#include "media/sound/decoderprocess.h"

#include "framework/core/sound.h"
#include "framework/tests/peak_memory.h"
#include "framework/tests/temp_dir.h"
#include "framework/tests/words.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using dulbet::testing::TempDir;
using dulbet::DecoderProcess;
using dulbet::testing::kWords;
using dulbet::testing::recording;
using namespace std::chrono_literals;

namespace {

const std::string kHelper = DULBET_DECODER;
const std::string kFaulty = DULBET_DECODER_FAULTY;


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

// The descriptors open in this process, with what each refers to.
std::vector<std::string> openDescriptors()
{
    std::vector<std::string> fds;
    for (const auto &e : fs::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        fds.push_back(e.path().filename().string() + " -> " + fs::read_symlink(e.path(), ec).string());
    }
    std::sort(fds.begin(), fds.end());
    return fds;
}

// The size of the opening the real helper writes on this kernel.
std::size_t helperOpeningSize()
{
    const std::string cmd = kHelper + " --budget=4096 /nonexistent/dulbet.wma";
    std::FILE *p = ::popen(cmd.c_str(), "r");
    std::string out;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;)
        out.append(buf, n);
    ::pclose(p);
    std::size_t at = 0;
    const bool whole = dulbet::readWireOpening(dulbet::testing::pullFrom(out, at)).has_value();
    EXPECT_TRUE(whole) << "the helper's opening";
    return at;
}

} // namespace

TEST(DecoderProcess, HandsOverTheSameClipsAsDecodingInProcessAndIsReaped)
{
    const std::vector<std::string> paths = dulbet::testing::allRecordings();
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
    TempDir dir("dulbet-helper");
    fs::create_directory(dir.path() / "folder.wma");
    const std::vector<std::string> paths = {
        recording("leono"),
        (dir.path() / "missing.wma").string(),
        (dir.path() / "folder.wma").string(),
        dir.file("empty.wma", ""),
        dir.file("text.wma", "this is no sound file at all, just a line of text\n"),
        recording("testudo"),
    };
    DecoderProcess d(kHelper, paths);
    EXPECT_EQ(errorOf(d, paths[5]), "(no error)") << "a later good file is still answered";
    EXPECT_EQ(errorOf(d, paths[0]), "(no error)");
    for (std::size_t i = 1; i < 5; ++i)
        EXPECT_EQ(errorOf(d, paths[i]), inProcessError(paths[i])) << "the same words as decoding in this process";
    EXPECT_EQ(errorOf(d, paths[1]), "Cannot open \"" + paths[1] + "\": No such file or directory");
}

TEST(DecoderProcess, AFileItWasNotStartedOnIsAFailureNamingIt)
{
    const std::string leono = recording("leono");
    const std::string muso = recording("muso");
    DecoderProcess d(kHelper, {leono});
    EXPECT_EQ(errorOf(d, muso), "Cannot open \"" + muso + "\": it is not among the files the sound decoder was given");
    EXPECT_EQ(errorOf(d, leono), "(no error)");
}

// The helper is told the budget and keeps to it: a recording that would not
// fit is refused by the helper, before it is decoded in full.
TEST(DecoderProcess, TakesAnAnswerUpToItsBudgetAndNotOneByteMore)
{
    const std::vector<std::string> paths = {recording("leono"), recording("elefanto")};
    std::size_t whole = helperOpeningSize();
    std::size_t lastSamples = 0;
    for (const auto &p : paths) {
        lastSamples = dulbet::decodeSoundFile(p).samples.size() * sizeof(std::int16_t);
        whole += dulbet::kClipRecordHead + lastSamples;
    }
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
        EXPECT_EQ(errorOf(d, paths[1]), "Cannot open \"" + paths[1] + "\": the sound is too long: decoded, it would take "
                                            + std::to_string(lastSamples) + " bytes, more than the "
                                            + std::to_string(lastSamples - 1) + " bytes left for it");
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
    TempDir dir("dulbet-helper");
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < f.faults.size(); ++i)
        paths.push_back(f.faults[i].empty() ? recording(kWords[i])
                                            : dir.file("f" + std::to_string(i) + ".wma", "DULBET-FAULT:" + f.faults[i]));
    const std::string helper = f.helper(dir);
    const std::vector<std::string> fdsBefore = openDescriptors();
    int pid = -1;
    const double rise = dulbet::testing::peakRiseMiB([&] {
        DecoderProcess d(helper, paths, f.deadline);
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
    });
    if (pid > 0) {
        EXPECT_TRUE(reaped(pid));
    }
    EXPECT_EQ(openDescriptors(), fdsBefore) << "no descriptor is left open on any way out";
    // Every answer here is small or a lie about its size: none may cost the
    // lesson memory in proportion to what the helper claims.
    std::printf("[ peak     ] %s: the lesson's resident memory rose by %.1f MiB at most\n", f.name, rise);
    EXPECT_LT(rise, 32.0);
}

// Runs the real helper as on a kernel that lacks `missing` of the sandbox.
std::function<std::string(const TempDir &)> without(const char *missing)
{
    return [missing](const TempDir &d) {
        return d.script("dulbet-decode", std::string("exec '") + DULBET_WITHOUT_SANDBOX + "' " + missing + " '" + kHelper
                                             + "' \"$@\"");
    };
}

// The opening of a helper that is shut in: the filter in force, no Landlock, no note.
const std::string kMagic = "printf 'DLBTPCM2\\001\\000\\000\\000\\000\\000'";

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
                    {"", ""}, 0, "the sound decoder was killed by signal 9", 300ms},
        // Where the kernel will not give the helper its filter, nothing is decoded.
        HelperFault{"helper_without_its_filter", without("no-filter"), {"", ""}, 0,
                    "the sound decoder cannot shut itself in (no system call filter (Invalid argument)), so it "
                    "decodes nothing"},
        HelperFault{"helper_without_no_new_privs", without("no-new-privs"), {"", ""}, 0,
                    "the sound decoder cannot shut itself in (no_new_privs: Invalid argument"},
        // Helpers that lie to the lesson.
        HelperFault{"helper_declares_an_oversized_clip", [](const TempDir &) { return kFaulty; },
                    {"", "oversized", ""}, 1,
                    "makes no sense: a clip of 921600000 bytes, more than the "},
        HelperFault{"helper_declares_more_than_it_sends", [](const TempDir &) { return kFaulty; },
                    {"trickle", ""}, 0, "did not answer within 2 seconds", 2000ms},
        HelperFault{"helper_drips_each_answer_just_in_time", [](const TempDir &) { return kFaulty; },
                    {"drip:1800", "drip:1800", "drip:1800"}, 1, "did not answer within 3 seconds", 3000ms},
        HelperFault{"helper_sends_control_text", [](const TempDir &) { return kFaulty; },
                    {"", "control", ""}, 1,
                    "makes no sense: text with characters other than printable ASCII"}),
    [](const testing::TestParamInfo<HelperFault> &i) { return std::string(i.param.name); });

TEST(DecoderProcess, LeavesNoDescriptorOpenInTheHelperButItsOwn)
{
    TempDir dir("dulbet-helper");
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
    TempDir dir("dulbet-helper");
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
    TempDir dir("dulbet-helper");
    fs::remove("/tmp/dulbet-escape");
    const std::string path = dir.file("escape.wma", "DULBET-FAULT:escape");
    DecoderProcess d(kFaulty, {path});
    const std::string denied = std::strerror(EPERM);
    EXPECT_EQ(errorOf(d, path), "Cannot open \"" + path + "\": open=" + denied + " creat=" + denied +
                                    " socket=" + denied + " write=" + denied + " execve=" + denied);
    EXPECT_FALSE(fs::exists("/tmp/dulbet-escape"));
}

// Ways out of the shipped sandbox, each tried inside the helper where the
// decoder would run: each is refused, or ends the helper.
struct Escape {
    const char *probe;
    const char *outcome; // the helper's answer, or how it ended
};

void PrintTo(const Escape &e, std::ostream *os) { *os << e.probe; }

class EscapeProbe : public testing::TestWithParam<Escape> {};

TEST_P(EscapeProbe, IsRefusedOrKilled)
{
    TempDir dir("dulbet-helper");
    const std::string path = dir.file("probe.wma", std::string("DULBET-FAULT:probe:") + GetParam().probe);
    DecoderProcess d(kFaulty, {path});
    EXPECT_EQ(errorOf(d, path), "Cannot open \"" + path + "\": " + GetParam().outcome);
}

const std::string kRefused = std::string("refused: ") + std::strerror(EPERM);
const std::string kKilled = "the sound decoder was killed by signal " + std::to_string(SIGSYS) + " (Bad system call)";

INSTANTIATE_TEST_SUITE_P(
    DecoderProcess, EscapeProbe,
    testing::Values(Escape{"stat-path", kRefused.c_str()},
                    Escape{"stat-path-with-empty-path-flag", kRefused.c_str()},
                    Escape{"statx-path", kRefused.c_str()},
                    Escape{"fstat-recording", kRefused.c_str()},
                    Escape{"read-stdin", kRefused.c_str()},
                    Escape{"read-stderr", kRefused.c_str()},
                    Escape{"executable-mapping", kRefused.c_str()},
                    Escape{"make-executable", kRefused.c_str()},
                    Escape{"shared-futex", kRefused.c_str()},
                    Escape{"x32-call", kKilled.c_str()}),
    [](const testing::TestParamInfo<Escape> &i) {
        std::string n = i.param.probe;
        std::replace(n.begin(), n.end(), '-', '_');
        return n;
    });

// Every way out of starting the helper, down to the second pipe that cannot
// be made: descriptors run out one step later each time, and none stays open.
TEST(DecoderProcess, LeavesNoDescriptorOpenWhenDescriptorsRunOut)
{
    const std::string leono = recording("leono");
    const std::vector<std::string> fdsBefore = openDescriptors();
    // The lowest free descriptors are filled first, so that the limit below
    // is what decides where the next one fails.
    std::vector<int> fillers;
    for (int fd = 0; fd < 64 && (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
        fillers.push_back(fd);
    const int top = fillers.back();
    rlimit saved{};
    ::getrlimit(RLIMIT_NOFILE, &saved);
    std::vector<std::string> outcomes;
    for (int extra = 0; extra < 8; ++extra) {
        const rlimit tight{static_cast<rlim_t>(top + 1 + extra), saved.rlim_max};
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
        {
            DecoderProcess d(kHelper, {leono});
            outcomes.push_back(errorOf(d, leono));
        }
        ::setrlimit(RLIMIT_NOFILE, &saved);
    }
    for (const int fd : fillers)
        ::close(fd);
    EXPECT_EQ(openDescriptors(), fdsBefore);
    EXPECT_NE(outcomes.front().find("cannot be started: Too many open files"), std::string::npos) << outcomes.front();
    EXPECT_EQ(outcomes.back(), "(no error)") << "with room enough, the helper runs";
}

// A lesson started with SIGCHLD ignored (the program resets it; this is the
// library on its own): the kernel reaps the helper itself, and an exit status
// that cannot be read is a failure, never taken for success.
TEST(DecoderProcess, AnExitStatusThatIsLostIsAFailure)
{
    const std::string leono = recording("leono");
    struct sigaction ignore {}, saved{};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGCHLD, &ignore, &saved);
    std::string e;
    {
        DecoderProcess d(kHelper, {leono});
        e = errorOf(d, leono);
    }
    ::sigaction(SIGCHLD, &saved, nullptr);
    EXPECT_EQ(e, "Cannot open \"" + leono + "\": the sound decoder ended, and its exit status was lost");
}
