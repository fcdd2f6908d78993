#pragma once
// The sound back-end of the program: files decoded into memory with FFmpeg,
// played on the sound server's default output (see output.h).
#include "framework/core/sound.h"
#include "media/sound/output.h"

#include <memory>
#include <string>
#include <vector>

namespace dulbet {

class ClipPrefetcher;

class QtSoundSystem : public SoundSystem {
public:
    // `prefetch` lists files that will be opened: they start decoding on a
    // worker thread at once, and open() of one of them waits for its result.
    // Other files are decoded when opened.
    explicit QtSoundSystem(std::vector<std::string> prefetch = {});
    ~QtSoundSystem() override;

    // Decodes the whole file; throws EMCIDeviceError naming the file and the
    // reason when it cannot. The device plays through the default output of
    // the sound server (reached on its first play); it must be used on the
    // thread that runs the Qt event loop, which is where the end of a clip is
    // noticed.
    std::unique_ptr<SoundDevice> open(const std::string &path) override;

private:
    std::unique_ptr<ClipPrefetcher> prefetch_;
};

} // namespace dulbet
