#pragma once
// A sound decoded into memory: plain samples that any output can play. The
// decoder helper makes clips and the lesson plays them, so both sides of the
// pipe between them share this type and its limits, and nothing else.
#include <cstdint>
#include <vector>

namespace dulbet {

struct DecodedClip {
    int sampleRate = 0;
    int channels = 0;                  // 1 or 2
    std::vector<std::int16_t> samples; // interleaved signed 16-bit

    std::int64_t frames() const
    {
        return channels > 0 ? static_cast<std::int64_t>(samples.size()) / channels : 0;
    }
};

// Longest clip accepted; anything longer is refused rather than filling memory.
inline constexpr int kMaxClipSeconds = 600;
// Highest sample rate accepted; sound servers play nothing faster.
inline constexpr int kMaxSampleRate = 384000;

} // namespace dulbet
