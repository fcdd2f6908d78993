#pragma once
// Decoding a sound file into memory, with FFmpeg. This runs only inside the
// decoder helper program, dulbet-decode, never in the lesson process, which
// gets the clips through a pipe (media/sound/wire/).
#include "media/sound/wire/clip.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace dulbet {

// Where the bytes of a sound file come from: an open file, or memory.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Reads up to `size` bytes; returns how many (0 at the end) or -errno.
    virtual int read(std::uint8_t *buf, int size) = 0;
    // Moves to `offset` from the start; returns the new offset or -errno.
    virtual std::int64_t seek(std::int64_t offset) = 0;
    // The whole size in bytes, or -errno.
    virtual std::int64_t size() = 0;
};

// Decodes the first audio stream of `in`, keeping its sample rate; more than
// two channels are mixed down to two. Opens nothing itself, so it runs inside
// the sandbox. Throws SoundRefused with the reason on anything that is not a
// playable sound: not a media file, no audio stream, no decoder, nothing
// decodable, too long. A sound whose declared or decoded length comes to more
// than `maxBytes` of samples is refused before memory is taken for it.
DecodedClip decodeSound(ByteSource &in, std::size_t maxBytes = SIZE_MAX);

// The reason a file is not a playable sound, without the file's name.
struct SoundRefused {
    std::string reason;
};

// A sound file opened for decodeSound: its descriptor (read-only,
// close-on-exec, not owned here) and its size, taken when it was opened so
// that nothing needs to look at the file again.
struct OpenedSound {
    int fd = -1;
    std::int64_t size = 0;
};

// Opens the file at `path`, or throws SoundRefused when it is missing, not a
// regular file or unreadable.
OpenedSound openSoundFile(const std::string &path);

// A ByteSource over an opened file, which it does not own.
class FileSource final : public ByteSource {
public:
    explicit FileSource(OpenedSound file) : file_(file) {}
    int read(std::uint8_t *buf, int size) override;
    std::int64_t seek(std::int64_t offset) override;
    std::int64_t size() override { return file_.size; }

private:
    OpenedSound file_;
};

// A ByteSource over bytes in memory, which it does not own.
class MemorySource final : public ByteSource {
public:
    MemorySource(const std::uint8_t *data, std::size_t size) : data_(data), size_(size) {}
    int read(std::uint8_t *buf, int size) override;
    std::int64_t seek(std::int64_t offset) override;
    std::int64_t size() override { return static_cast<std::int64_t>(size_); }

private:
    const std::uint8_t *data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

// openSoundFile + decodeSound in one, for a caller outside the sandbox.
// Throws dulbet::EMCIDeviceError with "Cannot open "<path>": <reason>".
DecodedClip decodeSoundFile(const std::string &path);

// The version of the FFmpeg that decodes, as FFmpeg names it ("5.1.9-0+deb12u1"
// for a build of Debian's source).
const char *ffmpegVersion();

} // namespace dulbet
