#include "framework/qt/keys.h"

namespace dulbet {

namespace {

// The X key codes of the row of digits, 1 to 9 (XWayland has the same).
// Some layouts type other signs there without Shift (French: & é " ' ( …);
// the learner presses the same key as on any other layout.
constexpr quint32 firstDigitKeyCode = 10;

} // namespace

Key lessonKey(const QKeyEvent &event)
{
    // Alt and nothing else: with Shift, Control or the logo key it is
    // another key. AltGr (ISO level 3) is no Alt to Qt, and types.
    if ((event.modifiers() & ~Qt::KeypadModifier) != Qt::AltModifier)
        return {};
    const bool keypad = event.modifiers() & Qt::KeypadModifier;
    switch (event.key()) {
    case Qt::Key_Right:
        return keypad ? Key{} : Key{Key::Base::Right};
    case Qt::Key_Left:
        return keypad ? Key{} : Key{Key::Base::Left};
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return {Key::Base::Enter};
    case Qt::Key_P:
        return {Key::Base::P};
    default:
        break;
    }
    // The keypad is the screen reader's.
    if (keypad)
        return {};
    if (event.key() >= Qt::Key_1 && event.key() <= Qt::Key_9)
        return {Key::Base::Digit, event.key() - Qt::Key_0};
    const quint32 code = event.nativeScanCode();
    if (code >= firstDigitKeyCode && code < firstDigitKeyCode + 9)
        return {Key::Base::Digit, int(code - firstDigitKeyCode) + 1};
    return {};
}

} // namespace dulbet
