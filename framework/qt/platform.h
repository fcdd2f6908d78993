#pragma once
// Which of Qt's platforms the lesson runs on, decided before Qt starts.
//
// The lesson places and owns its windows itself, which only X11 allows, so it
// runs through X11 (XWayland in a Wayland session) unless the user picked a
// platform, with QT_QPA_PLATFORM or Qt's own -platform option.
#include <string>

namespace dulbet {

class Language;

struct PlatformChoice {
    // The platform to ask Qt for; empty when the user's own choice stands.
    std::string platform;
    // The X display to check before Qt starts ("" for $DISPLAY); only
    // meaningful when checkDisplay is set.
    std::string display;
    bool checkDisplay = false;
    // Set when the lesson cannot start at all: the one line to print, in
    // the language given.
    std::string error;
};

struct PlatformEnvironment {
    const char *qpaPlatform = nullptr;    // QT_QPA_PLATFORM
    const char *display = nullptr;        // DISPLAY
    const char *waylandDisplay = nullptr; // WAYLAND_DISPLAY
};

PlatformChoice choosePlatform(int argc, const char *const *argv, const PlatformEnvironment &env,
                              const Language &language);

// The line that says the X display cannot be opened: the one named, or
// $DISPLAY when that is null; DISPLAY may be unset.
std::string cannotOpenDisplay(const char *display, const Language &language);

// The environment of this process.
PlatformEnvironment processEnvironment();

} // namespace dulbet
