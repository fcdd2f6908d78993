#pragma once
// Plays decoded clips on the sound server's default output, through libpulse
// (PulseAudio, or PipeWire's pulse server).
//
// The way to the server (libpulse, loaded when first needed, and one
// connection shared by every device) is a SoundOutput. Told to get ready, it
// connects on a thread of its own and keeps one stream ready, connected and
// corked, for each kind of clip, so that a play only hands the stream its
// samples and starts it: a word is heard as quickly as the server plays what
// a stream is given. Otherwise the first play connects, and a play that finds
// no stream ready opens one. Each play has a stream of its own, closed once
// the clip has been heard to its end.
//
// A device belongs to the thread that made it, which must run a Qt event
// loop: the end of a clip, or the server going away under it, is noticed
// there, as a queued event, never inside a call of the device.
#include "framework/core/sound.h"
#include "media/sound/wire/clip.h"

#include <memory>
#include <thread>
#include <vector>

namespace dulbet {

// Codes that play() returns when it cannot play; 0 means playing.
inline constexpr int kPlayNoOutputDevice = 1; // no sound server answers
inline constexpr int kPlayOutputRefused = 2;  // the server would not take the clip

// What kind of stream a clip needs.
struct ClipFormat {
    int sampleRate = 0;
    int channels = 0;
    friend auto operator<=>(const ClipFormat &, const ClipFormat &) = default;
};

class SoundOutput {
public:
    SoundOutput();
    // Waits for a connection under way, then closes it.
    ~SoundOutput();
    SoundOutput(const SoundOutput &) = delete;
    SoundOutput &operator=(const SoundOutput &) = delete;

    // Connects to the server on a thread of its own and keeps a stream ready
    // for each of `formats`; returns at once. Where no server answers,
    // nothing happens until the next play, which tries again.
    void getReady(std::vector<ClipFormat> formats);

    class State;

private:
    friend std::unique_ptr<SoundDevice> makeOutputDevice(std::shared_ptr<SoundOutput> output,
                                                         std::shared_ptr<const DecodedClip> clip);
    std::shared_ptr<State> state_;
    std::jthread connecting_;
};

std::unique_ptr<SoundDevice> makeOutputDevice(std::shared_ptr<SoundOutput> output,
                                              std::shared_ptr<const DecodedClip> clip);

} // namespace dulbet
