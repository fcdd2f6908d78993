#include "framework/qt/qt_host.h"

#include <QApplication>
#include <QFontMetrics>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <utility>

#include "framework/qt/accessible.h"
#include "framework/qt/accessible_events.h"
#include "framework/qt/look.h"
#include "framework/qt/x11.h"

namespace dulbet {

namespace {

// Runs a task once, in the turn of the event loop after the widget's first paint.
class AfterFirstPaint : public QObject {
public:
    AfterFirstPaint(QWidget *widget, std::function<void()> task) : QObject(widget), task_(std::move(task))
    {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && task_) {
            watched->removeEventFilter(this);
            QTimer::singleShot(0, watched, std::exchange(task_, nullptr));
            deleteLater();
        }
        return false;
    }

private:
    std::function<void()> task_;
};

} // namespace

class QtHost::Delivery::HidesAfter {
public:
    explicit HidesAfter(QtHost &host) : host_(host) { ++host_.delivering_; }
    HidesAfter(const HidesAfter &) = delete;
    HidesAfter &operator=(const HidesAfter &) = delete;
    ~HidesAfter()
    {
        if (--host_.delivering_ > 0)
            return;
        for (ScreenWindow *w : std::exchange(host_.toHide_, {}))
            host_.hideNow(w);
    }

private:
    QtHost &host_;
};

void QtHost::Delivery::click(std::string_view element)
{
    const HidesAfter after(host_);
    lesson_.click(element);
}

void QtHost::Delivery::press(Key key)
{
    const HidesAfter after(host_);
    lesson_.press(key);
}

void QtHost::Delivery::closeBox()
{
    const HidesAfter after(host_);
    lesson_.closeBox();
}

QtHost::QtHost(PictureSource pictures, std::unique_ptr<x11::Display> display)
    : pictures_(std::move(pictures)), frameExtents_(std::move(display))
{
    installAccessibility();
}

QtHost::~QtHost()
{
    // Every other window is the title screen's Qt child: the last made goes first.
    while (!slots_.empty())
        slots_.pop_back();
}

QtHost::Slot *QtHost::slotOf(const Screen &screen)
{
    auto it = std::find_if(slots_.begin(), slots_.end(), [&](const Slot &s) { return s.screen == &screen; });
    return it == slots_.end() ? nullptr : &*it;
}

ScreenWindow *QtHost::made(const Screen &screen)
{
    const Slot *slot = slotOf(screen);
    return slot ? slot->window.get() : nullptr;
}

ScreenWindow *QtHost::window(const Screen &screen)
{
    Slot *slot = slotOf(screen);
    if (!slot)
        return nullptr;
    if (!slot->window)
        make(*slot);
    return slot->window.get();
}

void QtHost::make(Slot &slot)
{
    ScreenWindow *owner = &slot == &slots_.front() ? nullptr : slots_.front().window.get();
    // For the title screen: the window manager works out its frame while its
    // elements are made and the other screens are built; it is needed to
    // centre the title screen. A manager that has left a question unanswered
    // (weston's) is asked no more ahead of time: each question maps a
    // stand-in for as long as it waits, and one after another, a screen at a
    // time, they covered the title screen for half a minute.
    slot.window = std::make_unique<ScreenWindow>(*slot.screen, *slot.input, owner, pictures_,
                                                 [this, &slot](ScreenWindow &w) {
                                                     if (!unanswered_)
                                                         learnFrame(slot.screen->frame(), &w);
                                                 });
    // An owned screen's X window is made now, in a turn of the event loop of
    // its own, and drawn once where nobody sees it, so that its first show
    // only maps and paints it, as every later show does.
    if (owner) {
        slot.window->winId();
        slot.window->paintAhead();
    }
}

void QtHost::screenBuilt(const Screen &screen, ScreenInput &input)
{
    slots_.push_back({&screen, std::make_unique<Delivery>(*this, input), nullptr, {}, {}});
    // The title screen's window comes at once; nothing else is needed before
    // it is painted.
    if (slots_.size() > 1)
        return;
    make(slots_.front());
    new AfterFirstPaint(slots_.front().window.get(), [this] {
        // Painted is when the X server has the title's pixels: the work that
        // follows would otherwise take the processors it needs to put them
        // on the screen.
        x11::sync();
        if (titlePainted_)
            std::exchange(titlePainted_, nullptr)();
        makeNextLater();
    });
}

void QtHost::makeNextLater()
{
    auto next = std::find_if(slots_.begin(), slots_.end(), [](const Slot &s) { return !s.window; });
    if (next == slots_.end()) {
        if (windowsMade_)
            std::exchange(windowsMade_, nullptr)();
        return;
    }
    make(*next);
    QTimer::singleShot(0, slots_.front().window.get(), [this] { makeNextLater(); });
}

void QtHost::screenDestroyed(const Screen &screen)
{
    if (ScreenWindow *w = made(screen))
        std::erase(toHide_, w);
    // The title screen's window takes the others with it; those not made yet
    // never will be.
    if (!slots_.empty() && slots_.front().screen == &screen) {
        toHide_.clear();
        while (slots_.size() > 1)
            slots_.pop_back();
    }
    std::erase_if(slots_, [&](const Slot &s) { return s.screen == &screen; });
}

void QtHost::elementChanged(const Screen &screen, const Element &element, Change change)
{
    // A window not made yet draws the element as it is when it is made.
    if (ScreenWindow *w = made(screen))
        w->update(element, change);
}

Placement QtHost::placement(const Screen &screen)
{
    ScreenWindow *w = window(screen);
    QWidget *active = QApplication::activeWindow();
    QScreen *monitor = active ? active->screen() : QGuiApplication::primaryScreen();
    const QMargins frame = this->frame(screen.frame(), w);
    slotOf(screen)->frame = frame;
    const QRect work = monitor ? monitor->availableGeometry() : QRect(0, 0, 1024, 768);
    const QPoint origin = monitor ? monitor->virtualGeometry().topLeft() : QPoint();
    const QSize size = w->size().grownBy(frame);
    return {{work.x(), work.y(), work.width(), work.height()}, {origin.x(), origin.y()}, {size.width(), size.height()}};
}

void QtHost::learnFrame(Frame kind, QWidget *window)
{
    // Every window of one kind gets the same frame, so the first window made
    // of each kind is asked about, long before it is shown. The manager's
    // first answer for a kind may take a while (it loads its theme).
    if (frames_.contains(kind) || !learning_.insert(kind).second)
        return;
    // A stand-in the manager frames in place of the window hides behind the
    // title screen once that is up.
    const QWidget *title = slots_.front().window.get();
    const QWidget *beneath = title && title->isVisible() ? title : nullptr;
    frameExtents_.ask(window, beneath, std::chrono::milliseconds(2000), [this, kind](std::optional<QMargins> m) {
        learning_.erase(kind);
        if (m)
            frames_[kind] = *m;
        else
            unanswered_ = true;
    });
}

QMargins QtHost::frame(Frame kind, QWidget *window)
{
    // A kind whose answer never came is asked again, about this window.
    learnFrame(kind, window);
    frameExtents_.waitUntil([this, kind] { return !learning_.contains(kind); });
    const auto known = frames_.find(kind);
    if (known == frames_.end())
        return {};
    // The window manager measures its frames in the display's pixels; where
    // the desktop gives each of the program's pixels more than one of them (a
    // doubled screen), the frame is measured in the program's pixels, as the
    // window's size and the work area are.
    const qreal ratio = window->devicePixelRatioF();
    const QMargins m = known->second;
    return {qRound(m.left() / ratio), qRound(m.top() / ratio), qRound(m.right() / ratio),
            qRound(m.bottom() / ratio)};
}

void QtHost::showWindow(const Screen &screen, std::optional<Point> at, const Element *focus)
{
    ScreenWindow *w = window(screen);
    const Slot &slot = *slotOf(screen);
    if (at) {
        // The position is the frame's; the window system places the client area.
        const QMargins m = slot.frame;
        w->setGeometry(QRect(QPoint(at->x + m.left(), at->y + m.top()), w->size()));
    } else if (slot.leftAt) {
        // Back where it was left. Some window managers (Mutter, Metacity) put
        // a withdrawn window's client where its frame stood, whatever its
        // gravity says; left alone, Qt would map it there and every showing
        // would lift the screen by the height of its title bar.
        w->setGeometry(QRect(*slot.leftAt, w->size()));
    }
    std::erase(toHide_, w); // hidden and shown again by the same input: it stays
    w->show();
    accessibleEvents::screenShown(*w);
    activate(w, focus);
}

void QtHost::raiseWindow(const Screen &screen, const Element *focus) { activate(window(screen), focus); }

void QtHost::activate(ScreenWindow *w, const Element *focus)
{
    w->raise();
    w->activateWindow();
    if (QWidget *f = focus ? w->widgetFor(*focus) : nullptr)
        f->setFocus(Qt::ActiveWindowFocusReason);
    else
        w->setFocus(Qt::ActiveWindowFocusReason);
}

void QtHost::hideWindow(const Screen &screen)
{
    ScreenWindow *w = window(screen);
    // Where the client area stands, frame and all, as the window manager left it.
    slotOf(screen)->leftAt = w->geometry().topLeft();
    if (delivering_ > 0) {
        if (std::find(toHide_.begin(), toHide_.end(), w) == toHide_.end())
            toHide_.push_back(w);
        return;
    }
    hideNow(w);
}

void QtHost::hideNow(ScreenWindow *w)
{
    w->hide();
    accessibleEvents::screenHidden(*w);
}

void QtHost::quit() { QCoreApplication::quit(); }

Size QtHost::textSize(const Font &font, std::string_view text)
{
    const QFontMetrics fm(look::font(font));
    const QString s = QString::fromUtf8(text.data(), qsizetype(text.size()));
    return {fm.horizontalAdvance(s), fm.height()};
}

} // namespace dulbet
