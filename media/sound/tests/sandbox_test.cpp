// The decoder's sandbox: what it refuses once in place, that real decoding
// still works inside it, and how the helper carries on where the kernel has
// no sandbox to offer.
#include "media/sound/clipwire.h"
#include "media/sound/decode.h"
#include "media/sound/sandbox.h"

#include <gtest/gtest.h>

#include <seccomp.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Both paths come from macros that the build must define. The directory has to hold leono.wma, and
// the helper is started with execl, which searches no PATH, so its macro must be a usable path to
// the program.
const fs::path kVezir = DULBET_VEZIR_DIR;
const std::string kHelper = DULBET_DECODER;

// Everything readable from `fd` until its end.
std::string drain(int fd)
{
    std::string all;
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        // Zero means end of file, which a pipe gives only when all copies of its write end are
        // closed. Any other error also ends the reading, and what has arrived so far is returned.
        if (n <= 0)
            return all;
        all.append(buf, static_cast<std::size_t>(n));
    }
}

struct Child {
    std::string out;
    std::string err;
    // The raw value from waitpid, to be read through WIFEXITED and WEXITSTATUS.
    int status = -1;
};

// Runs `body` in a child process whose stdout and stderr are pipes read here.
Child inChild(const std::function<void()> &body)
{
    int out[2], err[2];
    if (::pipe(out) != 0 || ::pipe(err) != 0)
        throw std::runtime_error("pipe");
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(err[1], STDERR_FILENO);
        for (const int fd : {out[0], out[1], err[0], err[1]})
            ::close(fd);
        // A body that returns leaves through _exit, so the exit handlers and buffered output
        // inherited from the test runner do not run a second time.
        body();
        ::_exit(0);
    }
    ::close(out[1]);
    ::close(err[1]);
    Child c;
    c.out = drain(out[0]); // the child writes little to stderr, so reading one after the other cannot block it
    c.err = drain(err[0]);
    ::close(out[0]);
    ::close(err[0]);
    ::waitpid(pid, &c.status, 0);
    return c;
}

void say(const std::string &line)
{
    // Written straight to the descriptor, because stdio buffers would be lost at _exit.
    const std::string l = line + "\n";
    (void)!::write(STDOUT_FILENO, l.data(), l.size());
}

std::string outcome(long rc)
{
    // Zero, byte counts and new descriptors all count as allowed. errno belongs to the call made
    // in the argument, so nothing else may run between that call and this one.
    return rc >= 0 ? "allowed" : std::strerror(errno);
}

} // namespace

// The child tries one call per line of output, and the parent compares the whole transcript with
// one string, so the calls and the expected text must keep the same order.
TEST(Sandbox, RefusesOpeningWritingSignallingAndTheNetworkButDecodes)
{
    // The process id keeps parallel runs apart, and the removal makes the existence check at the
    // end speak for this run alone.
    const fs::path scratch = fs::temp_directory_path() / ("dulbet-sandbox-" + std::to_string(::getpid()));
    fs::remove_all(scratch);
    const Child c = inChild([&] {
        // Both descriptors are opened before lockDown, since opening is refused afterwards. The
        // one on /dev/null shows that even a descriptor already open for writing is refused.
        const int sound = dulbet::openSoundFile((kVezir / "leono.wma").string());
        const int writable = ::open("/dev/null", O_WRONLY);
        const dulbet::Confinement conf = dulbet::lockDown(STDOUT_FILENO, nullptr);
        say(std::string("filter ") + (conf.syscallFilter ? "on" : "off"));
        say("open " + outcome(::open("/etc/passwd", O_RDONLY)));
        say("openat " + outcome(::openat(AT_FDCWD, "/etc/passwd", O_RDONLY)));
        say("creat " + outcome(::creat(scratch.c_str(), 0600)));
        say("mkdir " + outcome(::mkdir(scratch.c_str(), 0700)));
        say("write " + outcome(::write(writable, "x", 1)));
        say("stderr " + outcome(::write(STDERR_FILENO, "x", 1)));
        say("inet " + outcome(::socket(AF_INET, SOCK_STREAM, 0)));
        say("unix " + outcome(::socket(AF_UNIX, SOCK_STREAM, 0)));
        // Signal 0 delivers nothing and only checks permission, so the test runner is unharmed if
        // the call gets through.
        say("kill " + outcome(::kill(::getppid(), 0)));
        // If this were allowed, the child would turn into another program and the remaining lines
        // would be absent, which fails the comparison.
        say("execve " + outcome(::execl("/bin/true", "true", static_cast<char *>(nullptr))));
        dulbet::FileSource in(sound);
        say("decoded " + std::to_string(dulbet::decodeSound(in).frames()));
    });
    ASSERT_TRUE(WIFEXITED(c.status)) << c.out;
    // Without the filter the results depend on the kernel, so there is nothing fixed to compare.
    if (c.out.rfind("filter off", 0) == 0)
        GTEST_SKIP() << "this kernel has no seccomp";
    const std::string denied = std::strerror(EPERM);
    // Decoded in the test process, which is not locked down, to get the frame count that the
    // confined decoder must match.
    const std::string frames = std::to_string(dulbet::decodeSoundFile((kVezir / "leono.wma").string()).frames());
    EXPECT_EQ(c.out, "filter on\nopen " + denied + "\nopenat " + denied + "\ncreat " + denied + "\nmkdir " + denied +
                         "\nwrite " + denied + "\nstderr " + denied + "\ninet " + denied + "\nunix " + denied +
                         "\nkill " + denied + "\nexecve " + denied + "\ndecoded " + frames + "\n");
    EXPECT_EQ(c.err, "");
    EXPECT_FALSE(fs::exists(scratch));
}

TEST(Sandbox, WhereTheKernelHasNoneTheHelperSaysSoOnceAndStillDecodes)
{
    const std::string leono = (kVezir / "leono.wma").string();
    const Child c = inChild([&] {
        // A kernel without seccomp filters and without Landlock, as the
        // helper sees it.
        ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0);
        // Allows everything except the calls named below. A loaded filter survives execl, so the
        // helper starts under it.
        scmp_filter_ctx ctx = seccomp_init(SCMP_ACT_ALLOW);
        seccomp_rule_add(ctx, SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(seccomp), 0);
        // Matches prctl only when its first argument is PR_SET_SECCOMP, leaving its other uses
        // alone. The text for EINVAL is what the expected warning shows in brackets.
        seccomp_rule_add(ctx, SCMP_ACT_ERRNO(EINVAL), SCMP_SYS(prctl), 1, SCMP_A0(SCMP_CMP_EQ, PR_SET_SECCOMP));
        seccomp_rule_add(ctx, SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(landlock_create_ruleset), 0);
        if (seccomp_load(ctx) != 0)
            ::_exit(99);
        ::execl(kHelper.c_str(), kHelper.c_str(), leono.c_str(), static_cast<char *>(nullptr));
        ::_exit(98);
    });
    ASSERT_TRUE(WIFEXITED(c.status));
    // Status 99 means the filter did not load and 98 that the helper could not be started.
    ASSERT_EQ(WEXITSTATUS(c.status), 0) << c.err;
    EXPECT_EQ(c.err, "dulbet-decode: no Landlock in this kernel\n"
                     "dulbet-decode: no seccomp (Invalid argument) in this kernel; the decoder runs without a system "
                     "call filter\n");
    // Position in the captured output, kept between pulls so that the record is read from where
    // the opening ended.
    std::size_t at = 0;
    const dulbet::WirePull pull = [&](void *dst, std::size_t n) {
        ASSERT_LE(n, c.out.size() - at);
        std::memcpy(dst, c.out.data() + at, n);
        at += n;
    };
    dulbet::readWireStart(pull);
    const auto record = dulbet::readWireRecord(pull);
    ASSERT_TRUE(record.clip) << record.refusal;
    EXPECT_EQ(record.clip->frames(), dulbet::decodeSoundFile(leono).frames());
}
