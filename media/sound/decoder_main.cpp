// dulbet-decode: decodes the lesson's recordings in a process of its own.
//
//   dulbet-decode FILE...
//   dulbet-decode --version
//
// Opens every FILE, shuts itself in (see sandbox.h), then decodes them one by
// one and writes the answer (see clipwire.h) to its standard output, which is
// a pipe to the lesson. A file that is not a playable sound is answered with
// the reason; the answer for the other files goes on.
#include "media/sound/clipwire.h"
#include "media/sound/decode.h"
#include "media/sound/sandbox.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#ifdef DULBET_DECODE_FAULTS
#include "media/sound/tests/faults.h"
#endif

namespace {

constexpr int kOut = STDOUT_FILENO;

struct Input {
    int fd = -1;
    std::string refusal;
};

bool answer(Input &in)
{
    if (in.fd < 0)
        return dulbet::writeRefusalRecord(kOut, in.refusal);
#ifdef DULBET_DECODE_FAULTS
    if (dulbet::injectFault(in.fd, kOut))
        return true;
#endif
    try {
        dulbet::FileSource source(in.fd);
        const dulbet::DecodedClip clip = dulbet::decodeSound(source);
        return dulbet::writeClipRecord(kOut, clip);
    } catch (const dulbet::SoundRefused &r) {
        return dulbet::writeRefusalRecord(kOut, r.reason);
    } catch (const std::bad_alloc &) {
        return dulbet::writeRefusalRecord(kOut, "not enough memory to decode it");
    }
}

} // namespace

int main(int argc, char **argv)
{
    // The lesson names its recordings by absolute paths, so this is no file.
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("dulbet-decode " DULBET_VERSION "\nFFmpeg %s\n", dulbet::ffmpegVersion());
        return 0;
    }
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE...\n(decodes sound files for dulbet; not meant to be run by hand)\n",
                     argv[0]);
        return 2;
    }
    std::vector<Input> inputs(static_cast<std::size_t>(argc - 1));
    for (int i = 1; i < argc; ++i) {
        try {
            inputs[static_cast<std::size_t>(i - 1)].fd = dulbet::openSoundFile(argv[i]);
        } catch (const dulbet::SoundRefused &r) {
            inputs[static_cast<std::size_t>(i - 1)].refusal = r.reason;
        }
    }

    dulbet::lockDown(kOut, stderr);

    if (!dulbet::writeWireStart(kOut))
        return 1;
    for (auto &in : inputs)
        if (!answer(in))
            ::_exit(1); // the lesson stopped listening
    // The answer is complete: leave at once, with no teardown to run inside
    // the sandbox.
    ::_exit(0);
}
