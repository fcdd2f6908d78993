// The decoder's sandbox: what it refuses once in place, that real decoding
// still works inside it, and that the helper decodes nothing where the kernel
// will not give it its system call filter, and says so.
#include "media/sound/wire/clipwire.h"
#include "media/sound/wire/tests/pull_from.h"
#include "media/sound/helper/decode.h"
#include "media/sound/helper/sandbox.h"

#include "framework/tests/words.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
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

const std::string kLeono = dulbet::testing::recording("leono");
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
        if (n <= 0)
            return all;
        all.append(buf, static_cast<std::size_t>(n));
    }
}

struct Child {
    std::string out;
    std::string err;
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
    const std::string l = line + "\n";
    (void)!::write(STDOUT_FILENO, l.data(), l.size());
}

std::string outcome(long rc)
{
    return rc >= 0 ? "allowed" : std::strerror(errno);
}

} // namespace

TEST(Sandbox, RefusesOpeningWritingSignallingAndTheNetworkButDecodes)
{
    const fs::path scratch = fs::temp_directory_path() / ("dulbet-sandbox-" + std::to_string(::getpid()));
    fs::remove_all(scratch);
    const Child c = inChild([&] {
        const dulbet::OpenedSound sound = dulbet::openSoundFile(kLeono);
        const int writable = ::open("/dev/null", O_WRONLY);
        const dulbet::Confinement conf = dulbet::lockDown({sound.fd}, STDOUT_FILENO);
        say(std::string("filter ") + (conf.syscallFilter ? "on" : "off"));
        say("open " + outcome(::open("/etc/passwd", O_RDONLY)));
        say("openat " + outcome(::openat(AT_FDCWD, "/etc/passwd", O_RDONLY)));
        say("creat " + outcome(::creat(scratch.c_str(), 0600)));
        say("mkdir " + outcome(::mkdir(scratch.c_str(), 0700)));
        say("write " + outcome(::write(writable, "x", 1)));
        say("stderr " + outcome(::write(STDERR_FILENO, "x", 1)));
        say("inet " + outcome(::socket(AF_INET, SOCK_STREAM, 0)));
        say("unix " + outcome(::socket(AF_UNIX, SOCK_STREAM, 0)));
        say("kill " + outcome(::kill(::getppid(), 0)));
        say("execve " + outcome(::execl("/bin/true", "true", static_cast<char *>(nullptr))));
        dulbet::FileSource in(sound);
        say("decoded " + std::to_string(dulbet::decodeSound(in).frames()));
    });
    ASSERT_TRUE(WIFEXITED(c.status)) << c.out;
    if (c.out.rfind("filter off", 0) == 0)
        GTEST_SKIP() << "this kernel has no seccomp";
    const std::string denied = std::strerror(EPERM);
    const std::string frames = std::to_string(dulbet::decodeSoundFile(kLeono).frames());
    EXPECT_EQ(c.out, "filter on\nopen " + denied + "\nopenat " + denied + "\ncreat " + denied + "\nmkdir " + denied +
                         "\nwrite " + denied + "\nstderr " + denied + "\ninet " + denied + "\nunix " + denied +
                         "\nkill " + denied + "\nexecve " + denied + "\ndecoded " + frames + "\n");
    EXPECT_EQ(c.err, "");
    EXPECT_FALSE(fs::exists(scratch));
}

namespace {

// The Landlock ABI this kernel offers, 0 for none.
int kernelLandlockAbi()
{
    const long abi = ::syscall(444 /* landlock_create_ruleset */, nullptr, 0, 1U /* version */);
    return abi > 0 ? static_cast<int>(abi) : 0;
}

// The helper run directly on leono.wma, on a kernel that lacks `missing` of
// its sandbox ("" for nothing), and what its answer's opening said.
struct Lacking {
    const char *missing;
    bool decodes;       // whether a record follows the opening
    bool filter;        // what the opening says of the system call filter
    bool landlock;      // whether it says Landlock is in force (where the kernel has it)
    const char *note;   // found in its note
};

void PrintTo(const Lacking &l, std::ostream *os) { *os << (*l.missing ? l.missing : "nothing"); }

} // namespace

class HelperLacking : public testing::TestWithParam<Lacking> {};

TEST_P(HelperLacking, DecodesOnlyBehindItsFilterAndSaysWhatItHas)
{
    const Lacking &l = GetParam();
    const std::string leono = kLeono;
    const std::string budget = "--budget=" + std::to_string(dulbet::kAnswerBudget);
    const std::string wrapper = DULBET_WITHOUT_SANDBOX;
    const Child c = inChild([&] {
        if (*l.missing)
            ::execl(wrapper.c_str(), wrapper.c_str(), l.missing, kHelper.c_str(), budget.c_str(), leono.c_str(),
                    static_cast<char *>(nullptr));
        else
            ::execl(kHelper.c_str(), kHelper.c_str(), budget.c_str(), leono.c_str(), static_cast<char *>(nullptr));
        ::_exit(98);
    });
    ASSERT_TRUE(WIFEXITED(c.status));
    ASSERT_EQ(WEXITSTATUS(c.status), 0) << c.err;
    EXPECT_EQ(c.err, "") << "nothing on stderr: all it has to say is in its answer";
    std::size_t at = 0;
    const dulbet::WirePull pull = dulbet::testing::pullFrom(c.out, at);
    const auto opening = dulbet::readWireOpening(pull);
    ASSERT_TRUE(opening);
    EXPECT_EQ(opening->syscallFilter, l.filter);
    EXPECT_EQ(opening->landlockAbi, l.landlock ? kernelLandlockAbi() : 0);
    if (l.landlock && kernelLandlockAbi() == 0) {
        EXPECT_NE(opening->note.find("no Landlock"), std::string::npos) << opening->note;
    }
    EXPECT_NE(opening->note.find(l.note), std::string::npos) << opening->note;
    if (!l.decodes) {
        EXPECT_EQ(at, c.out.size()) << "not a byte of the recording is looked at";
        return;
    }
    const auto record = dulbet::readWireRecord(pull, dulbet::kAnswerBudget);
    ASSERT_TRUE(record);
    ASSERT_TRUE(record->clip) << record->refusal;
    EXPECT_EQ(record->clip->frames(), dulbet::decodeSoundFile(leono).frames());
}

INSTANTIATE_TEST_SUITE_P(
    Sandbox, HelperLacking,
    testing::Values(Lacking{"", true, true, true, ""},
                    Lacking{"no-landlock", true, true, false, "no Landlock"},
                    Lacking{"no-filter", false, false, true, "no system call filter (Invalid argument)"},
                    Lacking{"no-new-privs", false, false, false, "no_new_privs: Invalid argument"}),
    [](const testing::TestParamInfo<Lacking> &i) {
        std::string n = *i.param.missing ? i.param.missing : "nothing_missing";
        for (char &ch : n)
            if (ch == '-')
                ch = '_';
        return n;
    });
