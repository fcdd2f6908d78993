#include "media/sound/helper/sandbox.h"

#include <seccomp.h>

#include <fcntl.h>
#include <linux/futex.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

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
// Returns the ABI version now in force, or 0 with the reason.
long landlockEverything(std::string &why)
{
    const long abi = ::syscall(kSysCreateRuleset, nullptr, 0, kRulesetVersion);
    if (abi < 0) {
        why = errno == ENOSYS || errno == EOPNOTSUPP ? "no Landlock" : std::string("Landlock: ") + std::strerror(errno);
        return 0;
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
        return 0;
    }
    const long rc = ::syscall(kSysRestrictSelf, ruleset, 0);
    const int err = errno;
    ::close(static_cast<int>(ruleset));
    if (rc != 0) {
        why = std::string("Landlock: ") + std::strerror(err);
        return 0;
    }
    return abi;
}

// The system calls that decoding from open files and writing the answer
// need, each held to what it is needed for; everything else fails with EPERM,
// and a call through another architecture's or the x32 entry ends the process.
[[maybe_unused]] bool filterSyscalls(const std::vector<int> &readable, int outputFd, std::string &why)
{
    scmp_filter_ctx ctx = seccomp_init(SCMP_ACT_ERRNO(EPERM));
    if (!ctx) {
        why = "no system call filter";
        return false;
    }
    const auto datum = [](long v) { return static_cast<scmp_datum_t>(v); };
    const auto self = datum(::getpid());
    // The kernel's own reason when it refuses the filter.
    int rc = seccomp_attr_set(ctx, SCMP_FLTATR_API_SYSRAWRC, 1);
    // libseccomp turns x32 numbers on the native entry into this action too.
    if (rc == 0)
        rc = seccomp_attr_set(ctx, SCMP_FLTATR_ACT_BADARCH, SCMP_ACT_KILL_PROCESS);
    auto rule = [&](int nr, std::initializer_list<scmp_arg_cmp> args) {
        if (rc == 0)
            rc = seccomp_rule_add_array(ctx, SCMP_ACT_ALLOW, nr, static_cast<unsigned>(args.size()),
                                        args.size() ? args.begin() : nullptr);
    };
    for (const int nr : {SCMP_SYS(close), SCMP_SYS(munmap), SCMP_SYS(mremap), SCMP_SYS(brk), SCMP_SYS(madvise),
                         SCMP_SYS(clock_gettime), SCMP_SYS(gettimeofday), SCMP_SYS(getpid), SCMP_SYS(gettid),
                         SCMP_SYS(sched_yield), SCMP_SYS(sched_getaffinity), SCMP_SYS(getrandom),
                         SCMP_SYS(rt_sigprocmask), SCMP_SYS(rt_sigreturn), SCMP_SYS(exit), SCMP_SYS(exit_group)})
        rule(nr, {});
    // The recordings, and nothing else, are read and seeked.
    for (const int fd : readable)
        for (const int nr : {SCMP_SYS(read), SCMP_SYS(readv), SCMP_SYS(pread64), SCMP_SYS(lseek)})
            rule(nr, {SCMP_A0(SCMP_CMP_EQ, datum(fd))});
    // Output to the answer pipe only.
    rule(SCMP_SYS(write), {SCMP_A0(SCMP_CMP_EQ, datum(outputFd))});
    rule(SCMP_SYS(writev), {SCMP_A0(SCMP_CMP_EQ, datum(outputFd))});
    // Memory, never executable: decoding runs no code it makes.
    rule(SCMP_SYS(mmap), {SCMP_A2(SCMP_CMP_MASKED_EQ, PROT_EXEC, 0)});
    rule(SCMP_SYS(mprotect), {SCMP_A2(SCMP_CMP_MASKED_EQ, PROT_EXEC, 0)});
    // Waiting on and waking this process's own locks; no shared futexes, no
    // requeueing or priority games.
    for (const int op : {FUTEX_WAIT_PRIVATE, FUTEX_WAKE_PRIVATE})
        rule(SCMP_SYS(futex), {SCMP_A1(SCMP_CMP_EQ, datum(op))});
    // A crash may still end the process with its own signal (abort()).
    rule(SCMP_SYS(tgkill), {SCMP_A0(SCMP_CMP_EQ, self)});
    if (rc == 0)
        rc = seccomp_load(ctx);
    seccomp_release(ctx);
    if (rc != 0) {
        why = std::string("no system call filter (") + std::strerror(-rc) + ")";
        return false;
    }
    return true;
}

// Reads /proc/self/statm: the address space's size now, in bytes.
std::size_t addressSpaceNow()
{
    const int fd = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    char text[128] = {};
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    return n > 0 ? std::strtoull(text, nullptr, 10) * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)) : 0;
}

} // namespace

void addNote(std::string &notes, const std::string &note)
{
    if (!note.empty())
        notes += (notes.empty() ? "" : "; ") + note;
}

std::string limitMemory(std::size_t growth)
{
    std::string why;
    const rlimit noCore{0, 0};
    if (::setrlimit(RLIMIT_CORE, &noCore) != 0)
        why = std::string("core files: ") + std::strerror(errno);
    // Raising one's own score needs no privilege.
    const int adj = ::open("/proc/self/oom_score_adj", O_WRONLY | O_CLOEXEC);
    if (adj < 0 || ::write(adj, "1000", 4) != 4)
        addNote(why, std::string("oom_score_adj: ") + std::strerror(errno));
    if (adj >= 0)
        ::close(adj);
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizers' runtime has reserved terabytes of shadow address space
    // already; any limit would end the process at its next allocation.
    (void)growth;
    (void)addressSpaceNow;
#else
    const std::size_t now = addressSpaceNow();
    const rlimit as{now + growth, now + growth};
    if (now == 0 || ::setrlimit(RLIMIT_AS, &as) != 0)
        addNote(why, "no address space limit");
#endif
    return why;
}

Confinement lockDown(const std::vector<int> &readable, int outputFd)
{
    Confinement c;
    // Needed by both layers, and keeps any later program from gaining rights.
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) {
        c.why = std::string("no_new_privs: ") + std::strerror(errno);
        return c; // neither layer can go in without it
    }
    std::string landlockWhy;
    c.landlockAbi = static_cast<int>(landlockEverything(landlockWhy));
#if defined(__SANITIZE_ADDRESS__)
    // A sanitized build's runtime makes system calls of its own that the
    // allow-list refuses (its signal stack, pipes to probe memory, its
    // reports), so there the helper is shut in by Landlock alone. Such a
    // helper is for the tests and is never installed.
    (void)readable;
    (void)outputFd;
    c.why = "a sanitized build, without the system call filter";
#else
    c.syscallFilter = filterSyscalls(readable, outputFd, c.why);
#endif
    if (c.landlockAbi == 0)
        addNote(c.why, landlockWhy);
    return c;
}

} // namespace dulbet
