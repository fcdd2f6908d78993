#pragma once
// The window of one screen: draws the screen's elements and hands the
// learner's clicks and the close box to the lesson.
#include <QWidget>
#include <map>
#include <string>

#include "framework/core/screen.h"
#include "framework/qt/picture_source.h"

namespace dulbet {

class ScreenWindow : public QWidget {
public:
    // A window with an owner is the owner's Qt child and is deleted with it.
    ScreenWindow(Screen &screen, QWidget *owner, const PictureSource &pictures);
    Screen &screen() { return screen_; }
    QWidget *widgetFor(const Element &element) const;
    void update(const Element &element);

protected:
    void closeEvent(QCloseEvent *e) override;
    void moveEvent(QMoveEvent *e) override;

private:
    void addElement(Element &element);
    Screen &screen_;
    const PictureSource &pictures_;
    std::map<std::string, QWidget *, std::less<>> widgets_;
};

} // namespace dulbet
