#pragma once
// The lesson's window system, made of Qt widgets.
#include <QMargins>
#include <QPoint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "framework/core/host.h"
#include "framework/qt/picture_source.h"
#include "framework/qt/screen_window.h"
#include "framework/qt/x11.h"

namespace dulbet {

class QtHost : public Host {
public:
    // The window manager is asked about frames on `display` when given (the
    // connection the display was checked with), else on a connection of the
    // host's own.
    explicit QtHost(PictureSource pictures, std::unique_ptr<x11::Display> display = nullptr);
    QtHost(const QtHost &) = delete;
    QtHost &operator=(const QtHost &) = delete;
    ~QtHost() override;

    void screenBuilt(const Screen &screen, ScreenInput &input) override;
    void screenDestroyed(const Screen &screen) override;
    void elementChanged(const Screen &screen, const Element &element, Change change) override;
    Placement placement(const Screen &screen) override;
    void showWindow(const Screen &screen, std::optional<Point> at, const Element *focus) override;
    void raiseWindow(const Screen &screen, const Element *focus) override;
    void hideWindow(const Screen &screen) override;
    void quit() override;
    Size textSize(const Font &font, std::string_view text) override;

    // The screen's window, made now if it has not been made yet.
    ScreenWindow *window(const Screen &screen);
    // Runs once the title screen has first been painted, before the other
    // windows are made.
    void whenTitlePainted(std::function<void()> task) { titlePainted_ = std::move(task); }
    // Runs once every screen's window has been made, after the title
    // screen's paint.
    void whenWindowsMade(std::function<void()> task) { windowsMade_ = std::move(task); }

private:
    // The learner's input on its way to the lesson. The screens it hides go
    // out of sight once it has been delivered, after the screens it shows
    // have come up: the window manager, seeing the screen in front go first,
    // would hand the focus to the title screen underneath for a moment, and
    // a screen reader would go through that before the new screen.
    class Delivery final : public ScreenInput {
    public:
        Delivery(QtHost &host, ScreenInput &lesson) : host_(host), lesson_(lesson) {}
        void click(std::string_view element) override;
        void press(Key key) override;
        void closeBox() override;
        void moved(Point topLeft) override { lesson_.moved(topLeft); }

    private:
        // Hides, as the delivery ends, the windows hidden during it. Only
        // the host is touched then: the input may have taken the screen away.
        class HidesAfter;
        QtHost &host_;
        ScreenInput &lesson_;
    };

    // Everything kept for one screen.
    struct Slot {
        const Screen *screen;
        std::unique_ptr<Delivery> input;
        // Made at once for the title screen; for the others after the title
        // screen is first painted, one per turn of the event loop, or as soon
        // as one is needed. Every other window is the title screen's Qt child
        // (kept above it, no taskbar entry), so the title screen's goes last.
        std::unique_ptr<ScreenWindow> window;
        QMargins frame;               // its frame when it was placed
        std::optional<QPoint> leftAt; // its client origin when it was last hidden
    };
    Slot *slotOf(const Screen &screen);
    ScreenWindow *made(const Screen &screen);
    void make(Slot &slot);
    void makeNextLater();
    void activate(ScreenWindow *w, const Element *focus);
    void hideNow(ScreenWindow *w);
    void learnFrame(Frame kind, QWidget *window);
    QMargins frame(Frame kind, QWidget *window);
    PictureSource pictures_;
    std::vector<Slot> slots_; // in the order the screens were built, the title screen first
    std::function<void()> titlePainted_;
    std::function<void()> windowsMade_;
    x11::FrameExtents frameExtents_;
    std::map<Frame, QMargins> frames_; // frames learnt so far, by kind
    std::set<Frame> learning_;         // kinds asked about and not answered yet
    bool unanswered_ = false;          // a question went without an answer
    int delivering_ = 0;               // input being delivered to the lesson
    std::vector<ScreenWindow *> toHide_; // hidden by the input being delivered
};

} // namespace dulbet
