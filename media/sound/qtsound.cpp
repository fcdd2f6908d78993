/*
 * Opening a file obtains its decoded clip, notes the clip's format and wraps it in a device; all
 * devices share one output.
 */
#include "media/sound/qtsound.h"

#include "media/sound/decoderprocess.h"
#include "media/sound/output.h"

#include <algorithm>

namespace dulbet {

QtSoundSystem::QtSoundSystem(std::string decoder, std::vector<std::string> files)
    : decoder_(std::make_unique<DecoderProcess>(std::move(decoder), std::move(files))),
      output_(std::make_shared<SoundOutput>())
{
}

QtSoundSystem::~QtSoundSystem() = default;

std::unique_ptr<SoundDevice> QtSoundSystem::open(const std::string &path)
{
    auto clip = decoder_->get(path);
    const ClipFormat format{clip->sampleRate, clip->channels};
    if (std::find(formats_.begin(), formats_.end(), format) == formats_.end())
        formats_.push_back(format);
    return makeOutputDevice(output_, std::move(clip));
}

// Passes on the formats open() has noted so far, so call it after the opens; with none it only
// connects.
void QtSoundSystem::getReady() { output_->getReady(formats_); }

} // namespace dulbet
