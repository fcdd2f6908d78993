#pragma once
// Plays a decoded clip on the sound server's default output, through libpulse
// (PulseAudio, or PipeWire's pulse server).
//
// Nothing talks to the server until the first play: the connection is made
// then, shared by every device that plays, and closed when the last of them
// is gone. Each play opens its own stream and closes it once the clip has
// been heard to its end.
//
// A device belongs to the thread that made it, which must run a Qt event
// loop: the end of a clip, or the server going away under it, is noticed
// there, as a queued event, never inside a call of the device.
#include "framework/core/sound.h"
#include "media/sound/wire/clip.h"

#include <memory>

namespace dulbet {

// Codes that play() returns when it cannot play; 0 means playing.
inline constexpr int kPlayNoOutputDevice = 1; // no sound server answers
inline constexpr int kPlayOutputRefused = 2;  // the server would not take the clip

std::unique_ptr<SoundDevice> makeOutputDevice(std::shared_ptr<const DecodedClip> clip);

} // namespace dulbet
