/*
 * Writes and reads the answer stream field by field, so the order of the calls on each side is the
 * format itself. The writers chain their fields with && and stop at the first that fails, which
 * can leave half a record behind, so nothing more should be written after a false. The readers get
 * their bytes through the caller's pull, check a field before relying on it and throw at the first
 * one out of range.
 */
#include "media/sound/clipwire.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace dulbet {
namespace {

// A pipe may take part of a write: of 100000 bytes it may accept 65536, and the loop then offers
// the other 34464. An interrupted write is tried again; any other error, or a write of nothing,
// gives false. Size 0 gives true without a write.
bool writeAll(int fd, const void *data, std::size_t size)
{
    const auto *p = static_cast<const char *>(data);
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

template <typename T> bool writeValue(int fd, T v) { return writeAll(fd, &v, sizeof v); }

template <typename T> T pullValue(const WirePull &pull)
{
    T v{};
    pull(&v, sizeof v);
    return v;
}

} // namespace

bool writeWireStart(int fd)
{
    return writeAll(fd, kWireMagic, kWireMagicSize);
}

// 1000 stereo frames make a header of 1 + 4 + 4 + 8 = 17 bytes and 1000 x 2 x 2 = 4000 bytes of
// samples.
bool writeClipRecord(int fd, const DecodedClip &clip)
{
    return writeValue<char>(fd, 'C') && writeValue<std::uint32_t>(fd, static_cast<std::uint32_t>(clip.sampleRate))
        && writeValue<std::uint32_t>(fd, static_cast<std::uint32_t>(clip.channels))
        && writeValue<std::uint64_t>(fd, static_cast<std::uint64_t>(clip.frames()))
        && writeAll(fd, clip.samples.data(), static_cast<std::size_t>(clip.frames() * clip.channels) * 2);
}

bool writeRefusalRecord(int fd, const std::string &reason)
{
    const std::string r = reason.substr(0, kMaxReasonBytes);
    return writeValue<char>(fd, 'R') && writeValue<std::uint32_t>(fd, static_cast<std::uint32_t>(r.size()))
        && writeAll(fd, r.data(), r.size());
}

void readWireStart(const WirePull &pull)
{
    char magic[kWireMagicSize];
    pull(magic, sizeof magic);
    if (std::memcmp(magic, kWireMagic, sizeof magic) != 0)
        throw WireError("its answer does not start as it should");
}

WireRecord readWireRecord(const WirePull &pull)
{
    WireRecord record;
    const char kind = pullValue<char>(pull);
    if (kind == 'R') {
        const auto size = pullValue<std::uint32_t>(pull);
        if (size == 0 || size > kMaxReasonBytes)
            throw WireError("a reason of " + std::to_string(size) + " bytes");
        record.refusal.resize(size);
        // The check compares unsigned bytes, so those from 0x80 up, as in UTF-8 text, pass.
        pull(record.refusal.data(), size);
        // Plain text only: it ends up in a message box and on a terminal.
        for (const char c : record.refusal)
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
                throw WireError("a reason with control characters");
        return record;
    }
    if (kind != 'C')
        throw WireError("a record of unknown kind");

    const auto rate = pullValue<std::uint32_t>(pull);
    const auto channels = pullValue<std::uint32_t>(pull);
    const auto frames = pullValue<std::uint64_t>(pull);
    if (rate == 0 || rate > static_cast<std::uint32_t>(kMaxSampleRate))
        throw WireError("a sample rate of " + std::to_string(rate) + " Hz");
    if (channels < 1 || channels > 2)
        throw WireError(std::to_string(channels) + " channels");
    // The rate is checked before this, since the bound is worked out from it.
    if (frames == 0 || frames > std::uint64_t{kMaxClipSeconds} * rate)
        throw WireError("a clip of " + std::to_string(frames) + " frames");

    auto clip = std::make_shared<DecodedClip>();
    clip->sampleRate = static_cast<int>(rate);
    clip->channels = static_cast<int>(channels);
    // Grown as the samples come, so a false length costs no memory.
    const std::size_t total = static_cast<std::size_t>(frames) * channels;
    constexpr std::size_t kChunk = 64 * 1024;
    // 200000 samples come in four pulls: three of 65536 and one of 3392.
    while (clip->samples.size() < total) {
        const std::size_t have = clip->samples.size();
        const std::size_t n = std::min(kChunk, total - have);
        clip->samples.resize(have + n);
        pull(clip->samples.data() + have, n * sizeof(std::int16_t));
    }
    record.clip = std::move(clip);
    return record;
}

} // namespace dulbet
