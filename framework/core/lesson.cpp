/*
 * Owns the screens and keeps track of the active one. build() must come before start(), which
 * needs a main window to show. Navigation arrives here from the screens, and the results go back
 * through them to the host.
 */
#include "framework/core/lesson.h"

#include <stdexcept>

namespace dulbet {

Lesson::Lesson(Host &host, SoundSystem &sounds, std::string soundFolder)
    : host_(host), sounds_(sounds), soundFolder_(std::move(soundFolder))
{
}

Lesson::~Lesson() { destroyScreens(); }

void Lesson::build(const std::vector<Builder> &builders)
{
    // The screen is stored before its sounds open, so that if opening throws, destroyScreens()
    // still finds it and tears down its window.
    for (const auto &make : builders) {
        screens_.push_back(make(*this));
        Screen &s = *screens_.back();
        host_.screenBuilt(s, s); // window, elements and pictures
        s.openSounds();
    }
}

void Lesson::start()
{
    running_ = true;
    showScreen(*mainWindow());
}

void Lesson::destroyScreens()
{
    while (!screens_.empty()) {
        Screen &s = *screens_.back();
        s.closeSounds();
        // The host is told while the screen still exists, since it receives a reference to it.
        host_.screenDestroyed(s);
        screens_.pop_back();
    }
    active_ = nullptr;
}

Screen &Lesson::screen(int number)
{
    for (auto &s : screens_)
        if (s->number() == number)
            return *s;
    throw std::out_of_range("no screen " + twoDigits(number));
}

void Lesson::closeScreen(Screen &screen)
{
    if (&screen == mainWindow()) {
        running_ = false;
        host_.quit();
        return;
    }
    if (!screen.isVisible())
        return;
    screen.disappear();
    // The title screen stays open underneath and becomes the active window.
    active_ = mainWindow();
}

void Lesson::showScreen(Screen &screen)
{
    if (screen.isVisible()) {
        active_ = &screen;
        screen.comeToTop();
        return;
    }
    std::optional<Point> at;
    // Stays empty for a screen placed before, so its window is shown without a new position.
    if (!screen.isPlaced()) {
        const Placement p = host_.placement(screen);
        at = &screen == mainWindow() ? centreTitleScreen(p.workArea, p.desktopOrigin, p.window)
                                     : centreOnWorkArea(p.workArea, p.window);
    }
    active_ = &screen;
    screen.appear(at);
}

} // namespace dulbet
