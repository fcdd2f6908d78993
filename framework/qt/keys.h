#pragma once
// Which of the lesson's keys a key press is.
#include <QKeyEvent>

#include "framework/core/element.h"

namespace dulbet {

// The lesson key of a press, or none: Alt alone with an arrow, Enter, P or a
// key of the row of digits. Everything else, AltGr among it, is left to the
// text box and to the desktop.
Key lessonKey(const QKeyEvent &event);

} // namespace dulbet
