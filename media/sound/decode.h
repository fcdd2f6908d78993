#pragma once
// Decodes a whole sound file into memory with FFmpeg. No Qt here: the result
// is plain samples that any output can play.
#include <cstdint>
#include <string>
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

// Decodes the first audio stream of the file at `path`, keeping its sample
// rate; more than two channels are mixed down to two.
// Throws dulbet::EMCIDeviceError naming the file and the reason on any failure:
// missing file or folder, not a regular file, unreadable, not a media file,
// no audio stream, no decoder, nothing decodable, too long.
DecodedClip decodeSoundFile(const std::string &path);

} // namespace dulbet
