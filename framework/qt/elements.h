#pragma once
// The widgets that draw the lesson's elements.
#include <QImage>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QWidget>
#include <functional>

#include "framework/core/element.h"

namespace dulbet {

// A left press and a release inside is a click; a release outside is not,
// and neither is the second press of a double click.
class Clickable : public QWidget {
public:
    Clickable(QWidget *parent, std::function<void()> onClick);
    // What a click does; also what the press action of assistive technology does.
    void click();

protected:
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;

private:
    std::function<void()> onClick_;
    bool pressed_ = false;
};

// A caption on one line in a one-pixel raised bevel, with no fill of its own.
class PanelButton : public Clickable {
public:
    PanelButton(QWidget *parent, const QString &caption, std::function<void()> onClick);
    const QString &caption() const { return caption_; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString caption_;
};

// A picture drawn at the scaled size from the box's top-left corner. On a
// display with two or more device pixels per pixel it is drawn from its
// double-size variant, where the picture has one.
class PictureBox : public Clickable {
public:
    PictureBox(QWidget *parent, QImage picture, std::function<QImage()> doubleSize, std::function<void()> onClick);
    QSize drawnSize() const;
    // What is drawn at a device pixel ratio of 2 or more: the double-size
    // variant at the drawn size in device pixels; null at a lower ratio or
    // where there is no variant (the picture itself is drawn then).
    QPixmap sharpPicture(qreal devicePixelRatio);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QImage picture_;
    std::function<QImage()> doubleSize_;
    QPixmap sharp_;
};

// An editable, borderless text area filled with the screen's colour.
class TextBox : public QPlainTextEdit {
public:
    // The text is laid out once, in `font`.
    TextBox(QWidget *parent, const QString &text, const QColor &colour, const QFont &font);
    // The width the widest word of the text needs on one line.
    int widestWord() const;

protected:
    void keyPressEvent(QKeyEvent *e) override;
};

// One line of text on the screen's own surface.
class TextLabel : public QWidget {
public:
    TextLabel(QWidget *parent, const QString &caption);
    void setCaption(const QString &caption);
    const QString &caption() const { return caption_; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString caption_;
};

} // namespace dulbet
