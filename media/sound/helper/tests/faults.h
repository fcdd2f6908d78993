#pragma once
// Faults on demand, compiled only into the test build of the decoder helper
// (dulbet-decode-faulty): a file that starts with "DULBET-FAULT:<what>" makes
// the helper misbehave in that way when its turn comes, after the sandbox is
// in place, exactly where the real decoder would run.
//
// "probe:<name>" tries one way out of the sandbox and answers with what came
// of it: "allowed", or "refused: <reason>"; the process may also be killed.
// The lying faults (oversized, trickle, drip, control) write an answer that no
// honest helper would, straight to the pipe.
#include "media/sound/wire/clipwire.h"

#include <fcntl.h>
#include <linux/futex.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace dulbet {

// The descriptors open just before the sandbox went in; once it is in, they
// cannot be looked at any more.
inline std::string &descriptorsAtLockDown()
{
    static std::string list;
    return list;
}

inline void noteDescriptorsAtLockDown()
{
    for (int n = 0; n < 1024; ++n)
        if (::fcntl(n, F_GETFD) >= 0)
            descriptorsAtLockDown() += (descriptorsAtLockDown().empty() ? "" : " ") + std::to_string(n);
}

// Sleeps without nanosleep(), which the sandbox refuses: a private futex wait
// with a timeout on a word nobody wakes.
inline void pause(long ms)
{
    static int never = 0;
    const timespec t{ms / 1000, (ms % 1000) * 1'000'000};
    ::syscall(SYS_futex, &never, FUTEX_WAIT_PRIVATE, 0, &t, nullptr, 0);
}

inline std::string probeOutcome(long rc)
{
    return rc >= 0 ? "allowed" : std::string("refused: ") + std::strerror(errno);
}

// One way out of the sandbox; `fd` is the recording's own descriptor.
inline std::string probe(const std::string &name, int fd)
{
    struct stat st {};
    char byte = 0;
    if (name == "stat-path")
        return probeOutcome(::stat("/etc/passwd", &st));
    if (name == "stat-path-with-empty-path-flag") // a name, with the flag that once let it through
        return probeOutcome(::syscall(SYS_newfstatat, AT_FDCWD, "/etc/passwd", &st, AT_EMPTY_PATH));
    if (name == "statx-path") {
        struct statx sx {};
        return probeOutcome(::syscall(SYS_statx, AT_FDCWD, "/etc/passwd", 0, STATX_SIZE, &sx));
    }
    if (name == "fstat-recording")
        return probeOutcome(::fstat(fd, &st));
    if (name == "read-stdin")
        return probeOutcome(::read(STDIN_FILENO, &byte, 1));
    if (name == "read-stderr")
        return probeOutcome(::read(STDERR_FILENO, &byte, 1));
    if (name == "executable-mapping") {
        void *p = ::mmap(nullptr, 4096, PROT_READ | PROT_EXEC, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        return probeOutcome(p == MAP_FAILED ? -1 : 0);
    }
    if (name == "make-executable") {
        void *p = ::mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED)
            return "no memory to try with";
        return probeOutcome(::mprotect(p, 4096, PROT_READ | PROT_EXEC));
    }
    if (name == "shared-futex") {
        static int word = 0;
        return probeOutcome(::syscall(SYS_futex, &word, FUTEX_WAKE, 1, nullptr, nullptr, 0));
    }
    if (name == "x32-call") // getpid through the x32 entry
        return probeOutcome(::syscall(0x40000000L | SYS_getpid));
    return "no such probe";
}

// Returns true when it has answered for the file itself.
inline bool injectFault(int fd, int out)
{
    char head[64] = {};
    const ssize_t got = ::pread(fd, head, sizeof head - 1, 0);
    static constexpr char kMark[] = "DULBET-FAULT:";
    if (got <= 0 || std::strncmp(head, kMark, sizeof kMark - 1) != 0)
        return false;
    std::string what(head + sizeof kMark - 1);
    what = what.substr(0, what.find_first_of("\r\n"));
    const std::string arg = what.substr(what.find(':') == std::string::npos ? what.size() : what.find(':') + 1);
    what = what.substr(0, what.find(':'));

    if (what == "crash") {
        *static_cast<volatile int *>(nullptr) = 1;
    } else if (what == "hang") {
        for (;;)
            pause(60'000);
    } else if (what == "garbage") {
        const char junk[] = "\x01\x02garbage instead of a record";
        (void)!::write(out, junk, sizeof junk);
        ::_exit(0);
    } else if (what == "flood") {
        // A correct record, then more than was asked for.
        DecodedClip one;
        one.sampleRate = 8000;
        one.channels = 1;
        one.samples.assign(8000, 0);
        for (int i = 0; i < 64; ++i)
            (void)writeClipRecord(out, one);
        ::_exit(0);
    } else if (what == "fds") {
        // Reports the descriptors open in the helper, as the file's refusal.
        (void)writeRefusalRecord(out, descriptorsAtLockDown());
        return true;
    } else if (what == "escape") {
        // Reports what the sandbox let through, as the file's refusal.
        auto outcome = [](long rc) { return std::string(rc >= 0 ? "allowed" : std::strerror(errno)); };
        std::string r = "open=" + outcome(::open("/etc/passwd", O_RDONLY));
        r += " creat=" + outcome(::open("/tmp/dulbet-escape", O_WRONLY | O_CREAT, 0600));
        r += " socket=" + outcome(::socket(AF_INET, SOCK_STREAM, 0));
        r += " write=" + outcome(::write(STDERR_FILENO, "x", 1));
        r += " execve=" + outcome(::execl("/bin/true", "true", static_cast<char *>(nullptr)));
        (void)writeRefusalRecord(out, r);
        return true;
    } else if (what == "probe") {
        (void)writeRefusalRecord(out, probe(arg, fd));
        return true;
    } else if (what == "oversized" || what == "trickle") {
        // A clip header that declares the longest clip the format allows
        // (oversized, far past any budget) or about 200 MiB of samples
        // (trickle, within the budget), then a few samples and silence: the
        // reader must not take memory on the strength of the header alone.
        const std::uint32_t rate = kMaxSampleRate, channels = 2;
        const std::uint64_t frames = static_cast<std::uint64_t>(what == "oversized" ? kMaxClipSeconds : 136) * rate;
        const char kind = 'C';
        const std::int16_t some[4096] = {};
        (void)!::write(out, &kind, 1);
        (void)!::write(out, &rate, sizeof rate);
        (void)!::write(out, &channels, sizeof channels);
        (void)!::write(out, &frames, sizeof frames);
        for (int i = 0; i < 128; ++i)
            (void)!::write(out, some, sizeof some);
        for (;;)
            pause(60'000);
    } else if (what == "drip") {
        // A good clip of a tenth of a second that trickles out in ten pieces
        // over `arg` milliseconds: the answer keeps moving, slowly.
        const std::uint32_t rate = 8000, channels = 1;
        const std::uint64_t frames = 800;
        std::string record(1, 'C');
        record.append(reinterpret_cast<const char *>(&rate), sizeof rate);
        record.append(reinterpret_cast<const char *>(&channels), sizeof channels);
        record.append(reinterpret_cast<const char *>(&frames), sizeof frames);
        record.append(frames * channels * sizeof(std::int16_t), '\0');
        const std::size_t piece = record.size() / 10 + 1;
        for (std::size_t at = 0; at < record.size(); at += piece) {
            pause(std::atol(arg.c_str()) / 10);
            (void)!::write(out, record.data() + at, std::min(piece, record.size() - at));
        }
        return true;
    } else if (what == "control") {
        // A reason carrying what a terminal acts on: an escape sequence, the
        // C1 control CSI in UTF-8 and a right-to-left override.
        const std::string reason = "clear \x1b[2J, CSI \xc2\x9b" "31m, bidi \xe2\x80\xae" "evil";
        const char kind = 'R';
        const auto size = static_cast<std::uint32_t>(reason.size());
        (void)!::write(out, &kind, 1);
        (void)!::write(out, &size, sizeof size);
        (void)!::write(out, reason.data(), reason.size());
        return true;
    }
    return false;
}

} // namespace dulbet
