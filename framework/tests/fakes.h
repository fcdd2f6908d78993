/*
 * Lets lesson code run with no display or audio device, keeping the traces in public members that
 * a test reads directly. Showing, raising, hiding and destroying a screen share one log, so their
 * relative order can be checked, while built screens are listed apart by number. Settings such as
 * the desktop or the missing files are read at each call, so changing them affects later calls
 * only.
 */
#pragma once
// A window system and an audio back-end that only record what the lesson
// asks of them.
#include <map>
#include <set>
#include <string>
#include <vector>

#include "framework/core/host.h"
#include "framework/core/screen.h"

namespace dulbet::testing {

struct FakeHost : Host {
    Placement desk{{0, 30, 1280, 740}, {0, 0}, {0, 0}}; // a taskbar on top
    std::vector<std::string> log;
    std::vector<int> built;
    bool quitCalled = false;

    static std::string id(const Screen &s) { return s.instanceName(); }

    void screenBuilt(const Screen &s, ScreenInput &) override { built.push_back(s.number()); }
    void screenDestroyed(const Screen &s) override { log.push_back("destroy " + id(s)); }
    void elementChanged(const Screen &, const Element &, Change) override {}
    Placement placement(const Screen &s) override
    {
        // Only the window size is worked out per screen: a 394 by 172 client area gives 396 by
        // 196.
        Placement p = desk;
        p.window = {s.clientSize().width + 2, s.clientSize().height + 24};
        return p;
    }
    void showWindow(const Screen &s, std::optional<Point> at, const Element *) override
    {
        log.push_back("show " + id(s) + (at ? " placed" : ""));
    }
    void raiseWindow(const Screen &s, const Element *) override { log.push_back("raise " + id(s)); }
    void hideWindow(const Screen &s) override { log.push_back("hide " + id(s)); }
    void quit() override { quitCalled = true; }
    // Eight pixels a character and 23 high: enough to follow a label's size.
    Size textSize(const Font &, std::string_view text) override { return {int(text.size()) * 8, 23}; }
};

struct FakeDevice : SoundDevice {
    // Position moves only when a test sets it or the device is rewound; playing leaves it alone.
    std::int64_t len = 100, pos = 0;
    int plays = 0, seeks = 0;
    std::int64_t length() const override { return len; }
    std::int64_t position() const override { return pos; }
    void seekToStart() override { pos = 0, ++seeks; }
    int play() override { return ++plays, 0; }
};

struct FakeSounds : SoundSystem {
    std::set<std::string> missing; // file names that fail to open
    std::vector<std::string> opened;
    // Borrowed pointers, valid only while whoever called open keeps the device; opening the same
    // file name again replaces the entry.
    std::map<std::string, FakeDevice *> devices;
    std::unique_ptr<SoundDevice> open(const std::string &path) override
    {
        // Without a slash, npos + 1 wraps to 0 and the whole path is kept.
        const std::string file = path.substr(path.find_last_of('/') + 1);
        if (missing.count(file))
            throw EMCIDeviceError("Cannot open \"" + path + "\": No such file or directory");
        opened.push_back(path);
        auto d = std::make_unique<FakeDevice>();
        devices[file] = d.get();
        return d;
    }
};

} // namespace dulbet::testing
