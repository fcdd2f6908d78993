#pragma once
// Faults on demand, compiled only into the test build of the decoder helper
// (dulbet-decode-faulty): a file that starts with "DULBET-FAULT:<what>" makes
// the helper misbehave in that way when its turn comes, after the sandbox is
// in place, exactly where the real decoder would run.
#include "media/sound/clipwire.h"

#include <fcntl.h>
#include <linux/futex.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace dulbet {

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

    if (what == "crash") {
        *static_cast<volatile int *>(nullptr) = 1;
    } else if (what == "hang") {
        static int never = 0;
        for (;;)
            ::syscall(SYS_futex, &never, FUTEX_WAIT_PRIVATE, 0, nullptr, nullptr, 0);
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
        std::string r;
        for (int n = 0; n < 1024; ++n) {
            struct stat st {};
            if (::fstat(n, &st) == 0)
                r += (r.empty() ? "" : " ") + std::to_string(n);
        }
        (void)writeRefusalRecord(out, r);
        return true;
    } else if (what == "escape") {
        // Reports what the sandbox let through, as the file's refusal.
        auto outcome = [](const char *name, long rc) {
            return std::string(name) + "=" + (rc >= 0 ? "allowed" : std::strerror(errno));
        };
        std::string r = outcome("open", ::open("/etc/passwd", O_RDONLY));
        r += " " + outcome("creat", ::open("/tmp/dulbet-escape", O_WRONLY | O_CREAT, 0600));
        r += " " + outcome("socket", ::socket(AF_INET, SOCK_STREAM, 0));
        r += " " + outcome("write", ::write(STDERR_FILENO, "x", 1));
        r += " " + outcome("execve", ::execl("/bin/true", "true", static_cast<char *>(nullptr)));
        (void)writeRefusalRecord(out, r);
        return true;
    }
    return false;
}

} // namespace dulbet
