#pragma once
// Gets the lesson's recordings decoded by the helper program dulbet-decode,
// so that the lesson process itself carries no decoder. The helper starts at
// once and runs beside whatever start-up is doing; a worker thread reads its
// answer (see clipwire.h) and hands each file's clip or failure to get().
// No FFmpeg and no Qt here.
#include "media/sound/decode.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace dulbet {

class DecoderProcess {
public:
    using Clip = std::shared_ptr<const DecodedClip>;
    // How long the helper may take for one file before it is given up.
    static constexpr std::chrono::milliseconds kDeadline{5000};
    // How many bytes the helper's whole answer may come to. The nine spoken
    // words take well under a megabyte; this leaves room for long recordings
    // while a helper gone wrong cannot make the lesson take all memory.
    static constexpr std::size_t kAnswerBudget = std::size_t{256} << 20;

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

private:
    void run();
    void failFrom(std::size_t first, const std::string &reason);

    std::string helper_;
    std::vector<std::string> paths_;
    std::chrono::milliseconds deadline_;
    std::size_t budget_;
    std::vector<std::promise<Clip>> promises_;
    std::vector<std::shared_future<Clip>> results_;
    std::atomic<int> pid_{-1};
    int out_ = -1;     // the read end of the helper's output
    int stop_[2] = {-1, -1}; // written by the destructor to end the worker early
    std::string spawnError_;
    std::thread worker_;
};

} // namespace dulbet
