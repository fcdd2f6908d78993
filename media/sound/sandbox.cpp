#include "media/sound/sandbox.h"

#include <seccomp.h>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace dulbet {
namespace {

// Landlock's interface, spelled out here: the system headers of older
// distributions lack the newer parts, and the values are fixed kernel ABI.
constexpr long kSysCreateRuleset = 444;
constexpr long kSysRestrictSelf = 446;
constexpr std::uint32_t kRulesetVersion = 1U << 0;

struct RulesetAttr {
    std::uint64_t handledAccessFs;
    std::uint64_t handledAccessNet; // from version 4
    std::uint64_t scoped;           // from version 6
};

std::uint64_t fsRights(long abi)
{
    std::uint64_t rights = (1ULL << 13) - 1; // execute, read, write, make and remove anything
    if (abi >= 2)
        rights |= 1ULL << 13; // link or rename across folders
    if (abi >= 3)
        rights |= 1ULL << 14; // truncate
    if (abi >= 5)
        rights |= 1ULL << 15; // ioctl on devices
    return rights;
}

// A Landlock domain that allows no file access at all (there are no rules),
// no TCP bind or connect and no signals or abstract sockets outside itself.
bool landlockEverything(std::string &why)
{
    const long abi = ::syscall(kSysCreateRuleset, nullptr, 0, kRulesetVersion);
    if (abi < 0) {
        why = errno == ENOSYS || errno == EOPNOTSUPP ? "no Landlock" : std::string("Landlock: ") + std::strerror(errno);
        return false;
    }
    RulesetAttr attr{fsRights(abi), 0, 0};
    std::size_t size = sizeof attr.handledAccessFs;
    if (abi >= 4) {
        attr.handledAccessNet = (1ULL << 0) | (1ULL << 1); // bind, connect
        size = offsetof(RulesetAttr, scoped);
    }
    if (abi >= 6) {
        attr.scoped = (1ULL << 0) | (1ULL << 1); // abstract UNIX sockets, signals
        size = sizeof attr;
    }
    const long ruleset = ::syscall(kSysCreateRuleset, &attr, size, 0);
    if (ruleset < 0) {
        why = std::string("Landlock: ") + std::strerror(errno);
        return false;
    }
    const long rc = ::syscall(kSysRestrictSelf, ruleset, 0);
    const int err = errno;
    ::close(static_cast<int>(ruleset));
    if (rc != 0) {
        why = std::string("Landlock: ") + std::strerror(err);
        return false;
    }
    return true;
}

// The system calls that decoding from open files and writing the answer
// need; everything else fails with EPERM.
bool filterSyscalls(int outputFd, std::string &why)
{
    scmp_filter_ctx ctx = seccomp_init(SCMP_ACT_ERRNO(EPERM));
    if (!ctx) {
        why = "no seccomp";
        return false;
    }
    const int self = static_cast<int>(::getpid());
    // The kernel's own reason when it refuses the filter.
    int rc = seccomp_attr_set(ctx, SCMP_FLTATR_API_SYSRAWRC, 1);
    auto allow = [&](int nr) {
        if (rc == 0)
            rc = seccomp_rule_add(ctx, SCMP_ACT_ALLOW, nr, 0);
    };
    for (const int nr : {SCMP_SYS(read), SCMP_SYS(readv), SCMP_SYS(pread64), SCMP_SYS(lseek), SCMP_SYS(fstat),
                         SCMP_SYS(close), SCMP_SYS(mmap), SCMP_SYS(munmap), SCMP_SYS(mremap), SCMP_SYS(mprotect),
                         SCMP_SYS(brk), SCMP_SYS(madvise), SCMP_SYS(futex), SCMP_SYS(clock_gettime),
                         SCMP_SYS(gettimeofday), SCMP_SYS(getpid), SCMP_SYS(gettid), SCMP_SYS(sched_yield),
                         SCMP_SYS(sched_getaffinity), SCMP_SYS(getrandom), SCMP_SYS(rt_sigprocmask),
                         SCMP_SYS(rt_sigreturn), SCMP_SYS(exit), SCMP_SYS(exit_group)})
        allow(nr);
    // Output to the answer pipe only.
    if (rc == 0)
        rc = seccomp_rule_add(ctx, SCMP_ACT_ALLOW, SCMP_SYS(write), 1, SCMP_A0(SCMP_CMP_EQ, static_cast<scmp_datum_t>(outputFd)));
    if (rc == 0)
        rc = seccomp_rule_add(ctx, SCMP_ACT_ALLOW, SCMP_SYS(writev), 1, SCMP_A0(SCMP_CMP_EQ, static_cast<scmp_datum_t>(outputFd)));
    // fstat() of an open file, as the C library spells it; no look-up by name.
    if (rc == 0)
        rc = seccomp_rule_add(ctx, SCMP_ACT_ALLOW, SCMP_SYS(newfstatat), 1,
                              SCMP_A3(SCMP_CMP_MASKED_EQ, AT_EMPTY_PATH, AT_EMPTY_PATH));
    // A crash may still end the process with its own signal (abort()).
    if (rc == 0)
        rc = seccomp_rule_add(ctx, SCMP_ACT_ALLOW, SCMP_SYS(tgkill), 1, SCMP_A0(SCMP_CMP_EQ, static_cast<scmp_datum_t>(self)));
    if (rc == 0)
        rc = seccomp_load(ctx);
    seccomp_release(ctx);
    if (rc != 0) {
        why = std::string("no seccomp (") + std::strerror(-rc) + ")";
        return false;
    }
    return true;
}

} // namespace

Confinement lockDown(int outputFd, std::FILE *notes)
{
    Confinement c;
    // Needed by both layers, and keeps any later program from gaining rights.
    ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0);
    std::string why;
    c.landlock = landlockEverything(why);
    if (!c.landlock && notes) // said now: once the filter is in, only the output can be written
        std::fprintf(notes, "dulbet-decode: %s in this kernel\n", why.c_str());
    why.clear();
#if defined(__SANITIZE_ADDRESS__)
    // A sanitized build's runtime makes system calls of its own that the
    // allow-list refuses (its signal stack, pipes to probe memory, its
    // reports), so there the helper is shut in by Landlock alone.
    (void)outputFd;
    return c;
#endif
    c.syscallFilter = filterSyscalls(outputFd, why);
    if (!c.syscallFilter && notes)
        std::fprintf(notes, "dulbet-decode: %s in this kernel; the decoder runs without a system call filter\n",
                     why.c_str());
    if (notes)
        std::fflush(notes);
    return c;
}

} // namespace dulbet
