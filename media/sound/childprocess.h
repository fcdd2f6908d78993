#pragma once
// A program that the lesson starts, with one owner: its process id, its
// pidfd, its kill and its reaping. Signals and waits go through the pidfd
// alone, so they can never reach another process that took over the id after
// the child was gone. A child still there when its owner goes is killed and
// reaped. No FFmpeg and no Qt here.
#include <atomic>
#include <string>
#include <utility>
#include <vector>

namespace dulbet {

// A file descriptor with one owner, closed when it goes.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    Fd(Fd &&o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
    Fd &operator=(Fd &&o) noexcept;
    ~Fd() { reset(); }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    void reset(int fd = -1);

private:
    int fd_ = -1;
};

class ChildProcess {
public:
    // How the child ended, as waitid() told it.
    struct Exit {
        bool seen = false; // false: its status was lost (someone else reaped it)
        bool exited = false;
        int code = 0; // the exit status, or the signal that ended it

        bool clean() const { return seen && exited && code == 0; }
    };

    // Which step of start() failed.
    enum class Failure {
        None,
        Spawn, // the program could not be started
        Lost,  // it ended and was reaped before it could be watched (SIGCHLD ignored): its status is lost
        Watch, // no pidfd could be had for it; it was killed and reaped at once
    };
    struct Started;

    // Starts argv[0] with `argv` and exactly the environment `env`; /dev/null
    // is its input and its stderr, `output` its stdout, and no other
    // descriptor goes along. It starts with no signal blocked or ignored.
    static Started start(std::vector<std::string> argv, std::vector<std::string> env, int output);

    ChildProcess() = default;
    ChildProcess(ChildProcess &&o) noexcept : pid_(o.pid_.exchange(-1)), pidfd_(std::move(o.pidfd_)) {}
    ChildProcess &operator=(ChildProcess &&o) noexcept;
    ~ChildProcess() { kill(); }
    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;

    // The process id from the start until the child has been reaped, then -1.
    // May be read on any thread.
    int pid() const { return pid_; }
    // Readable once the child has ended; -1 once it has been reaped.
    int pidfd() const { return pidfd_.get(); }

    // Waits for the child to end and reaps it.
    Exit wait() { return reap(false); }
    // Kills the child and reaps it. Once it has been reaped, this does nothing.
    Exit kill() { return reap(true); }

private:
    ChildProcess(int pid, Fd pidfd) : pid_(pid), pidfd_(std::move(pidfd)) {}
    Exit reap(bool kill);

    std::atomic<int> pid_{-1};
    Fd pidfd_;
};

// What start() gives: the running child, or the step that failed and its
// error number.
struct ChildProcess::Started {
    ChildProcess child;
    Failure failure = Failure::None;
    int error = 0;
};

} // namespace dulbet
