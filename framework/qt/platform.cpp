#include "framework/qt/platform.h"

#include <QCoreApplication>
#include <cstdlib>
#include <cstring>

#include "framework/qt/language.h"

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

// What the terminal is told when there is no display to show the lesson on.
static const char noDisplay[] = QT_TRANSLATE_NOOP("Display", "cannot open the display (DISPLAY is not set)");
static const char unreachable[] = QT_TRANSLATE_NOOP("Display", "cannot open the display \"%1\"");
static const char onlyWayland[] = QT_TRANSLATE_NOOP(
    "Display", "the lesson needs X11 or XWayland, but this session has only the Wayland display \"%1\" "
               "(DISPLAY is not set)");

// One line for the terminal, after the program's name.
static std::string line(const Language &language, const char *text, const char *argument = nullptr)
{
    QString said = language.translation("Display", text);
    if (argument)
        said = said.arg(QString::fromLocal8Bit(argument));
    return "dulbet: " + said.toStdString();
}

std::string cannotOpenDisplay(const char *display, const Language &language)
{
    return isSet(display) ? line(language, unreachable, display) : line(language, noDisplay);
}

PlatformChoice choosePlatform(int argc, const char *const *argv, const PlatformEnvironment &env,
                              const Language &language)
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
    if (!displayOption && !isSet(env.display))
        choice.error = isSet(env.waylandDisplay) ? line(language, onlyWayland, env.waylandDisplay)
                                                 : cannotOpenDisplay(nullptr, language);
    return choice;
}

PlatformEnvironment processEnvironment()
{
    return {std::getenv("QT_QPA_PLATFORM"), std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY")};
}

} // namespace dulbet
