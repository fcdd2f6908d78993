/*
 * Turns clips, refusals and an opening into bytes on a descriptor, and turns such bytes back into
 * values. Writing goes through Writer, which chains the fields and reports the total, or 0 once a
 * write has failed. Reading goes through the caller's pull function and fails in two ways: an
 * empty optional when pull returns false, a WireError when the bytes break a rule. Numbers travel
 * as raw memory, so both ends must agree on byte order, field widths and field order.
 */
#include "media/sound/wire/clipwire.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace dulbet {
namespace {

bool writeAll(int fd, const void *data, std::size_t size)
{
    const auto *p = static_cast<const char *>(data);
    // A pipe may take only part of the data, so the loop goes on from the first unwritten byte.
    // With size 0 nothing is written and the result is true.
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

template <typename T> bool pullValue(const WirePull &pull, T &v)
{
    // Fills the value's own memory, so T must be a plain type, and v may be used only after a true
    // result.
    return pull(&v, sizeof v);
}

bool printable(char c)
{
    // Bytes from 0x80 up fail whether char is signed or not: they are either negative or above
    // 0x7e.
    return c >= 0x20 && c <= 0x7e;
}

// `text` as it goes on the wire: every byte outside printable ASCII written
// as \xHH, and cut to kMaxReasonBytes, never inside such an escape.
std::string wireText(const std::string &text)
{
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (const char c : text) {
        // Made unsigned first so that the shift yields an index from 0 to 15. A newline, 0x0a,
        // gives digits 0 and a, hence the four characters \x0a.
        const auto b = static_cast<unsigned char>(c);
        const std::string piece = printable(c) ? std::string(1, c) : std::string{'\\', 'x', kHex[b >> 4], kHex[b & 15]};
        // Stops at the first piece that does not fit: with two bytes left, a four-byte escape is
        // dropped, and so is everything after it.
        if (out.size() + piece.size() > kMaxReasonBytes)
            break;
        out += piece;
    }
    return out;
}

// A refusal always says something.
std::string reasonText(const std::string &reason)
{
    return reason.empty() ? "no reason given" : reason;
}

// Writes fields one after the other and counts their bytes; once the pipe
// refuses one, nothing more is written.
class Writer {
public:
    explicit Writer(int fd) : fd_(fd) {}
    Writer &bytes(const void *data, std::size_t size)
    {
        ok_ = ok_ && writeAll(fd_, data, size);
        // Counted even after a failure, which does no harm because written() then returns 0.
        written_ += size;
        return *this;
    }
    template <typename T> Writer &value(T v) { return bytes(&v, sizeof v); }
    // Its length, then the text itself, made printable and cut to size.
    Writer &text(const std::string &text)
    {
        // The length sent is that of the converted text, not of the argument, since escapes
        // lengthen it and the cut shortens it.
        const std::string t = wireText(text);
        return value<std::uint32_t>(static_cast<std::uint32_t>(t.size())).bytes(t.data(), t.size());
    }
    std::size_t written() const { return ok_ ? written_ : 0; }

private:
    int fd_;
    bool ok_ = true;
    std::size_t written_ = 0;
};

// Text of `size` bytes, which must be printable ASCII.
std::optional<std::string> pullText(const WirePull &pull, std::uint32_t size)
{
    // Allocates the whole size at once, so callers check it against kMaxReasonBytes first. An
    // empty text still calls pull, with size 0, and needs true from it.
    std::string text(size, '\0');
    if (!pull(text.data(), size))
        return std::nullopt;
    for (const char c : text)
        if (!printable(c))
            throw WireError("text with characters other than printable ASCII");
    return text;
}

std::optional<WireRecord> readRefusal(const WirePull &pull)
{
    std::uint32_t size = 0;
    if (!pullValue(pull, size))
        return std::nullopt;
    // Zero is refused here because the writing side replaces an empty reason with a fixed
    // sentence.
    if (size == 0 || size > kMaxReasonBytes)
        throw WireError("a reason of " + std::to_string(size) + " bytes");
    std::optional<std::string> reason = pullText(pull, size);
    if (!reason)
        return std::nullopt;
    WireRecord record;
    record.refusal = std::move(*reason);
    return record;
}

std::optional<WireRecord> readClip(const WirePull &pull, std::size_t room)
{
    std::uint32_t rate = 0;
    std::uint32_t channels = 0;
    std::uint64_t frames = 0;
    if (!pullValue(pull, rate) || !pullValue(pull, channels) || !pullValue(pull, frames))
        return std::nullopt;
    if (rate == 0 || rate > static_cast<std::uint32_t>(kMaxSampleRate))
        throw WireError("a sample rate of " + std::to_string(rate) + " Hz");
    if (channels < 1 || channels > 2)
        throw WireError(std::to_string(channels) + " channels");
    // The product is taken in 64 bits. At 8000 Hz the limit is 600 * 8000 = 4,800,000 frames; the
    // rate must be checked before it is used here.
    if (frames == 0 || frames > std::uint64_t{kMaxClipSeconds} * rate)
        throw WireError("a clip of " + std::to_string(frames) + " frames");

    // The checks above keep this product small: at most 600 * 384000 frames of 2 channels, or
    // 460,800,000 samples.
    const std::size_t total = static_cast<std::size_t>(frames) * channels;
    // The budget covers the record's head as well as its samples, and is checked before any memory
    // is reserved.
    if (total * sizeof(std::int16_t) + kClipRecordHead > room)
        throw WireError("a clip of " + std::to_string(total * sizeof(std::int16_t)) + " bytes, more than the "
                        + std::to_string(room) + " left of its budget");

    auto clip = std::make_shared<DecodedClip>();
    clip->sampleRate = static_cast<int>(rate);
    clip->channels = static_cast<int>(channels);
    // Room for exactly the declared samples, which fit the budget: no growth
    // by doubling on the way. The pages are touched only as samples arrive.
    clip->samples.reserve(total);
    constexpr std::size_t kChunk = 64 * 1024;
    while (clip->samples.size() < total) {
        const std::size_t have = clip->samples.size();
        // Counts samples, not bytes. A stereo clip of 100,000 frames has 200,000 samples: three
        // chunks of 65,536 and a last one of 3,392.
        const std::size_t n = std::min(kChunk, total - have);
        clip->samples.resize(have + n);
        if (!pull(clip->samples.data() + have, n * sizeof(std::int16_t)))
            return std::nullopt;
    }
    WireRecord record;
    record.clip = std::move(clip);
    return record;
}

} // namespace

std::size_t writeWireOpening(int fd, const WireOpening &opening)
{
    return Writer(fd)
        .bytes(kWireMagic, kWireMagicSize)
        .value<std::uint8_t>(opening.syscallFilter ? 1 : 0)
        .value<std::uint8_t>(static_cast<std::uint8_t>(opening.landlockAbi))
        .text(opening.note)
        .written();
}

std::size_t writeClipRecord(int fd, const DecodedClip &clip)
{
    // The byte count comes from whole frames, so it agrees with the declared number: 5 samples in
    // stereo make 2 frames, and 4 samples or 8 bytes are sent.
    return Writer(fd)
        .value<char>('C')
        .value<std::uint32_t>(static_cast<std::uint32_t>(clip.sampleRate))
        .value<std::uint32_t>(static_cast<std::uint32_t>(clip.channels))
        .value<std::uint64_t>(static_cast<std::uint64_t>(clip.frames()))
        .bytes(clip.samples.data(), static_cast<std::size_t>(clip.frames() * clip.channels) * 2)
        .written();
}

std::size_t writeRefusalRecord(int fd, const std::string &reason)
{
    return Writer(fd).value<char>('R').text(reasonText(reason)).written();
}

std::optional<WireOpening> readWireOpening(const WirePull &pull)
{
    char magic[kWireMagicSize];
    if (!pull(magic, sizeof magic))
        return std::nullopt;
    if (std::memcmp(magic, kWireMagic, sizeof magic) != 0)
        throw WireError("its answer does not start as it should");
    std::uint8_t filter = 0;
    if (!pullValue(pull, filter))
        return std::nullopt;
    // The flag is written as 0 or 1, so any other value shows that the two sides disagree about
    // the bytes.
    if (filter > 1)
        throw WireError("its opening is garbled");
    std::uint8_t landlockAbi = 0;
    std::uint32_t size = 0;
    if (!pullValue(pull, landlockAbi) || !pullValue(pull, size))
        return std::nullopt;
    // Unlike a refusal's reason, a note may be empty, so only the upper limit is checked.
    if (size > kMaxReasonBytes)
        throw WireError("a note of " + std::to_string(size) + " bytes");
    std::optional<std::string> note = pullText(pull, size);
    if (!note)
        return std::nullopt;
    return WireOpening{filter == 1, landlockAbi, std::move(*note)};
}

std::optional<WireRecord> readWireRecord(const WirePull &pull, std::size_t room)
{
    // One byte selects the layout of what follows, and room matters only for clips, as a reason
    // has its own limit.
    char kind = 0;
    if (!pullValue(pull, kind))
        return std::nullopt;
    if (kind == 'R')
        return readRefusal(pull);
    if (kind != 'C')
        throw WireError("a record of unknown kind");
    return readClip(pull, room);
}

} // namespace dulbet
