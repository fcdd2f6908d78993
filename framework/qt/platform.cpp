#include "framework/qt/platform.h"

#include <cstdlib>
#include <cstring>

namespace dulbet {

static bool isSet(const char *v) { return v && *v; }

// The value of one of Qt's own options (-platform NAME, also spelt --platform).
static const char *qtOption(int argc, const char *const *argv, const char *name)
{
    const char *value = nullptr;
    for (int i = 1; i + 1 < argc; ++i) {
        const char *a = argv[i];
        if (a[0] != '-')
            continue;
        a += a[1] == '-' ? 2 : 1;
        if (std::strcmp(a, name) == 0)
            value = argv[++i];
    }
    return value;
}

PlatformChoice choosePlatform(int argc, const char *const *argv, const PlatformEnvironment &env)
{
    PlatformChoice choice;
    const char *option = qtOption(argc, argv, "platform");
    const char *chosen = isSet(option) ? option : env.qpaPlatform;
    const char *displayOption = qtOption(argc, argv, "display");
    choice.display = displayOption ? displayOption : "";
    if (isSet(chosen)) {
        // The user's choice stands; only a plain X11 choice is checked here,
        // as Qt would abort on an unreachable X display.
        choice.checkDisplay = std::strncmp(chosen, "xcb", 3) == 0 && std::strchr(chosen, ';') == nullptr;
        return choice;
    }
    choice.platform = "xcb";
    choice.checkDisplay = true;
    if (!displayOption && !isSet(env.display)) {
        if (isSet(env.waylandDisplay))
            choice.error = std::string("dulbet: the lesson needs X11 or XWayland, but this session has only the Wayland display \"") +
                           env.waylandDisplay + "\" (DISPLAY is not set)";
        else
            choice.error = "dulbet: cannot open the display (DISPLAY is not set)";
    }
    return choice;
}

PlatformEnvironment processEnvironment()
{
    return {std::getenv("QT_QPA_PLATFORM"), std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY")};
}

} // namespace dulbet
