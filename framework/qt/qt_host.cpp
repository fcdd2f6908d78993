#include "framework/qt/qt_host.h"

#include <QApplication>
#include <QFontMetrics>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <utility>

#include "framework/qt/accessible.h"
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

QtHost::QtHost(PictureSource pictures) : pictures_(std::move(pictures)) { installAccessibility(); }

QtHost::~QtHost()
{
    if (main_)
        destroyWindow(main_.get());
}

ScreenWindow *QtHost::made(const Screen &screen) const
{
    auto it = windows_.find(&screen);
    return it == windows_.end() ? nullptr : it->second;
}

ScreenWindow *QtHost::window(const Screen &screen)
{
    if (ScreenWindow *w = made(screen))
        return w;
    auto it = std::find(unmade_.begin(), unmade_.end(), &screen);
    if (it == unmade_.end())
        return nullptr;
    Screen &s = **it;
    unmade_.erase(it);
    return make(s);
}

ScreenWindow *QtHost::make(Screen &screen)
{
    // Every screen but the first is owned by it: kept above it, no taskbar entry.
    auto *w = new ScreenWindow(screen, main_.get(), pictures_);
    windows_.emplace(&screen, w);
    // Its X window is made now, in a turn of the event loop of its own, so
    // that its first show only maps it, as every later show does.
    w->winId();
    learnFrame(screen.frame(), w);
    return w;
}

void QtHost::screenBuilt(Screen &screen)
{
    // The title screen's window comes at once; nothing else is needed before
    // it is painted.
    if (main_) {
        unmade_.push_back(&screen);
        return;
    }
    main_ = std::make_unique<ScreenWindow>(screen, nullptr, pictures_);
    windows_.emplace(&screen, main_.get());
    // The window manager works out the title screen's frame while the other
    // screens are built; it is needed to centre the title screen.
    learnFrame(screen.frame(), main_.get());
    new AfterFirstPaint(main_.get(), [this] {
        if (titlePainted_)
            std::exchange(titlePainted_, nullptr)();
        makeNextLater();
    });
}

void QtHost::makeNextLater()
{
    if (unmade_.empty())
        return;
    Screen &next = *unmade_.front();
    unmade_.erase(unmade_.begin());
    make(next);
    QTimer::singleShot(0, main_.get(), [this] { makeNextLater(); });
}

void QtHost::screenDestroyed(Screen &screen)
{
    margins_.erase(&screen);
    leftAt_.erase(&screen);
    std::erase(unmade_, &screen);
    if (ScreenWindow *w = made(screen))
        destroyWindow(w);
}

void QtHost::destroyWindow(ScreenWindow *w)
{
    if (w == main_.get()) {
        // Owned windows go before their owner; those not made yet never will be.
        unmade_.clear();
        while (windows_.size() > 1)
            destroyWindow(std::find_if(windows_.begin(), windows_.end(), [&](auto &p) { return p.second != w; })->second);
        windows_.clear();
        main_.reset();
        return;
    }
    windows_.erase(&w->screen());
    delete w; // leaves its owner's children
}

void QtHost::elementChanged(Screen &screen, const Element &element)
{
    // A window not made yet draws the element as it is when it is made.
    if (ScreenWindow *w = made(screen))
        w->update(element);
}

Placement QtHost::placement(Screen &screen)
{
    ScreenWindow *w = window(screen);
    QWidget *active = QApplication::activeWindow();
    QScreen *monitor = active ? active->screen() : QGuiApplication::primaryScreen();
    const QMargins frame = this->frame(screen.frame(), w);
    margins_[&screen] = frame;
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
    const QWidget *beneath = main_ && main_->isVisible() ? main_.get() : nullptr;
    frameExtents_.ask(window, beneath, std::chrono::milliseconds(2000), [this, kind](std::optional<QMargins> m) {
        learning_.erase(kind);
        if (m)
            frames_[kind] = *m;
    });
}

QMargins QtHost::frame(Frame kind, QWidget *window)
{
    // A kind whose answer never came is asked again, about this window.
    learnFrame(kind, window);
    frameExtents_.waitUntil([this, kind] { return !learning_.contains(kind); });
    const auto known = frames_.find(kind);
    return known != frames_.end() ? known->second : QMargins();
}

void QtHost::showWindow(Screen &screen, std::optional<Point> at, const Element *focus)
{
    ScreenWindow *w = window(screen);
    if (at) {
        // The position is the frame's; the window system places the client area.
        const QMargins m = margins_[&screen];
        w->setGeometry(QRect(QPoint(at->x + m.left(), at->y + m.top()), w->size()));
    } else if (auto it = leftAt_.find(&screen); it != leftAt_.end()) {
        // Back where it was left. Some window managers (Mutter, Metacity) put
        // a withdrawn window's client where its frame stood, whatever its
        // gravity says; left alone, Qt would map it there and every showing
        // would lift the screen by the height of its title bar.
        w->setGeometry(QRect(it->second, w->size()));
    }
    w->show();
    activate(w, focus);
}

void QtHost::raiseWindow(Screen &screen, const Element *focus) { activate(window(screen), focus); }

void QtHost::activate(ScreenWindow *w, const Element *focus)
{
    w->raise();
    w->activateWindow();
    if (QWidget *f = focus ? w->widgetFor(*focus) : nullptr)
        f->setFocus(Qt::ActiveWindowFocusReason);
    else
        w->setFocus(Qt::ActiveWindowFocusReason);
}

void QtHost::hideWindow(Screen &screen)
{
    ScreenWindow *w = window(screen);
    // Where the client area stands, frame and all, as the window manager left it.
    leftAt_[&screen] = w->geometry().topLeft();
    w->hide();
}

void QtHost::quit() { QCoreApplication::quit(); }

Size QtHost::textSize(const Font &font, std::string_view text)
{
    const QFontMetrics fm(look::font(font));
    const QString s = QString::fromUtf8(text.data(), qsizetype(text.size()));
    return {fm.horizontalAdvance(s), fm.height()};
}

} // namespace dulbet
