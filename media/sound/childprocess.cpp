#include "media/sound/childprocess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace dulbet {
namespace {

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

// The strings' own characters, as the null-terminated list exec wants.
std::vector<char *> pointers(std::vector<std::string> &strings)
{
    std::vector<char *> list;
    for (auto &s : strings)
        list.push_back(s.data());
    list.push_back(nullptr);
    return list;
}

// The child's descriptors: /dev/null in, `output` out, /dev/null as stderr
// (a terminal there would be the learner's keyboard), nothing else.
// Returns 0 or an error number.
int describeDescriptors(posix_spawn_file_actions_t &actions, int output)
{
    int rc = posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (rc == 0)
        rc = posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
    if (rc == 0)
        rc = posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    if (rc == 0)
        rc = posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    return rc;
}

// Whatever the lesson blocks or ignores, the child starts with every signal
// at its default and none blocked.
void resetSignals(posix_spawnattr_t &attr)
{
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
}

// Starts the program; its process id, or -1 with the error number in `error`.
pid_t spawn(std::vector<std::string> &argv, std::vector<std::string> &env, int output, int &error)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    resetSignals(attr);
    pid_t pid = -1;
    error = describeDescriptors(actions, output);
    if (error == 0)
        error = ::posix_spawn(&pid, argv.front().c_str(), &actions, &attr, pointers(argv).data(),
                              pointers(env).data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    return error == 0 ? pid : -1;
}

} // namespace

Fd &Fd::operator=(Fd &&o) noexcept
{
    if (this != &o)
        reset(std::exchange(o.fd_, -1));
    return *this;
}

void Fd::reset(int fd)
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = fd;
}

ChildProcess::Started ChildProcess::start(std::vector<std::string> argv, std::vector<std::string> env, int output)
{
    Started started;
    const pid_t pid = spawn(argv, env, output, started.error);
    if (pid < 0) {
        started.failure = Failure::Spawn;
        return started;
    }
    Fd pidfd(pidfdOpen(pid));
    if (!pidfd) {
        started.error = errno;
        // Gone and reaped already, which only an ignored SIGCHLD does: its
        // id may be another process's by now, so it is left alone.
        if (started.error == ESRCH) {
            started.failure = Failure::Lost;
            return started;
        }
        started.failure = Failure::Watch;
        // Not reaped yet, so the id is still the child's and no other's.
        ::kill(pid, SIGKILL);
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        return started;
    }
    started.child = ChildProcess(pid, std::move(pidfd));
    return started;
}

ChildProcess &ChildProcess::operator=(ChildProcess &&o) noexcept
{
    if (this != &o) {
        kill();
        pidfd_ = std::move(o.pidfd_);
        pid_ = o.pid_.exchange(-1);
    }
    return *this;
}

ChildProcess::Exit ChildProcess::reap(bool kill)
{
    if (!pidfd_)
        return {}; // reaped already, or never started
    if (kill)
        pidfdKill(pidfd_.get());
    siginfo_t info{};
    int rc;
    while ((rc = ::waitid(kByPidfd, static_cast<id_t>(pidfd_.get()), &info, WEXITED)) < 0 && errno == EINTR) {
    }
    pidfd_.reset();
    pid_ = -1;
    if (rc != 0)
        return {};
    return {true, info.si_code == CLD_EXITED, info.si_status};
}

} // namespace dulbet
