// The same program with a sound back-end that plays nothing and links no
// decoder: the baseline that start-up with sounds is measured against.
#include "app/run.h"

namespace {

struct SilentDevice : dulbet::SoundDevice {
    std::int64_t length() const override { return 0; }
    std::int64_t position() const override { return 0; }
    void seekToStart() override {}
    int play() override { return 0; }
};

struct SilentSystem : dulbet::SoundSystem {
    std::unique_ptr<dulbet::SoundDevice> open(const std::string &) override { return std::make_unique<SilentDevice>(); }
};

} // namespace

int main(int argc, char **argv)
{
    return dulbet::runLesson(argc, argv, [](const auto &, const auto &) { return std::make_unique<SilentSystem>(); });
}
