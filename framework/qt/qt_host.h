#pragma once
// The lesson's window system, made of Qt widgets.
#include <QMargins>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "framework/core/host.h"
#include "framework/qt/picture_source.h"
#include "framework/qt/screen_window.h"
#include "framework/qt/x11.h"

namespace dulbet {

class QtHost : public Host {
public:
    explicit QtHost(PictureSource pictures);
    QtHost(const QtHost &) = delete;
    QtHost &operator=(const QtHost &) = delete;
    ~QtHost() override;

    void screenBuilt(Screen &screen) override;
    void screenDestroyed(Screen &screen) override;
    void elementChanged(Screen &screen, const Element &element) override;
    Placement placement(Screen &screen) override;
    void showWindow(Screen &screen, std::optional<Point> at, const Element *focus) override;
    void raiseWindow(Screen &screen, const Element *focus) override;
    void hideWindow(Screen &screen) override;
    void quit() override;
    Size textSize(const Font &font, std::string_view text) override;

    // The screen's window, made now if it has not been made yet.
    ScreenWindow *window(const Screen &screen);
    // Runs once the title screen has first been painted, before the other
    // windows are made.
    void whenTitlePainted(std::function<void()> task) { titlePainted_ = std::move(task); }

private:
    ScreenWindow *made(const Screen &screen) const;
    ScreenWindow *make(Screen &screen);
    void makeNextLater();
    void activate(ScreenWindow *w, const Element *focus);
    void destroyWindow(ScreenWindow *w);
    void learnFrame(Frame kind, QWidget *window);
    QMargins frame(Frame kind, QWidget *window);
    PictureSource pictures_;
    // The first screen's window; it owns every other window as its Qt child.
    std::unique_ptr<ScreenWindow> main_;
    std::map<const Screen *, ScreenWindow *> windows_; // every window, main_ included
    // Screens built whose windows are made after the title screen is first
    // painted, one per turn of the event loop, or as soon as one is needed.
    std::vector<Screen *> unmade_;
    std::function<void()> titlePainted_;
    x11::FrameExtents frameExtents_;
    std::map<Frame, QMargins> frames_; // frames learnt so far, by kind
    std::set<Frame> learning_;         // kinds asked about and not answered yet
    std::map<const Screen *, QMargins> margins_; // each screen's frame when it was placed
    std::map<const Screen *, QPoint> leftAt_;     // each hidden screen's client origin
};

} // namespace dulbet
