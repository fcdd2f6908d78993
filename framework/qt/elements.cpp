/*
 * Draws the lesson's elements and turns mouse input into a callback. Clickable tracks the press
 * and release and runs the callback; PanelButton and PictureBox hand theirs to it and add the
 * painting. PictureBox takes its size from drawnSize() for both the plain picture and the cached
 * sharp one, so the two cover the same area. TextBox and TextLabel carry text and run no callback.
 */
#include "framework/qt/elements.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <utility>

#include "framework/core/geometry.h"
#include "framework/qt/look.h"

namespace dulbet {

Clickable::Clickable(QWidget *parent, std::function<void()> onClick) : QWidget(parent), onClick_(std::move(onClick))
{
    // A click leaves the keyboard focus, and so the text box's caret, where it was.
    setFocusPolicy(Qt::NoFocus);
}

void Clickable::mousePressEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton)
        pressed_ = true;
}

void Clickable::mouseReleaseEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton)
        return;
    // In a box 100 pixels wide x runs from 0 to 99, so a release at x = 100 is outside and drops
    // the press.
    const bool click = pressed_ && rect().contains(e->position().toPoint());
    pressed_ = false;
    if (click)
        this->click();
}

void Clickable::click()
{
    // Calling an empty std::function would throw.
    if (onClick_)
        onClick_();
}

// Qt sends the second press of a double click here instead of to mousePressEvent; with pressed_
// false the release after it does nothing, so a double click runs the callback once.
void Clickable::mouseDoubleClickEvent(QMouseEvent *) { pressed_ = false; }

PanelButton::PanelButton(QWidget *parent, const QString &caption, std::function<void()> onClick)
    : Clickable(parent, std::move(onClick)), caption_(caption)
{
}

void PanelButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // The last column and row: 79 and 19 for an 80 by 20 button. The highlight stops one pixel
    // short of them, leaving those corners to the shadow.
    const int r = width() - 1, b = height() - 1;
    p.setPen(look::buttonHighlight);
    p.drawLine(0, 0, r - 1, 0);
    p.drawLine(0, 0, 0, b - 1);
    p.setPen(look::buttonShadow);
    p.drawLine(r, 0, r, b);
    p.drawLine(0, b, r, b);
    p.setPen(look::windowText);
    p.setFont(font());
    p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, caption_);
}

PictureBox::PictureBox(QWidget *parent, QImage picture, std::function<QImage()> doubleSize,
                       std::function<void()> onClick)
    : Clickable(parent, std::move(onClick)), picture_(std::move(picture)), doubleSize_(std::move(doubleSize))
{
}

QPixmap PictureBox::sharpPicture(qreal devicePixelRatio)
{
    if (devicePixelRatio < 2 || !doubleSize_)
        return {};
    // At exactly twice the drawn size the variant's own pixels are drawn.
    const QSize device = (QSizeF(drawnSize()) * devicePixelRatio).toSize();
    // The scaled pixmap is kept between paints and made again only for a new size or ratio. A
    // picture drawn at 100 by 60 needs 200 by 120 at ratio 2, and 250 by 150 at 2.5.
    if (sharp_.size() != device || sharp_.devicePixelRatio() != devicePixelRatio) {
        const QImage source = doubleSize_();
        if (source.isNull())
            return {};
        sharp_ = QPixmap::fromImage(source.scaled(device, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        // With the ratio set, 200 device pixels cover 100 of the widget's at ratio 2; the check
        // above also compares it.
        sharp_.setDevicePixelRatio(devicePixelRatio);
    }
    return sharp_;
}

QSize PictureBox::drawnSize() const
{
    const Size s = drawnPictureSize({picture_.width(), picture_.height()}, {width(), height()});
    return {s.width, s.height};
}

void PictureBox::paintEvent(QPaintEvent *)
{
    // Without a picture nothing is painted, though clicks still count over the whole box.
    if (picture_.isNull())
        return;
    QPainter p(this);
    const QPixmap sharp = sharpPicture(devicePixelRatioF());
    if (!sharp.isNull()) {
        p.drawPixmap(QPoint(0, 0), sharp);
        return;
    }
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRect(QPoint(0, 0), drawnSize()), picture_);
}

// Tab moves the focus on and never types. Qt moves it before the box sees the
// key; a Tab that reaches the box found no other element to take the focus,
// which then stays where it is (QPlainTextEdit would type the tab).
void TextBox::keyPressEvent(QKeyEvent *e)
{
    // Shift+Tab arrives as Backtab. Shift is not among the modifiers tested below, so it is
    // swallowed too, while Ctrl or Alt with Tab goes on to QPlainTextEdit.
    const bool tab = e->key() == Qt::Key_Tab || e->key() == Qt::Key_Backtab;
    if (tab && !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        e->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(e);
}

TextBox::TextBox(QWidget *parent, const QString &text, const QColor &colour, const QFont &font)
    : QPlainTextEdit(parent)
{
    setFont(font);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setTabChangesFocus(true);
    setFocusPolicy(Qt::StrongFocus);
    // Words are not broken: a word wider than the box runs to its edge.
    document()->setDocumentMargin(0);
    setWordWrapMode(QTextOption::WordWrap);
    QPalette pal = palette();
    pal.setColor(QPalette::Base, look::background);
    pal.setColor(QPalette::Text, colour);
    setPalette(pal);
    // Set last, once font, margin and wrapping are in place.
    setPlainText(text);
}

int TextBox::widestWord() const
{
    const QFontMetrics fm(font());
    const QString text = toPlainText();
    int widest = 0;
    for (qsizetype i = 0; i < text.size();) {
        while (i < text.size() && text[i].isSpace())
            ++i;
        const qsizetype start = i;
        while (i < text.size() && !text[i].isSpace())
            ++i;
        // Trailing spaces leave start at the end of the text, with no word to measure. Line breaks
        // count as spaces; an empty text yields only the margins and the caret's room.
        if (i > start)
            widest = std::max(widest, fm.horizontalAdvance(text.sliced(start, i - start)));
    }
    // The caret needs a pixel beside the last letter.
    return widest + 2 * int(document()->documentMargin()) + cursorWidth() + 1;
}

TextLabel::TextLabel(QWidget *parent, const QString &caption) : QWidget(parent), caption_(caption)
{
    // Clicks on the label go to whatever lies beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

void TextLabel::setCaption(const QString &caption)
{
    caption_ = caption;
    // Only schedules a repaint; the label keeps its size, whatever the new caption's length.
    update();
}

void TextLabel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setPen(look::windowText);
    p.setFont(font());
    p.drawText(rect(), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, caption_);
}

} // namespace dulbet
