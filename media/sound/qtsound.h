#pragma once
// The sound back-end of the program: files decoded into memory by the decoder
// helper, played on the sound server's default output (see output.h).
#include "framework/core/sound.h"
#include "media/sound/output.h"

#include <memory>
#include <string>
#include <vector>

namespace dulbet {

class DecoderProcess;

class QtSoundSystem : public SoundSystem {
public:
    // `files` lists the files that will be opened: the decoder helper
    // `decoder` starts on them at once, and open() of one of them waits for
    // its result. Any other file cannot be opened.
    QtSoundSystem(std::string decoder, std::vector<std::string> files);
    ~QtSoundSystem() override;

    // Takes the whole decoded file; throws EMCIDeviceError naming the file and the
    // reason when it cannot. The device plays through the default output of
    // the sound server (reached by getReady(), or on the first play); it must
    // be used on the thread that runs the Qt event loop, which is where the
    // end of a clip is noticed.
    std::unique_ptr<SoundDevice> open(const std::string &path) override;
    // Connects to the sound server on a thread of its own and keeps a stream
    // ready for the kinds of clip opened so far.
    void getReady() override;

private:
    std::unique_ptr<DecoderProcess> decoder_;
    std::shared_ptr<SoundOutput> output_;
    std::vector<ClipFormat> formats_; // of the clips opened
};

} // namespace dulbet
