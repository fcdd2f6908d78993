#pragma once
// What the X11 window manager knows that Qt does not ask it.
#include <QMargins>
#include <optional>

class QWidget;

namespace dulbet {

// The frame the window manager will put around a window that is not yet
// mapped (_NET_REQUEST_FRAME_EXTENTS); nothing when no window manager answers.
std::optional<QMargins> frameExtents(QWidget *window);

} // namespace dulbet
