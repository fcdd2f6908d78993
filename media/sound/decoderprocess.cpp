#include "media/sound/decoderprocess.h"

#include "framework/core/sound.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>

namespace dulbet {
namespace {

using Clock = std::chrono::steady_clock;

// The sanitized tree's helper is shut in by Landlock alone, as the sanitizers'
// runtime needs calls the filter refuses (sandbox.cpp); that tree is built for
// the tests and never installed. Everywhere else, a helper without its filter
// is not listened to.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kFilterRequired = false;
#else
constexpr bool kFilterRequired = true;
#endif

const std::string kNonsense = "the sound decoder's answer makes no sense: ";

// Why the helper's answer stopped coming.
enum class Stop { End, Closing, Deadline, OverBudget };

// Waits until `fd` is readable (nothing: go on reading), the stop pipe is
// written or `until` passes. A pipe that cannot be waited on is as good as
// at its end.
std::optional<Stop> waitReadable(int fd, int stop, Clock::time_point until)
{
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count();
        if (left <= 0)
            return Stop::Deadline;
        pollfd p[2] = {{fd, POLLIN, 0}, {stop, POLLIN, 0}};
        const int rc = ::poll(p, 2, static_cast<int>(std::min<long long>(left, 60'000)));
        if (rc < 0 && errno != EINTR)
            return Stop::End;
        if (rc > 0 && p[1].revents != 0)
            return Stop::Closing;
        if (rc > 0 && p[0].revents != 0)
            return std::nullopt;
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
bool makePipe(Fd &readEnd, Fd &writeEnd)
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

std::string describeExit(const ChildProcess::Exit &e)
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

// The helper's answer as it comes down the pipe: within one deadline and the
// answer's budget, and given up at once when the lesson closes. Each pull
// either fills what it was asked for or says why the answer stopped.
class AnswerReader {
public:
    AnswerReader(int pipe, int stopPipe, Clock::time_point until, std::size_t budget)
        : pipe_(pipe), stopPipe_(stopPipe), until_(until), budget_(budget)
    {
    }

    WirePull pull()
    {
        return [this](void *dst, std::size_t size) { return fill(static_cast<char *>(dst), size); };
    }
    // How many bytes the answer may still take.
    std::size_t room() const { return budget_ - taken_; }
    // Why the last pull came back empty.
    Stop stopped() const { return stopped_; }

    // After the last record: true when no byte more comes (stopped() says
    // how the answer stopped), false when the helper sends what it was not
    // asked for.
    bool endsHere()
    {
        char extra = 0;
        return !fill(&extra, 1);
    }

private:
    bool fill(char *p, std::size_t size)
    {
        while (size > 0) {
            if (const std::optional<Stop> why = waitReadable(pipe_, stopPipe_, until_))
                return giveUp(*why);
            const ssize_t n = ::read(pipe_, p, size);
            if (n < 0 && (errno == EINTR || errno == EAGAIN))
                continue;
            if (n <= 0)
                return giveUp(Stop::End);
            taken_ += static_cast<std::size_t>(n);
            if (taken_ > budget_)
                return giveUp(Stop::OverBudget);
            p += n;
            size -= static_cast<std::size_t>(n);
        }
        return true;
    }
    bool giveUp(Stop why)
    {
        stopped_ = why;
        return false;
    }

    const int pipe_;
    const int stopPipe_;
    const Clock::time_point until_;
    const std::size_t budget_;
    std::size_t taken_ = 0;
    Stop stopped_ = Stop::End;
};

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
    if (paths_.empty()) {
        started_.count_down();
        return;
    }
    // The worker starts the helper, and then reads its answer: starting a
    // program holds up the thread that starts it until the program's exec is
    // done, and on a busy machine that is milliseconds the lesson's own start
    // would otherwise wait.
    if (!makePipe(stopRead_, stopWrite_)) {
        failFrom(0, std::string("the sound decoder cannot be started: ") + std::strerror(errno));
        started_.count_down();
        return;
    }
    try {
        worker_ = std::thread([this] {
            const std::string failure = launch();
            started_.count_down();
            if (failure.empty())
                run();
            else
                failFrom(0, failure);
        });
    } catch (const std::exception &e) {
        failFrom(0, std::string("the sound decoder's answer cannot be read: ") + e.what());
        started_.count_down();
    }
}

// Starts the helper; returns why it could not be, or "".
std::string DecoderProcess::launch()
{
    Fd outWrite;
    if (!makePipe(out_, outWrite))
        return std::string("the sound decoder cannot be started: ") + std::strerror(errno);
    // The helper gets nothing but its budget and its files' names.
    std::vector<std::string> argv{helper_, "--budget=" + std::to_string(budget_)};
    argv.insert(argv.end(), paths_.begin(), paths_.end());
    ChildProcess::Started started = ChildProcess::start(std::move(argv), helperEnvironment(), outWrite.get());
    outWrite.reset(); // the helper holds the only write end: its end is the answer's end
    if (started.failure != ChildProcess::Failure::None)
        return startFailure(started);
    child_ = std::move(started.child);
    return {};
}

std::string DecoderProcess::startFailure(const ChildProcess::Started &started) const
{
    switch (started.failure) {
    case ChildProcess::Failure::Lost:
        return "the sound decoder " + describeExit(ChildProcess::Exit{});
    case ChildProcess::Failure::Watch:
        return std::string("the sound decoder cannot be watched: ") + std::strerror(started.error);
    case ChildProcess::Failure::None:
    case ChildProcess::Failure::Spawn:
        break;
    }
    return "the sound decoder \"" + helper_ + "\" cannot be started: " + std::strerror(started.error);
}

int DecoderProcess::helperPid() const
{
    started_.wait();
    return child_.pid();
}

DecoderProcess::~DecoderProcess()
{
    if (worker_.joinable()) {
        const char bye = 1;
        (void)!::write(stopWrite_.get(), &bye, 1);
        worker_.join();
    }
}

void DecoderProcess::run()
{
    // One deadline for the whole answer and the exit: a helper that answers
    // just in time, file after file, does not hold start-up any longer.
    const auto until = Clock::now() + deadline_;
    AnswerReader answer(out_.get(), stopRead_.get(), until, budget_);
    WireRecord last; // given out once the helper has ended well
    const Outcome outcome = readAnswer(answer, last);
    out_.reset();
    // Only a helper whose answer ended by itself is given time to exit.
    const bool ended = outcome.end != Outcome::End::Failed;
    const ChildProcess::Exit exit = ended ? awaitExit(until) : child_.kill();
    std::string failure = outcome.failure;
    if (ended && (outcome.end == Outcome::End::Short || !exit.clean()))
        failure = "the sound decoder " + describeExit(exit);
    if (failure.empty())
        deliver(next_, std::move(last));
    else
        failFrom(next_, failure);
}

// Reads the opening and every record, handing out each file's result as it
// comes but the last one's, which is kept in `last`; then checks that the
// answer ends there.
DecoderProcess::Outcome DecoderProcess::readAnswer(AnswerReader &answer, WireRecord &last)
{
    try {
        const std::optional<WireOpening> opening = readWireOpening(answer.pull());
        if (!opening)
            return stoppedReading(answer, Outcome::End::Short);
        if (kFilterRequired && !opening->syscallFilter)
            return {Outcome::End::Failed, "the sound decoder cannot shut itself in ("
                                              + (opening->note.empty() ? "no system call filter" : opening->note)
                                              + "), so it decodes nothing"};
        for (; next_ < paths_.size(); ++next_) {
            std::optional<WireRecord> record = readWireRecord(answer.pull(), answer.room());
            if (!record)
                return stoppedReading(answer, Outcome::End::Short);
            if (next_ + 1 == paths_.size()) {
                last = std::move(*record);
                break;
            }
            deliver(next_, std::move(*record));
        }
        if (!answer.endsHere())
            return {Outcome::End::Failed, kNonsense + "it answered more than it was asked"};
        return stoppedReading(answer, Outcome::End::Complete);
    } catch (const WireError &e) {
        return {Outcome::End::Failed, kNonsense + e.what()};
    } catch (const std::exception &e) { // no memory for the samples, say
        return {Outcome::End::Failed, std::string("the sound decoder's answer cannot be taken: ") + e.what()};
    }
}

// What it means that the answer stopped where it did: at its end, `ended`;
// any other stop is a failure.
DecoderProcess::Outcome DecoderProcess::stoppedReading(const AnswerReader &answer, Outcome::End ended) const
{
    switch (answer.stopped()) {
    case Stop::End:
        return {ended, {}};
    case Stop::Closing:
        return {Outcome::End::Failed, "the sound system is closing"};
    case Stop::Deadline:
        return {Outcome::End::Failed, "the sound decoder did not answer within " + spell(deadline_)};
    case Stop::OverBudget:
        break;
    }
    return {Outcome::End::Failed, kNonsense + "it is larger than " + spellBytes(budget_)};
}

// After the end of its output the helper has what is left of the deadline to exit.
ChildProcess::Exit DecoderProcess::awaitExit(Clock::time_point until)
{
    // The pidfd reads as ready once the helper has exited.
    return waitReadable(child_.pidfd(), stopRead_.get(), until) ? child_.kill() : child_.wait();
}

void DecoderProcess::deliver(std::size_t file, WireRecord record)
{
    if (record.clip)
        promises_[file].set_value(std::move(record.clip));
    else
        fail(file, record.refusal);
}

void DecoderProcess::fail(std::size_t file, const std::string &reason)
{
    promises_[file].set_exception(std::make_exception_ptr(EMCIDeviceError(cannotOpen(paths_[file], reason))));
}

void DecoderProcess::failFrom(std::size_t first, const std::string &reason)
{
    for (std::size_t i = first; i < promises_.size(); ++i)
        fail(i, reason);
}

DecoderProcess::Clip DecoderProcess::get(const std::string &path)
{
    const auto listed = std::find(paths_.begin(), paths_.end(), path);
    if (listed == paths_.end())
        throw EMCIDeviceError(cannotOpen(path, "it is not among the files the sound decoder was given"));
    return results_[static_cast<std::size_t>(listed - paths_.begin())].get();
}

} // namespace dulbet
