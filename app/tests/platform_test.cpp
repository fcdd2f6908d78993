// The platform the lesson asks Qt for, from the environment and Qt's options.
#include <gtest/gtest.h>

#include <vector>

#include "framework/qt/language.h"
#include "framework/qt/platform.h"

using namespace dulbet;

TEST(PlatformChoice, X11UnlessTheUserChoseAndOneLineWhenThereIsNoX11)
{
    const std::string waylandOnly =
        "dulbet: the lesson needs X11 or XWayland, but this session has only the Wayland display \"wayland-0\" (DISPLAY is not set)";
    const std::string noDisplay = "dulbet: cannot open the display (DISPLAY is not set)";
    struct Case {
        std::vector<const char *> args;
        PlatformEnvironment env;
        std::string platform, display;
        bool check;
        std::string error;
    };
    const Case cases[] = {
        // A Wayland session with XWayland: X11 all the same.
        {{}, {nullptr, ":0", "wayland-0"}, "xcb", "", true, ""},
        {{}, {"", ":0", nullptr}, "xcb", "", true, ""},
        {{}, {nullptr, nullptr, "wayland-0"}, "xcb", "", true, waylandOnly},
        {{}, {nullptr, "", "wayland-0"}, "xcb", "", true, waylandOnly},
        {{}, {nullptr, nullptr, nullptr}, "xcb", "", true, noDisplay},
        // Qt's -display names the X server, with or without DISPLAY.
        {{"-display", ":7"}, {nullptr, nullptr, "wayland-0"}, "xcb", ":7", true, ""},
        {{"--display", ":7"}, {nullptr, ":0", nullptr}, "xcb", ":7", true, ""},
        // The user's choice stands; only a plain X11 choice is checked first.
        {{}, {"wayland", nullptr, "wayland-0"}, "", "", false, ""},
        {{}, {"wayland;xcb", ":0", "wayland-0"}, "", "", false, ""},
        {{}, {"offscreen", nullptr, nullptr}, "", "", false, ""},
        {{}, {"xcb", nullptr, "wayland-0"}, "", "", true, ""},
        {{"-platform", "wayland"}, {nullptr, ":0", "wayland-0"}, "", "", false, ""},
        {{"--platform", "offscreen"}, {"xcb", nullptr, nullptr}, "", "", false, ""},
        {{"-platform", "xcb", "-display", ":3"}, {"wayland", nullptr, nullptr}, "", ":3", true, ""},
        // Other arguments are not Qt's business here; a trailing option has no value.
        {{"--lesson", "wayland", "-platform"}, {nullptr, ":0", nullptr}, "xcb", "", true, ""},
    };
    for (const Case &c : cases) {
        std::vector<const char *> argv{"dulbet"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const PlatformChoice got = choosePlatform(int(argv.size()), argv.data(), c.env, Language());
        const std::string what = c.args.empty() ? "(no arguments)" : std::string(c.args[0]) + "...";
        EXPECT_EQ(got.platform, c.platform) << what;
        EXPECT_EQ(got.display, c.display) << what;
        EXPECT_EQ(got.checkDisplay, c.check) << what;
        EXPECT_EQ(got.error, c.error) << what;
    }
}
