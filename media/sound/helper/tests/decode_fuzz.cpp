// libFuzzer target: any bytes, as the content of a sound file, through the
// same decodeSound() that the decoder helper runs on the lesson's files.
// Each input ends in a clip or a refusal; anything else (a crash, a sanitizer
// report, a leak, a clip out of bounds) is a finding.
#include "media/sound/helper/decode.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    dulbet::MemorySource in(data, size);
    try {
        const dulbet::DecodedClip clip = dulbet::decodeSound(in);
        const bool sane = clip.sampleRate > 0 && clip.sampleRate <= dulbet::kMaxSampleRate
            && (clip.channels == 1 || clip.channels == 2) && clip.frames() > 0
            && clip.frames() <= std::int64_t{dulbet::kMaxClipSeconds} * clip.sampleRate
            && clip.samples.size() == static_cast<std::size_t>(clip.frames() * clip.channels);
        if (!sane)
            std::abort();
    } catch (const dulbet::SoundRefused &) {
    }
    return 0;
}
