#include "media/sound/qtsound.h"

#include "media/sound/output.h"
#include "media/sound/prefetch.h"

namespace dulbet {

QtSoundSystem::QtSoundSystem(std::vector<std::string> prefetch)
    : prefetch_(std::make_unique<ClipPrefetcher>(std::move(prefetch)))
{
}

QtSoundSystem::~QtSoundSystem() = default;

std::unique_ptr<SoundDevice> QtSoundSystem::open(const std::string &path)
{
    return makeOutputDevice(prefetch_->get(path));
}

} // namespace dulbet
