#pragma once
// Gets the lesson's recordings decoded by the helper program dulbet-decode,
// so that the lesson process itself carries no decoder. A worker thread
// starts the helper at once, so that it runs beside whatever start-up is
// doing, reads its answer (see media/sound/wire/clipwire.h) and hands each
// file's clip or failure to get(). The helper gets no terminal and no environment; a helper
// that cannot shut itself in is not listened to. No FFmpeg and no Qt here.
#include "media/sound/childprocess.h"
#include "media/sound/wire/clipwire.h"

#include <chrono>
#include <cstddef>
#include <future>
#include <latch>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace dulbet {

class AnswerReader;

class DecoderProcess {
public:
    using Clip = std::shared_ptr<const DecodedClip>;
    // How long the helper may take for its whole answer and its exit, from
    // its start; the nine words take a few tens of milliseconds.
    static constexpr std::chrono::milliseconds kDeadline{10000};

    // Where the helper lies for a program in `programFolder` (".../bin"):
    // ".../libexec/dulbet/dulbet-decode" as the build installs it, and the
    // same in the build tree.
    static std::string besideProgram(const std::string &programFolder);

    // Starts `helper` on `paths`. Never throws: a helper that cannot be
    // started becomes every file's failure.
    DecoderProcess(std::string helper, std::vector<std::string> paths,
                   std::chrono::milliseconds deadline = kDeadline, std::size_t budget = dulbet::kAnswerBudget);
    // Stops the helper if it is still at work, and reaps it.
    ~DecoderProcess();
    DecoderProcess(const DecoderProcess &) = delete;
    DecoderProcess &operator=(const DecoderProcess &) = delete;

    // The clip of `path`, one of the paths the helper was started on,
    // waiting for it. Throws EMCIDeviceError naming the path when the file is
    // not a playable sound, when the helper failed (could not be started,
    // died, hung, or answered nonsense), or when the path was not among them.
    Clip get(const std::string &path);

    // The helper's process id from its start until it has been reaped, then
    // -1; waits until the helper has been started (or could not be).
    int helperPid() const;

private:
    // How reading the answer came out.
    struct Outcome {
        enum class End {
            Complete, // every record came, and the answer ended there
            Short,    // the answer ended before its last record
            Failed,   // the helper is not listened to any more, for `failure`
        };
        End end;
        std::string failure;
    };

    std::string launch();
    std::string startFailure(const ChildProcess::Started &started) const;
    void run();
    Outcome readAnswer(AnswerReader &answer, WireRecord &last);
    Outcome stoppedReading(const AnswerReader &answer, Outcome::End ended) const;
    ChildProcess::Exit awaitExit(std::chrono::steady_clock::time_point until);
    void deliver(std::size_t file, WireRecord record);
    void fail(std::size_t file, const std::string &reason);
    void failFrom(std::size_t first, const std::string &reason);

    std::string helper_;
    std::vector<std::string> paths_;
    std::chrono::milliseconds deadline_;
    std::size_t budget_;
    std::vector<std::promise<Clip>> promises_;
    std::vector<std::shared_future<Clip>> results_;
    std::latch started_{1}; // counted down once the helper has been started, or could not be
    ChildProcess child_;    // signalled and waited for through its pidfd alone
    Fd out_;                // the read end of the helper's output
    Fd stopRead_;           // readable once the destructor wants the worker to end early
    Fd stopWrite_;
    std::size_t next_ = 0; // the worker's: the first file still without a result
    std::thread worker_;
};

} // namespace dulbet
