#pragma once
// The one place that speaks to X11 directly: what the program must know
// before Qt starts, and what the window manager knows that Qt does not ask it.
#include <QMargins>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QWidget;

namespace dulbet::x11 {

class Connection;

// Returns once the X server has done everything Qt has asked of it so far
// (a round trip on Qt's own connection); at once where Qt does not run on X11.
void sync();

// A connection of the program's own to an X display ("" for the one DISPLAY
// names), opened before Qt starts: whether it opens tells whether the
// display can be reached at all, and FrameExtents then asks its questions on
// it. The names (atoms) those questions use are asked for as it opens, so
// that their answers come while Qt starts.
class Display {
public:
    explicit Display(const std::string &name);
    ~Display();
    Display(const Display &) = delete;
    Display &operator=(const Display &) = delete;

    bool reachable() const;

private:
    friend class FrameExtents;
    std::unique_ptr<Connection> connection_;
};

// The frames the window manager puts around the program's windows, asked on
// one connection that stays open for the program's life. A question returns
// at once; its answer comes with the event loop, so that the manager's work
// overlaps the program's own instead of holding up the window being shown.
class FrameExtents {
public:
    using Answer = std::function<void(std::optional<QMargins>)>;

    // Asks on `display` when Qt runs on X11 (on a connection of its own when
    // that is null); elsewhere every question gets nothing.
    explicit FrameExtents(std::unique_ptr<Display> display = nullptr);
    ~FrameExtents();
    FrameExtents(const FrameExtents &) = delete;
    FrameExtents &operator=(const FrameExtents &) = delete;

    // Asks for the frame the window manager will put around `window`, a
    // top-level window not shown yet: the manager is asked
    // (_NET_REQUEST_FRAME_EXTENTS); one that cannot be asked, or whose
    // answer may not be the frame it draws (where the program is drawn at
    // more than one pixel to its own, or where it has answered no frame at
    // all for a window it frames), frames a minimised stand-in with the
    // window's properties, which is never seen: it lies below every window,
    // and hidden behind `beneath` (a window of the program that is showing)
    // when that is given. `answer` runs exactly once on this thread: at once
    // when the frame is there already or nobody can tell it, otherwise when
    // it comes, or with nothing when it has not come within `patience`.
    void ask(QWidget *window, const QWidget *beneath, std::chrono::milliseconds patience, Answer answer);

    // Takes in answers until `done` holds or no question is left open.
    void waitUntil(const std::function<bool()> &done);

private:
    class Questions;
    std::unique_ptr<Questions> questions_;
};

} // namespace dulbet::x11
