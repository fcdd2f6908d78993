#pragma once
// The one place that speaks to X11 directly: what the program must know
// before Qt starts, and what the window manager knows that Qt does not ask it.
#include <QMargins>
#include <chrono>
#include <optional>
#include <string>

class QWidget;

namespace dulbet::x11 {

// Whether the X display accepts a connection ("" for the one DISPLAY names).
bool displayReachable(const std::string &display);

// The frame the window manager will put around `window`, a top-level window
// not shown yet: the manager is asked (_NET_REQUEST_FRAME_EXTENTS); one that
// cannot be asked frames a minimised stand-in with the window's properties,
// which is never seen. Waits at most `patience` for the answer; nothing when
// none comes or Qt does not run on X11.
std::optional<QMargins> frameExtents(QWidget *window, std::chrono::milliseconds patience);

} // namespace dulbet::x11
