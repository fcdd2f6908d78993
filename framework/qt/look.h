#pragma once
// The common look: colours and fonts of the lesson's windows.
#include <QColor>
#include <QFont>

#include "framework/core/element.h"

namespace dulbet::look {

// clMoneyGreen
inline const QColor background{192, 220, 192};
// The system's button highlight and shadow, as the panels' bevel uses them.
inline const QColor buttonHighlight{255, 255, 255};
inline const QColor buttonShadow{160, 160, 160};
inline const QColor windowText{0, 0, 0};

inline QColor textColour(TextColour c)
{
    return c == TextColour::Black ? QColor(0, 0, 0) : windowText;
}

// The font a lesson's font is drawn in. Where its family is not installed,
// the first installed one of those that stand in for it is asked for by name
// (see look.cpp). Needs the Qt application object.
QFont font(const Font &f);

} // namespace dulbet::look
