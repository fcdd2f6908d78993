#include "media/sound/decoderprocess.h"

#include "framework/core/sound.h"
#include "media/sound/wire/clipwire.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace dulbet {
namespace {

using Clock = std::chrono::steady_clock;

// waitid()'s id type for a pidfd (Linux 5.4), which glibc's headers do not name yet.
constexpr auto kByPidfd = static_cast<idtype_t>(3);

// Called directly: Debian 12's <sys/pidfd.h> declares these without C linkage.
int pidfdOpen(pid_t pid)
{
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
}

void pidfdKill(int pidfd)
{
    ::syscall(SYS_pidfd_send_signal, pidfd, SIGKILL, nullptr, 0);
}

// Why the worker gave up on the helper's answer.
struct Stopped {};   // the lesson is closing
struct TimedOut {};  // the deadline passed
struct Ended {};     // the answer stopped short
struct Unconfined {  // the helper could not shut itself in
    std::string why;
};

// The sanitized tree's helper is shut in by Landlock alone, as the sanitizers'
// runtime needs calls the filter refuses (sandbox.cpp); that tree is built for
// the tests and never installed. Everywhere else, a helper without its filter
// is not listened to.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kFilterRequired = false;
#else
constexpr bool kFilterRequired = true;
#endif

// Waits until `fd` is readable, the stop pipe is written or `until` passes.
void waitReadable(int fd, int stop, Clock::time_point until)
{
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count();
        if (left <= 0)
            throw TimedOut{};
        pollfd p[2] = {{fd, POLLIN, 0}, {stop, POLLIN, 0}};
        const int rc = ::poll(p, 2, static_cast<int>(std::min<long long>(left, 60'000)));
        if (rc < 0 && errno != EINTR)
            throw Ended{};
        if (rc > 0 && p[1].revents != 0)
            throw Stopped{};
        if (rc > 0 && p[0].revents != 0)
            return;
    }
}

// Keeps the pipe's ends clear of 0, 1 and 2, which the helper's own
// descriptors are made from, even when the lesson was started without them.
int lift(int fd)
{
    if (fd > STDERR_FILENO)
        return fd;
    const int high = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    const int err = errno;
    ::close(fd);
    errno = err;
    return high;
}

// Both ends of a new pipe, or false with errno set; nothing stays open on failure.
bool makePipe(DecoderProcess::Fd &readEnd, DecoderProcess::Fd &writeEnd)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return false;
    readEnd.reset(lift(fds[0]));
    writeEnd.reset(lift(fds[1]));
    return readEnd && writeEnd;
}

std::string spell(std::chrono::milliseconds d)
{
    return d.count() % 1000 == 0 ? std::to_string(d.count() / 1000) + " seconds" : std::to_string(d.count()) + " ms";
}

std::string spellBytes(std::size_t n)
{
    return n % (1 << 20) == 0 ? std::to_string(n >> 20) + " MiB" : std::to_string(n) + " bytes";
}

std::string describeExit(const DecoderProcess::Exit &e)
{
    if (!e.seen)
        return "ended, and its exit status was lost";
    if (!e.exited) {
        const char *name = ::sigdescr_np(e.code);
        return "was killed by signal " + std::to_string(e.code) + (name ? " (" + std::string(name) + ")" : "");
    }
    if (e.code != 0)
        return "stopped with status " + std::to_string(e.code);
    return "ended its answer early";
}

// The helper's environment: nothing, but in the sanitized tree the
// sanitizers' settings, so that its reports land with the others.
std::vector<std::string> helperEnvironment()
{
    std::vector<std::string> env;
#if defined(__SANITIZE_ADDRESS__)
    for (const char *name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"})
        if (const char *v = std::getenv(name))
            env.push_back(std::string(name) + "=" + v);
#endif
    return env;
}

} // namespace

DecoderProcess::Fd &DecoderProcess::Fd::operator=(Fd &&o) noexcept
{
    if (this != &o)
        reset(std::exchange(o.fd_, -1));
    return *this;
}

void DecoderProcess::Fd::reset(int fd)
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = fd;
}

std::string DecoderProcess::besideProgram(const std::string &programFolder)
{
    return (std::filesystem::path(programFolder) / DULBET_DECODER_FROM_BIN).lexically_normal().string();
}

DecoderProcess::DecoderProcess(std::string helper, std::vector<std::string> paths,
                               std::chrono::milliseconds deadline, std::size_t budget)
    : helper_(std::move(helper)), paths_(std::move(paths)), deadline_(deadline), budget_(budget),
      promises_(paths_.size())
{
    for (auto &p : promises_)
        results_.push_back(p.get_future().share());
    if (paths_.empty())
        return;
    const std::string failure = start();
    if (!failure.empty()) {
        failFrom(0, failure);
        return;
    }
    try {
        worker_ = std::thread(&DecoderProcess::run, this);
    } catch (const std::exception &e) {
        reap(true);
        out_.reset();
        failFrom(0, std::string("the sound decoder's answer cannot be read: ") + e.what());
    }
}

// Starts the helper; returns why it could not be, or "".
std::string DecoderProcess::start()
{
    Fd outWrite;
    if (!makePipe(out_, outWrite) || !makePipe(stopRead_, stopWrite_))
        return std::string("the sound decoder cannot be started: ") + std::strerror(errno);
    // The helper gets nothing but its budget and its files' names, /dev/null
    // as input and as stderr (a terminal there would be the learner's
    // keyboard), the pipe as output and an empty environment; no other
    // descriptor goes along.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    int rc = posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (rc == 0)
        rc = posix_spawn_file_actions_adddup2(&actions, outWrite.get(), STDOUT_FILENO);
    if (rc == 0)
        rc = posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    if (rc == 0)
        rc = posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::string budgetArg = "--budget=" + std::to_string(budget_);
    std::vector<char *> argv{helper_.data(), budgetArg.data()};
    for (auto &p : paths_)
        argv.push_back(p.data());
    argv.push_back(nullptr);
    std::vector<std::string> env = helperEnvironment();
    std::vector<char *> envp;
    for (auto &e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    if (rc == 0)
        rc = ::posix_spawn(&pid, helper_.c_str(), &actions, &attr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    outWrite.reset();
    if (rc != 0)
        return "the sound decoder \"" + helper_ + "\" cannot be started: " + std::strerror(rc);

    pidfd_.reset(pidfdOpen(pid));
    if (!pidfd_) {
        const int err = errno;
        // Gone and reaped already, which only an ignored SIGCHLD does: its
        // exit status is lost, and its id may be another process's by now.
        if (err == ESRCH)
            return "the sound decoder " + describeExit(Exit{});
        // Not reaped yet, so the id is still the helper's and no other's.
        ::kill(pid, SIGKILL);
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        return std::string("the sound decoder cannot be watched: ") + std::strerror(err);
    }
    pid_ = pid;
    return {};
}

DecoderProcess::~DecoderProcess()
{
    if (worker_.joinable()) {
        const char bye = 1;
        (void)!::write(stopWrite_.get(), &bye, 1);
        worker_.join();
    }
}

void DecoderProcess::failFrom(std::size_t first, const std::string &reason)
{
    for (std::size_t i = first; i < promises_.size(); ++i)
        promises_[i].set_exception(std::make_exception_ptr(EMCIDeviceError(cannotOpen(paths_[i], reason))));
}

// Kills the helper (if `kill`) and reaps it, through its pidfd.
DecoderProcess::Exit DecoderProcess::reap(bool kill)
{
    if (!pidfd_)
        return {}; // reaped already
    if (kill)
        pidfdKill(pidfd_.get());
    siginfo_t info{};
    int rc;
    while ((rc = ::waitid(kByPidfd, static_cast<id_t>(pidfd_.get()), &info, WEXITED)) < 0
           && errno == EINTR) {
    }
    pidfd_.reset();
    pid_ = -1;
    if (rc != 0)
        return {};
    return {true, info.si_code == CLD_EXITED, info.si_status};
}

// After the end of its output the helper has what is left of the deadline to exit.
DecoderProcess::Exit DecoderProcess::awaitExit(Clock::time_point until)
{
    try {
        waitReadable(pidfd_.get(), stopRead_.get(), until);
        return reap(false);
    } catch (...) {
        return reap(true);
    }
}

void DecoderProcess::run()
{
    // One deadline for the whole answer and the exit: a helper that answers
    // just in time, file after file, does not hold start-up any longer.
    const auto until = Clock::now() + deadline_;
    std::size_t taken = 0; // bytes of the answer so far
    const WirePull pull = [&](void *dst, std::size_t size) {
        auto *p = static_cast<char *>(dst);
        while (size > 0) {
            waitReadable(out_.get(), stopRead_.get(), until);
            const ssize_t n = ::read(out_.get(), p, size);
            if (n < 0 && (errno == EINTR || errno == EAGAIN))
                continue;
            if (n <= 0)
                throw Ended{};
            taken += static_cast<std::size_t>(n);
            if (taken > budget_)
                throw WireError("it is larger than " + spellBytes(budget_));
            p += n;
            size -= static_cast<std::size_t>(n);
        }
    };

    std::size_t next = 0; // the first file still without a result
    std::string failure;
    try {
        const WireOpening opening = readWireOpening(pull);
        if (kFilterRequired && !opening.syscallFilter)
            throw Unconfined{opening.note.empty() ? "no system call filter" : opening.note};
        WireRecord last;
        for (; next < paths_.size(); ++next) {
            WireRecord record = readWireRecord(pull, budget_ - taken);
            if (next + 1 == paths_.size()) {
                last = std::move(record); // given out once the helper has ended well
                break;
            }
            if (record.clip)
                promises_[next].set_value(std::move(record.clip));
            else
                promises_[next].set_exception(
                    std::make_exception_ptr(EMCIDeviceError(cannotOpen(paths_[next], record.refusal))));
        }
        char extra = 0;
        try {
            pull(&extra, 1);
            throw WireError("it answered more than it was asked");
        } catch (const Ended &) {
        }
        out_.reset();
        const Exit exit = awaitExit(until);
        if (!exit.seen || !exit.exited || exit.code != 0)
            failure = "the sound decoder " + describeExit(exit);
        else if (last.clip)
            promises_[next].set_value(std::move(last.clip));
        else
            promises_[next].set_exception(
                std::make_exception_ptr(EMCIDeviceError(cannotOpen(paths_[next], last.refusal))));
    } catch (const Unconfined &u) {
        reap(true);
        failure = "the sound decoder cannot shut itself in (" + u.why + "), so it decodes nothing";
    } catch (const Stopped &) {
        reap(true);
        failure = "the sound system is closing";
    } catch (const TimedOut &) {
        reap(true);
        failure = "the sound decoder did not answer within " + spell(deadline_);
    } catch (const WireError &e) {
        reap(true);
        failure = std::string("the sound decoder's answer makes no sense: ") + e.what();
    } catch (const Ended &) {
        out_.reset();
        failure = "the sound decoder " + describeExit(awaitExit(until));
    } catch (const std::exception &e) { // no memory for the samples, say
        reap(true);
        failure = std::string("the sound decoder's answer cannot be taken: ") + e.what();
    }
    out_.reset();
    if (!failure.empty())
        failFrom(next, failure);
}

DecoderProcess::Clip DecoderProcess::get(const std::string &path)
{
    for (std::size_t i = 0; i < paths_.size(); ++i)
        if (paths_[i] == path)
            return results_[i].get();
    DecoderProcess one(helper_, {path}, deadline_, budget_);
    return one.get(path);
}

} // namespace dulbet
