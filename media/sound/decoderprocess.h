#pragma once
// Gets the lesson's recordings decoded by the helper program dulbet-decode,
// so that the lesson process itself carries no decoder. The helper starts at
// once and runs beside whatever start-up is doing; a worker thread reads its
// answer (see clipwire.h) and hands each file's clip or failure to get().
// The helper gets no terminal and no environment; a helper that cannot shut
// itself in is not listened to. No FFmpeg and no Qt here.
#include "media/sound/wire/clipwire.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace dulbet {

class DecoderProcess {
public:
    using Clip = std::shared_ptr<const DecodedClip>;
    // How long the helper may take for its whole answer and its exit, from
    // its start; the nine words take a few tens of milliseconds.
    static constexpr std::chrono::milliseconds kDeadline{10000};
    static constexpr std::size_t kAnswerBudget = dulbet::kAnswerBudget;

    // Where the helper lies for a program in `programFolder` (".../bin"):
    // ".../libexec/dulbet/dulbet-decode" as the build installs it, and the
    // same in the build tree.
    static std::string besideProgram(const std::string &programFolder);

    // Starts `helper` on `paths`. Never throws: a helper that cannot be
    // started becomes every file's failure.
    DecoderProcess(std::string helper, std::vector<std::string> paths,
                   std::chrono::milliseconds deadline = kDeadline, std::size_t budget = kAnswerBudget);
    // Stops the helper if it is still at work, and reaps it.
    ~DecoderProcess();
    DecoderProcess(const DecoderProcess &) = delete;
    DecoderProcess &operator=(const DecoderProcess &) = delete;

    // The clip of `path`, waiting for it. Throws EMCIDeviceError naming the
    // path when the file is not a playable sound or the helper failed (could
    // not be started, died, hung, or answered nonsense). A path that was not
    // listed gets a helper of its own.
    Clip get(const std::string &path);

    // The helper's process id from its start until it has been reaped, then -1.
    int helperPid() const { return pid_; }

    // A file descriptor with one owner, closed when it goes.
    class Fd {
    public:
        Fd() = default;
        explicit Fd(int fd) : fd_(fd) {}
        Fd(Fd &&o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
        Fd &operator=(Fd &&o) noexcept;
        ~Fd() { reset(); }
        int get() const { return fd_; }
        explicit operator bool() const { return fd_ >= 0; }
        void reset(int fd = -1);

    private:
        int fd_ = -1;
    };

    // How the helper ended, as waitid() told it.
    struct Exit {
        bool seen = false; // false: its status was lost (someone else reaped it)
        bool exited = false;
        int code = 0; // the exit status, or the signal that ended it
    };

private:
    std::string start();
    void run();
    Exit reap(bool kill);
    Exit awaitExit(std::chrono::steady_clock::time_point until);
    void failFrom(std::size_t first, const std::string &reason);

    std::string helper_;
    std::vector<std::string> paths_;
    std::chrono::milliseconds deadline_;
    std::size_t budget_;
    std::vector<std::promise<Clip>> promises_;
    std::vector<std::shared_future<Clip>> results_;
    std::atomic<int> pid_{-1};
    Fd pidfd_;     // the helper: signalled and waited for through this alone
    Fd out_;       // the read end of the helper's output
    Fd stopRead_;  // readable once the destructor wants the worker to end early
    Fd stopWrite_;
    std::thread worker_;
};

} // namespace dulbet
