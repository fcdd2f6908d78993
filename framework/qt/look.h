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

inline QFont font(const Font &f)
{
    QFont q;
    // Where Calibri is missing, Carlito (the same metrics) stands in.
    if (f.family == "Calibri")
        q.setFamilies({QStringLiteral("Calibri"), QStringLiteral("Carlito")});
    else
        q.setFamily(QString::fromStdString(f.family));
    q.setPixelSize(f.pixels);
    q.setItalic(f.italic);
    return q;
}

} // namespace dulbet::look
