#pragma once
// The decoder helper's answer on its output pipe: an opening that says how
// the helper is shut in, then one record per file asked for, in the order
// asked:
//
//   "DLBTPCM2", system call filter u8 (1: in force), Landlock ABI u8 (0: none),
//               length u32, a note on what the helper could not have (may be empty)
//   per file, either a clip:    'C', rate u32, channels u32, frames u64,
//                               frames x channels signed 16-bit samples
//            or a refusal:      'R', length u32, the reason's text
//   then the end of the stream.
//
// Numbers are in the machine's own byte order (both ends are one machine).
// Text is printable ASCII only: it ends up in a message box and on a
// terminal, where anything else could act as a control sequence.
// The reading end trusts nothing: every field is bounded and checked, and a
// clip's samples are given room only when their whole size fits what is left
// of the answer's budget. No FFmpeg and no Qt here.
#include "media/sound/wire/clip.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace dulbet {

inline constexpr char kWireMagic[] = "DLBTPCM2";
inline constexpr std::size_t kWireMagicSize = sizeof kWireMagic - 1;
inline constexpr std::uint32_t kMaxReasonBytes = 1024;
// The bytes of a clip record before its samples, and the most a refusal takes.
inline constexpr std::size_t kClipRecordHead = 1 + 4 + 4 + 8;
inline constexpr std::size_t kMaxRefusalRecord = 1 + 4 + kMaxReasonBytes;

// How many bytes the helper's whole answer may come to. The nine spoken words
// take well under a megabyte; this leaves room for long recordings while a
// helper gone wrong cannot make the lesson take all memory. The lesson tells
// the helper its budget, and the helper refuses a recording that would not fit.
inline constexpr std::size_t kAnswerBudget = std::size_t{256} << 20;

// How the helper is shut in, as it says in the opening of its answer.
struct WireOpening {
    bool syscallFilter = false;
    int landlockAbi = 0;
    std::string note;
};

// Writing, in the helper. Each returns how many bytes it wrote, which is
// what it takes of the answer's budget, or 0 when the pipe would not take
// them all. Text is made printable and cut to kMaxReasonBytes.
std::size_t writeWireOpening(int fd, const WireOpening &opening);
std::size_t writeClipRecord(int fd, const DecodedClip &clip);
std::size_t writeRefusalRecord(int fd, const std::string &reason);

// The answer makes no sense.
class WireError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Fills exactly `size` bytes at `dst` from the stream; false when the stream
// stopped first (its end, or whatever else stops it: its source knows why).
using WirePull = std::function<bool(void *dst, std::size_t size)>;

struct WireRecord {
    std::shared_ptr<const DecodedClip> clip; // set for a clip
    std::string refusal;                     // set for a refusal
};

// Reading, in the lesson. Each gives nothing when the stream stops before
// the whole opening or record, and throws WireError on anything out of
// bounds. `room` is how many bytes the answer may still take: a clip whose
// samples would need more is refused before any memory is taken for it, and
// one that fits gets exactly its size.
std::optional<WireOpening> readWireOpening(const WirePull &pull);
std::optional<WireRecord> readWireRecord(const WirePull &pull, std::size_t room);

} // namespace dulbet
