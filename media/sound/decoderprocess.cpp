#include "media/sound/decoderprocess.h"

#include "framework/core/sound.h"
#include "media/sound/clipwire.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

extern char **environ;

namespace dulbet {
namespace {

using Clock = std::chrono::steady_clock;

// Why the worker gave up on the helper's answer.
struct Stopped {};   // the lesson is closing
struct TimedOut {};  // the deadline passed
struct Ended {};     // the answer stopped short

void closeFd(int &fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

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
    ::close(fd);
    return high;
}

std::string spell(std::chrono::milliseconds d)
{
    return d.count() % 1000 == 0 ? std::to_string(d.count() / 1000) + " seconds" : std::to_string(d.count()) + " ms";
}

std::string spellBytes(std::size_t n)
{
    return n % (1 << 20) == 0 ? std::to_string(n >> 20) + " MiB" : std::to_string(n) + " bytes";
}

std::string describeStatus(int status)
{
    if (WIFSIGNALED(status)) {
        const int sig = WTERMSIG(status);
        const char *name = ::sigdescr_np(sig);
        return "was killed by signal " + std::to_string(sig) + (name ? " (" + std::string(name) + ")" : "");
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) != 0)
        return "stopped with status " + std::to_string(WEXITSTATUS(status));
    return "ended its answer early";
}

} // namespace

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

    int out[2] = {-1, -1};
    if (::pipe2(out, O_CLOEXEC) == 0) {
        out[0] = lift(out[0]);
        out[1] = lift(out[1]);
    }
    if (out[0] < 0 || out[1] < 0 || ::pipe2(stop_, O_CLOEXEC) != 0) {
        failFrom(0, std::string("the sound decoder cannot be started: ") + std::strerror(errno));
        return;
    }
    // The helper gets nothing but its files' names, /dev/null as input, the
    // pipe as output and the lesson's stderr; no other descriptor goes along.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<char *> argv;
    argv.push_back(helper_.data());
    for (auto &p : paths_)
        argv.push_back(p.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, helper_.c_str(), &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    ::close(out[1]);
    if (rc != 0) {
        ::close(out[0]);
        failFrom(0, "the sound decoder \"" + helper_ + "\" cannot be started: " + std::strerror(rc));
        return;
    }
    pid_ = pid;
    out_ = out[0];
    try {
        worker_ = std::thread(&DecoderProcess::run, this);
    } catch (const std::exception &e) {
        ::kill(pid, SIGKILL);
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
        closeFd(out_);
        failFrom(0, std::string("the sound decoder's answer cannot be read: ") + e.what());
    }
}

DecoderProcess::~DecoderProcess()
{
    if (worker_.joinable()) {
        const char bye = 1;
        (void)!::write(stop_[1], &bye, 1);
        worker_.join();
    }
    closeFd(stop_[0]);
    closeFd(stop_[1]);
}

void DecoderProcess::failFrom(std::size_t first, const std::string &reason)
{
    for (std::size_t i = first; i < promises_.size(); ++i)
        promises_[i].set_exception(std::make_exception_ptr(EMCIDeviceError(cannotOpen(paths_[i], reason))));
}

void DecoderProcess::run()
{
    auto until = Clock::now() + deadline_;
    std::size_t taken = 0; // bytes of the answer so far
    const WirePull pull = [&](void *dst, std::size_t size) {
        auto *p = static_cast<char *>(dst);
        while (size > 0) {
            waitReadable(out_, stop_[0], until);
            const ssize_t n = ::read(out_, p, size);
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

    // Kills the helper (if `kill`) and reaps it; returns its status.
    auto reap = [&](bool kill) {
        const pid_t pid = pid_;
        if (pid <= 0)
            return 0; // reaped already
        if (kill)
            ::kill(pid, SIGKILL);
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
        return status;
    };
    // After the end of its output the helper has a deadline to exit.
    auto awaitExit = [&] {
        const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid_), 0));
        bool exited = pidfd < 0; // without pidfd, waiting blocks: the output has ended, so it is leaving
        if (pidfd >= 0) {
            try {
                waitReadable(pidfd, stop_[0], Clock::now() + deadline_);
                exited = true;
            } catch (...) {
            }
            ::close(pidfd);
        }
        return reap(!exited);
    };

    std::size_t next = 0; // the first file still without a result
    std::string failure;
    try {
        readWireStart(pull);
        WireRecord last;
        for (; next < paths_.size(); ++next) {
            WireRecord record = readWireRecord(pull);
            until = Clock::now() + deadline_;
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
        closeFd(out_);
        const int status = awaitExit();
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            failure = "the sound decoder " + describeStatus(status);
        else if (last.clip)
            promises_[next].set_value(std::move(last.clip));
        else
            promises_[next].set_exception(
                std::make_exception_ptr(EMCIDeviceError(cannotOpen(paths_[next], last.refusal))));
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
        closeFd(out_);
        failure = "the sound decoder " + describeStatus(awaitExit());
    } catch (const std::exception &e) { // no memory for the samples, say
        reap(true);
        failure = std::string("the sound decoder's answer cannot be taken: ") + e.what();
    }
    closeFd(out_);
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
