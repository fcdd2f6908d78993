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

// Whether the X display accepts a connection ("" for the one DISPLAY names).
bool displayReachable(const std::string &display);

// The frames the window manager puts around the program's windows, asked on
// one connection that stays open for the program's life. A question returns
// at once; its answer comes with the event loop, so that the manager's work
// overlaps the program's own instead of holding up the window being shown.
class FrameExtents {
public:
    using Answer = std::function<void(std::optional<QMargins>)>;

    // Connects when Qt runs on X11; elsewhere every question gets nothing.
    FrameExtents();
    ~FrameExtents();
    FrameExtents(const FrameExtents &) = delete;
    FrameExtents &operator=(const FrameExtents &) = delete;

    // Asks for the frame the window manager will put around `window`, a
    // top-level window not shown yet: the manager is asked
    // (_NET_REQUEST_FRAME_EXTENTS); one that cannot be asked, or whose
    // answer may not be the frame it draws (where the program is drawn at
    // more than one pixel to its own), frames a minimised stand-in with the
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
