#pragma once
// The window of one screen: draws the screen's elements and hands the
// learner's clicks, the close box and moves to the screen's input.
#include <QWidget>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "framework/core/screen.h"
#include "framework/qt/picture_source.h"

namespace dulbet {

class ScreenWindow : public QWidget {
public:
    // A window with an owner is the owner's Qt child: it must go before it.
    // `settled`, when given, runs once the window has its own settings
    // (caption, kind of frame, size) and before its elements are made, so
    // that what needs only those (the window manager working out the frame)
    // goes on while the elements are made.
    ScreenWindow(const Screen &screen, ScreenInput &input, QWidget *owner, const PictureSource &pictures,
                 const std::function<void(ScreenWindow &)> &settled = {});
    const Screen &screen() const { return screen_; }
    QWidget *widgetFor(const Element &element) const;
    void update(const Element &element, Change change);
    // Paints the hidden window into its own drawing buffer. Its first paint
    // makes that buffer (a round trip to the X server and fresh memory),
    // lays out and rasterises its text and scales its pictures; done ahead,
    // while the learner reads another screen, the first show costs what a
    // later one does. Nothing of it reaches the screen: every show paints
    // the window anew.
    void paintAhead();

protected:
    // The lesson's keys, wherever the focus is on the screen; every other key
    // goes where it was going.
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *e) override;
    void moveEvent(QMoveEvent *e) override;

private:
    void addElement(const Element &element);
    const Screen &screen_;
    ScreenInput &input_;
    const PictureSource &pictures_;
    std::map<std::string, QWidget *, std::less<>> widgets_;
    // The lesson key pressed and not yet let go, and its key code.
    struct Armed {
        Key key;
        quint32 code;
    };
    std::optional<Armed> armed_;
    std::pair<quint32, quint64> lastRelease_{}; // key code and time of the last key let go
};

} // namespace dulbet
