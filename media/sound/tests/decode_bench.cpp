// Prints how long decoding the lesson's recordings takes, one by one in this
// process, and through the decoder helper as the lesson gets them.
#include "media/sound/helper/decode.h"
#include "media/sound/decoderprocess.h"

#include "framework/tests/words.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char **argv)
{
    // A folder given as the first argument replaces the default one, but it must hold the same
    // recording names.
    const std::string dir = argc > 1 ? argv[1] : std::string(dulbet::testing::kRecordings);
    std::vector<std::string> paths;
    for (const std::string_view w : dulbet::testing::kWords)
        paths.push_back(dir + "/" + dulbet::testing::recordingName(w));

    using Clock = std::chrono::steady_clock;
    auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };

    auto t0 = Clock::now();
    double seconds = 0;
    for (const auto &p : paths) {
        const auto c = dulbet::decodeSoundFile(p);
        // The cast keeps the fraction: 4000 frames at 8000 Hz add 0.5 s.
        seconds += double(c.frames()) / c.sampleRate;
    }
    std::printf("decode %zu files on the calling thread: %.2f ms (%.2f s of sound)\n", paths.size(),
                ms(Clock::now() - t0), seconds);

    t0 = Clock::now();
    // The helper gets the whole list here, because get() refuses a path it was not started on.
    dulbet::DecoderProcess helper(DULBET_DECODER, paths);
    // Read before the first get(), so this figure covers starting the helper and not the wait for
    // clips.
    const auto started = Clock::now();
    for (const auto &p : paths)
        helper.get(p);
    // Both figures count from t0, so the second includes the first.
    std::printf("helper: started after %.3f ms, all %zu in hand after %.2f ms\n", ms(started - t0), paths.size(),
                ms(Clock::now() - t0));
}
