// dulbet-decode: decodes the lesson's recordings in a process of its own.
//
//   dulbet-decode --budget=BYTES FILE...
//   dulbet-decode --version
//
// Opens every FILE, shuts itself in (see sandbox.h), says how in the opening
// of its answer (see clipwire.h), then decodes the files one by one and
// writes the answer to its standard output, which is a pipe to the lesson.
// The whole answer stays within BYTES: a recording that would not fit is
// refused before it is decoded. A file that is not a playable sound is
// answered with the reason; the answer for the other files goes on. Where the
// system call filter cannot be had, nothing is decoded: the opening says why
// and the answer ends there.
#include "media/sound/wire/clipwire.h"
#include "media/sound/helper/decode.h"
#include "media/sound/helper/sandbox.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#ifdef DULBET_DECODE_FAULTS
#include "media/sound/helper/tests/faults.h"
#endif

namespace {

constexpr int kOut = STDOUT_FILENO;

struct Input {
    dulbet::OpenedSound file;
    std::string refusal;
};

// What is left of the answer's budget, as it is written.
class Budget {
public:
    explicit Budget(std::size_t bytes) : left_(bytes) {}
    // Room for the next clip's samples while every file after it can still
    // be refused in full.
    std::size_t forSamples(std::size_t filesAfter) const
    {
        const std::size_t keep = dulbet::kClipRecordHead + filesAfter * dulbet::kMaxRefusalRecord;
        return left_ > keep ? left_ - keep : 0;
    }
    void spend(std::size_t bytes) { left_ -= std::min(bytes, left_); }

private:
    std::size_t left_;
};

// Takes what a record took out of the budget; false when the pipe refused it.
bool spent(std::size_t written, Budget &budget)
{
    budget.spend(written);
    return written != 0;
}

bool refuse(const std::string &reason, Budget &budget)
{
    return spent(dulbet::writeRefusalRecord(kOut, reason), budget);
}

bool answer(const Input &in, Budget &budget, std::size_t filesAfter)
{
    if (in.file.fd < 0)
        return refuse(in.refusal, budget);
#ifdef DULBET_DECODE_FAULTS
    if (dulbet::injectFault(in.file.fd, kOut))
        return true;
#endif
    try {
        dulbet::FileSource source(in.file);
        const dulbet::DecodedClip clip = dulbet::decodeSound(source, budget.forSamples(filesAfter));
        return spent(dulbet::writeClipRecord(kOut, clip), budget);
    } catch (const dulbet::SoundRefused &r) {
        return refuse(r.reason, budget);
    } catch (const std::bad_alloc &) {
        return refuse("not enough memory to decode it", budget);
    }
}

// "--budget=BYTES" as the first argument; 0 when it is not there or not a number.
std::size_t budgetArgument(const char *arg)
{
    static constexpr char kOption[] = "--budget=";
    if (std::strncmp(arg, kOption, sizeof kOption - 1) != 0)
        return 0;
    char *end = nullptr;
    const unsigned long long n = std::strtoull(arg + sizeof kOption - 1, &end, 10);
    return *end == '\0' ? static_cast<std::size_t>(n) : 0;
}

} // namespace

int main(int argc, char **argv)
{
    // The lesson names its recordings by absolute paths, so this is no file.
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("dulbet-decode " DULBET_VERSION "\nFFmpeg %s\n", dulbet::ffmpegVersion());
        return 0;
    }
    const std::size_t budgetBytes = argc > 2 ? budgetArgument(argv[1]) : 0;
    if (budgetBytes == 0) {
        std::fprintf(stderr,
                     "usage: %s --budget=BYTES FILE...\n(decodes sound files for dulbet; not meant to be run by hand)\n",
                     argv[0]);
        return 2;
    }
    std::vector<Input> inputs(static_cast<std::size_t>(argc - 2));
    std::vector<int> readable;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        try {
            inputs[i].file = dulbet::openSoundFile(argv[i + 2]);
            readable.push_back(inputs[i].file.fd);
        } catch (const dulbet::SoundRefused &r) {
            inputs[i].refusal = r.reason;
        }
    }
#ifdef DULBET_DECODE_FAULTS
    dulbet::noteDescriptorsAtLockDown();
#endif

    // Room for the decoded samples (at most the budget, grown by doubling)
    // and FFmpeg's own working memory.
    const std::string unlimited = dulbet::limitMemory(2 * budgetBytes + (std::size_t{64} << 20));
    const dulbet::Confinement c = dulbet::lockDown(readable, kOut);
    dulbet::WireOpening opening{c.syscallFilter, c.landlockAbi, c.why};
    dulbet::addNote(opening.note, unlimited);
    Budget budget(budgetBytes);
    if (!spent(dulbet::writeWireOpening(kOut, opening), budget))
        return 1;
#if !defined(__SANITIZE_ADDRESS__)
    // Untrusted bytes are parsed only behind the filter.
    if (!c.syscallFilter)
        ::_exit(0);
#endif
    for (std::size_t i = 0; i < inputs.size(); ++i)
        if (!answer(inputs[i], budget, inputs.size() - i - 1))
            ::_exit(1); // the lesson stopped listening
    // The answer is complete: leave at once, with no teardown to run inside
    // the sandbox.
    ::_exit(0);
}
