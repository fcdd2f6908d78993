#pragma once
// The sound back-end of the program: files decoded into memory with FFmpeg,
// played through Qt Multimedia's default audio output.
#include "framework/core/sound.h"

#include <memory>
#include <string>
#include <vector>

namespace dulbet {

class ClipPrefetcher;

// Codes that play() returns when it cannot play; 0 means playing.
inline constexpr int kPlayNoOutputDevice = 1; // the system has no audio output
inline constexpr int kPlayOutputRefused = 2;  // the output would not start

class QtSoundSystem : public SoundSystem {
public:
    // `prefetch` lists files that will be opened: they start decoding on a
    // worker thread at once, and open() of one of them waits for its result.
    // Other files are decoded when opened.
    explicit QtSoundSystem(std::vector<std::string> prefetch = {});
    ~QtSoundSystem() override;

    // Decodes the whole file; throws EMCIDeviceError naming the file and the
    // reason when it cannot. The device plays through the default audio output
    // (taken on its first play); it must be used on the thread that runs the
    // Qt event loop, which is where the end of a clip is noticed.
    std::unique_ptr<SoundDevice> open(const std::string &path) override;

private:
    std::unique_ptr<ClipPrefetcher> prefetch_;
};

} // namespace dulbet
