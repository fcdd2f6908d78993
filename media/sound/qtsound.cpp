#include "media/sound/qtsound.h"

#include "media/sound/decoderprocess.h"
#include "media/sound/output.h"

namespace dulbet {

QtSoundSystem::QtSoundSystem(std::string decoder, std::vector<std::string> files)
    : decoder_(std::make_unique<DecoderProcess>(std::move(decoder), std::move(files)))
{
}

QtSoundSystem::~QtSoundSystem() = default;

std::unique_ptr<SoundDevice> QtSoundSystem::open(const std::string &path)
{
    return makeOutputDevice(decoder_->get(path));
}

} // namespace dulbet
