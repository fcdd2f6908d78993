#pragma once
// The decoder helper's answer on its output pipe: one record per file asked
// for, in the order asked, after a fixed opening:
//
//   "DLBTPCM1"
//   per file, either a clip:    'C', rate u32, channels u32, frames u64,
//                               frames x channels signed 16-bit samples
//            or a refusal:      'R', length u32, the reason's text
//   then the end of the stream.
//
// Numbers are in the machine's own byte order (both ends are one machine).
// The reading end trusts nothing: every field is bounded and checked, and the
// samples are taken as they arrive, never allocated ahead on the writer's word.
// No FFmpeg and no Qt here.
#include "media/sound/decode.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

namespace dulbet {

inline constexpr char kWireMagic[] = "DLBTPCM1";
inline constexpr std::size_t kWireMagicSize = sizeof kWireMagic - 1;
inline constexpr std::uint32_t kMaxReasonBytes = 1024;

// Writing, in the helper. Each returns false when the pipe would not take it.
bool writeWireStart(int fd);
bool writeClipRecord(int fd, const DecodedClip &clip);
bool writeRefusalRecord(int fd, const std::string &reason);

// The answer makes no sense.
class WireError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Fills exactly `size` bytes at `dst` from the stream, or throws.
using WirePull = std::function<void(void *dst, std::size_t size)>;

struct WireRecord {
    std::shared_ptr<const DecodedClip> clip; // set for a clip
    std::string refusal;                     // set for a refusal
};

// Reading, in the lesson. Throw WireError on anything out of bounds, and pass
// on whatever `pull` throws.
void readWireStart(const WirePull &pull);
WireRecord readWireRecord(const WirePull &pull);

} // namespace dulbet
