#pragma once
// The application: builds the screens, owns them, moves the learner between
// them and ends the program.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/core/host.h"
#include "framework/core/screen.h"
#include "framework/core/sound.h"

namespace dulbet {

class Lesson {
public:
    using Builder = std::function<std::unique_ptr<Screen>(Lesson &)>;

    // soundFolder is prepended to each sound element's file name.
    Lesson(Host &host, SoundSystem &sounds, std::string soundFolder);
    ~Lesson();
    Lesson(const Lesson &) = delete;
    Lesson &operator=(const Lesson &) = delete;

    // Builds the screens in order; the first becomes the main window. A failure
    // (a sound file that cannot be opened) propagates; what was built stays
    // until destroyScreens().
    void build(const std::vector<Builder> &builders);
    // The event loop's first act: show the main window.
    void start();
    // Destroys every screen, the last built first, closing its sound elements.
    void destroyScreens();

    Screen &screen(int number);
    Screen *mainWindow() const { return screens_.empty() ? nullptr : screens_.front().get(); }
    const std::vector<std::unique_ptr<Screen>> &screens() const { return screens_; }
    Screen *activeScreen() const { return active_; }
    bool isRunning() const { return running_; }

    Host &host() { return host_; }
    SoundSystem &sounds() { return sounds_; }
    const std::string &soundFolder() const { return soundFolder_; }

    // Close screen and show screen, as every navigation uses them.
    void closeScreen(Screen &screen);
    void showScreen(Screen &screen);

private:
    Host &host_;
    SoundSystem &sounds_;
    std::string soundFolder_;
    std::vector<std::unique_ptr<Screen>> screens_;
    Screen *active_ = nullptr;
    bool running_ = false;
};

} // namespace dulbet
