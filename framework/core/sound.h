#pragma once
// The sound element's view of the audio back-end. The lesson logic only ever
// talks to these two interfaces, so it runs and is tested without any audio.
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

namespace dulbet {

// Raised while a screen is built when its sound file cannot be opened.
// The message is the system's text for the reason and names the file.
class EMCIDeviceError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    static constexpr const char *kindName = "EMCIDeviceError";
};

// The message of a sound file that cannot be opened, as the lesson shows it.
inline std::string cannotOpen(const std::string &path, const std::string &reason)
{
    return "Cannot open \"" + path + "\": " + reason;
}

// One opened clip. Positions and the length are in sample frames.
class SoundDevice {
public:
    virtual ~SoundDevice() = default;
    virtual std::int64_t length() const = 0;
    virtual std::int64_t position() const = 0;
    virtual void seekToStart() = 0;
    // Starts playing from the current position to the end and returns at once.
    // A device that is already playing keeps playing where it is.
    // Returns 0 when playing, a non-zero code when the output refused.
    virtual int play() = 0;
};

class SoundSystem {
public:
    virtual ~SoundSystem() = default;
    // Opens (decodes) a file; throws EMCIDeviceError on any failure.
    virtual std::unique_ptr<SoundDevice> open(const std::string &path) = 0;
    // Every file is open and the lesson can be seen: whatever playing needs
    // first (the way to the sound server) may be made ready now. Returns at
    // once; the work is done off the caller's thread.
    virtual void getReady() {}
};

} // namespace dulbet
