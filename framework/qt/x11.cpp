#include "framework/qt/x11.h"

#include <QGuiApplication>
#include <QPointer>
#include <QtGui/qguiapplication_platform.h>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <poll.h>
#include <vector>
#include <xcb/xcb.h>

namespace dulbet::x11 {

namespace {

using Clock = std::chrono::steady_clock;

struct FreeReply {
    void operator()(void *p) const { std::free(p); }
};
template <class T>
using Reply = std::unique_ptr<T, FreeReply>;

enum Atom { Extents, RequestExtents, Supported, SupportingCheck, WmState, StateHidden, StateBelow, SkipTaskbar,
            SkipPager, SyncCounter, UserTime, UserTimeWindow, Protocols, ClientLeader, Pid, Opacity, AtomCount };
constexpr std::array<const char *, AtomCount> atomNames = {
    "_NET_FRAME_EXTENTS", "_NET_REQUEST_FRAME_EXTENTS", "_NET_SUPPORTED", "_NET_SUPPORTING_WM_CHECK", "_NET_WM_STATE",
    "_NET_WM_STATE_HIDDEN", "_NET_WM_STATE_BELOW", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER",
    "_NET_WM_SYNC_REQUEST_COUNTER", "_NET_WM_USER_TIME", "_NET_WM_USER_TIME_WINDOW", "WM_PROTOCOLS",
    "WM_CLIENT_LEADER", "_NET_WM_PID", "_NET_WM_WINDOW_OPACITY"};
using Atoms = std::array<xcb_atom_t, AtomCount>;

} // namespace

// A connection of our own. Qt reads the events of its connection on a
// thread of its own, so a wait there would race with it for them; the events
// a private connection selects go to it alone and leave Qt's untouched. It
// stays open, so that its atoms are interned once: asked for as it opens,
// their answers read when they are first needed.
class Connection {
public:
    explicit Connection(const char *display = nullptr) : c_(xcb_connect(display, nullptr))
    {
        if (!ok())
            return;
        for (std::size_t i = 0; i < AtomCount; ++i)
            cookies_[i] = xcb_intern_atom(c_, 0, uint16_t(std::strlen(atomNames[i])), atomNames[i]);
        xcb_flush(c_);
    }
    ~Connection() { xcb_disconnect(c_); } // also frees a failed connection
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;
    bool ok() const { return c_ && !xcb_connection_has_error(c_); }
    xcb_connection_t *get() const { return c_; }
    xcb_window_t root() const { return xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root; }
    // The atoms; XCB_ATOM_NONE for any that could not be had.
    const Atoms &atoms()
    {
        if (!interned_) {
            interned_ = true;
            for (std::size_t i = 0; i < AtomCount; ++i) {
                Reply<xcb_intern_atom_reply_t> r(xcb_intern_atom_reply(c_, cookies_[i], nullptr));
                atoms_[i] = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
            }
        }
        return atoms_;
    }

private:
    xcb_connection_t *c_;
    std::array<xcb_intern_atom_cookie_t, AtomCount> cookies_{};
    Atoms atoms_{};
    bool interned_ = false;
};

namespace {

std::optional<QMargins> readExtents(xcb_connection_t *c, xcb_window_t w, const Atoms &a)
{
    Reply<xcb_get_property_reply_t> r(
        xcb_get_property_reply(c, xcb_get_property(c, 0, w, a[Extents], XCB_ATOM_CARDINAL, 0, 4), nullptr));
    if (!r || r->format != 32 || xcb_get_property_value_length(r.get()) != 16)
        return std::nullopt;
    const auto *v = static_cast<const uint32_t *>(xcb_get_property_value(r.get()));
    return QMargins(int(v[0]), int(v[2]), int(v[1]), int(v[3])); // left, right, top, bottom on the wire
}

// What the running window manager says of itself (EWMH).
enum class Manager { None, CannotBeAsked, CanBeAsked };

Manager manager(xcb_connection_t *c, xcb_window_t root, const Atoms &a)
{
    // A manager that is really running keeps a check window naming itself.
    auto checkWindow = [&](xcb_window_t w) -> xcb_window_t {
        Reply<xcb_get_property_reply_t> r(xcb_get_property_reply(
            c, xcb_get_property(c, 0, w, a[SupportingCheck], XCB_ATOM_WINDOW, 0, 1), nullptr));
        if (!r || r->format != 32 || xcb_get_property_value_length(r.get()) != 4)
            return XCB_WINDOW_NONE;
        return *static_cast<const xcb_window_t *>(xcb_get_property_value(r.get()));
    };
    const xcb_window_t check = checkWindow(root);
    if (check == XCB_WINDOW_NONE || checkWindow(check) != check)
        return Manager::None;
    Reply<xcb_get_property_reply_t> r(
        xcb_get_property_reply(c, xcb_get_property(c, 0, root, a[Supported], XCB_ATOM_ATOM, 0, 4096), nullptr));
    if (!r || r->format != 32)
        return Manager::CannotBeAsked;
    const auto *v = static_cast<const xcb_atom_t *>(xcb_get_property_value(r.get()));
    const auto n = std::size_t(xcb_get_property_value_length(r.get())) / sizeof(xcb_atom_t);
    return std::find(v, v + n, a[RequestExtents]) != v + n ? Manager::CanBeAsked : Manager::CannotBeAsked;
}

void setAtoms(xcb_connection_t *c, xcb_window_t w, xcb_atom_t property, std::vector<xcb_atom_t> values)
{
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, property, XCB_ATOM_ATOM, 32, uint32_t(values.size()),
                        values.data());
}

// A window manager that cannot be asked learns a window's frame only when it
// manages the window. A stand-in with the window's properties, mapped
// minimised, is framed like it and never drawn; it goes again at once.
// KWin shows it even though it asks to start minimised, and activates a
// window that belongs to the program or is transient for one of its windows.
// Focus handed to a stand-in that then goes falls back to the root later than
// KWin's next request, and the screen shown next would never become active;
// so it takes no input and carries nothing that ties it to the program.
// Nor must it cover a window the learner may click (KWin centres it, over the
// title screen): it is kept below every other window and, when `beneath` is
// given, put in the middle of that window, which hides it whole.
xcb_window_t mapStandIn(xcb_connection_t *c, xcb_window_t root, xcb_window_t real, const QWidget *window,
                        const QWidget *beneath, const Atoms &a)
{
    const xcb_window_t w = xcb_generate_id(c);
    const uint32_t mask[] = {XCB_EVENT_MASK_PROPERTY_CHANGE};
    const QPoint at = beneath ? beneath->geometry().center() - window->rect().center() : QPoint();
    xcb_create_window(c, XCB_COPY_FROM_PARENT, w, root, int16_t(at.x()), int16_t(at.y()),
                      uint16_t(std::max(1, window->width())),
                      uint16_t(std::max(1, window->height())), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, mask);

    // Everything that decides how the window is framed (type, Motif hints,
    // size limits, class and role for the manager's rules) comes along; what
    // would tie the stand-in to the program, its owner or the focus does not.
    const std::array<xcb_atom_t, 11> skip = {XCB_ATOM_WM_HINTS,     a[WmState],     a[Extents], a[SyncCounter],
                                             a[UserTime],           a[UserTimeWindow], XCB_ATOM_WM_NORMAL_HINTS,
                                             XCB_ATOM_WM_TRANSIENT_FOR, a[Protocols], a[ClientLeader], a[Pid]};
    Reply<xcb_list_properties_reply_t> list(xcb_list_properties_reply(c, xcb_list_properties(c, real), nullptr));
    const xcb_atom_t *names = list ? xcb_list_properties_atoms(list.get()) : nullptr;
    const int count = list ? xcb_list_properties_atoms_length(list.get()) : 0;
    for (int i = 0; i < count; ++i) {
        if (std::find(skip.begin(), skip.end(), names[i]) != skip.end())
            continue;
        Reply<xcb_get_property_reply_t> p(
            xcb_get_property_reply(c, xcb_get_property(c, 0, real, names[i], XCB_ATOM_ANY, 0, 1 << 16), nullptr));
        if (p && p->format)
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, names[i], p->type, p->format,
                                uint32_t(xcb_get_property_value_length(p.get()) / (p->format / 8)),
                                xcb_get_property_value(p.get()));
    }
    // Size limits as they will be once the window is shown.
    std::array<uint32_t, 18> normal{};
    normal[0] = 16 | 32;                                              // PMinSize | PMaxSize
    if (beneath) {
        // USPosition | PPosition | PWinGravity: the client area goes where asked (static gravity).
        normal[0] |= 1 | 4 | 512;
        normal[1] = uint32_t(at.x());
        normal[2] = uint32_t(at.y());
        normal[17] = 10;
    }
    normal[5] = uint32_t(window->minimumWidth());
    normal[6] = uint32_t(window->minimumHeight());
    normal[7] = uint32_t(std::min(window->maximumWidth(), 32767));
    normal[8] = uint32_t(std::min(window->maximumHeight(), 32767));
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32,
                        uint32_t(normal.size()), normal.data());
    // Mapped minimised (initial state iconic), with no focus, no taskbar entry.
    const std::array<uint32_t, 9> hints = {1 | 2, 0, 3}; // InputHint | StateHint, no input, IconicState
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32,
                        uint32_t(hints.size()), hints.data());
    setAtoms(c, w, a[WmState], {a[StateHidden], a[StateBelow], a[SkipTaskbar], a[SkipPager]});
    // KWin maps it all the same; where it composites, fully see-through.
    const uint32_t clear = 0;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, a[Opacity], XCB_ATOM_CARDINAL, 32, 1, &clear);
    xcb_map_window(c, w);
    return w;
}

} // namespace

void sync()
{
    const auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (xcb_connection_t *c = x11 ? x11->connection() : nullptr)
        Reply<xcb_get_input_focus_reply_t>(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

Display::Display(const std::string &name)
    : connection_(std::make_unique<Connection>(name.empty() ? nullptr : name.c_str()))
{
}

Display::~Display() = default;

bool Display::reachable() const { return connection_->ok(); }

class FrameExtents::Questions {
public:
    explicit Questions(std::unique_ptr<Connection> conn)
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            return;
        conn_ = conn ? std::move(conn) : std::make_unique<Connection>();
        if (!conn_->ok())
            return;
        atoms_ = conn_->atoms();
        if (std::find(atoms_.begin(), atoms_.end(), xcb_atom_t(XCB_ATOM_NONE)) != atoms_.end())
            return;
        // Whatever comes in while Qt waits for events is taken in at once.
        notifier_ = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(conn_->get()), QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] { takeIn(); });
    }

    ~Questions()
    {
        for (const Question &q : open_)
            forget(q);
        if (!open_.empty())
            xcb_flush(conn_->get());
    }

    void ask(QWidget *window, const QWidget *beneath, std::chrono::milliseconds patience, Answer answer)
    {
        if (!notifier_)
            return answer(std::nullopt);
        xcb_connection_t *c = conn_->get();
        const auto w = xcb_window_t(window->winId());
        // Watch w before looking, so that an answer between the look and the wait is not missed.
        const uint32_t mask[] = {XCB_EVENT_MASK_PROPERTY_CHANGE};
        xcb_change_window_attributes(c, w, XCB_CW_EVENT_MASK, mask);
        Question q{w, XCB_WINDOW_NONE, Clock::now() + patience, std::move(answer), window, beneath};
        // No frame at all, left there by an earlier answer, may be one that tells nothing (below).
        if (auto m = readExtents(c, w, atoms_); m && !(m->isNull() && framed(window)))
            return finish(std::move(q), m);
        Manager asked = manager(c, conn_->root(), atoms_);
        // A manager that draws its frames at more than one pixel to the
        // program's (a doubled screen) may tell one frame and then put
        // another around the window: Mutter 43 at twice the size answers a
        // title bar of 88 pixels and draws one of 74. The stand-in's frame is
        // the one it draws.
        if (asked == Manager::CanBeAsked && (window->devicePixelRatioF() != 1 || estimatesNothing_))
            asked = Manager::CannotBeAsked;
        switch (asked) {
        case Manager::None:
            return finish(std::move(q), std::nullopt); // no frames at all; a stand-in would show on the screen
        case Manager::CannotBeAsked:
            mapStandIn(q);
            break;
        case Manager::CanBeAsked:
            request(w);
            break;
        }
        xcb_flush(c);
        open_.push_back(std::move(q));
        QTimer::singleShot(patience, notifier_.get(), [this] { giveUpOverdue(); });
        takeIn(); // the round trips above may have read events that the notifier will not report
    }

    void waitUntil(const std::function<bool()> &done)
    {
        while (!done() && !open_.empty()) {
            takeIn();
            giveUpOverdue();
            if (done() || open_.empty())
                return;
            const auto next = std::min_element(open_.begin(), open_.end(), [](auto &a, auto &b) {
                                  return a.deadline < b.deadline;
                              })->deadline;
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(next - Clock::now());
            pollfd fd{xcb_get_file_descriptor(conn_->get()), POLLIN, 0};
            ::poll(&fd, 1, int(std::clamp<long long>(left.count(), 0, 1000)));
        }
    }

private:
    // One frame asked for, about the program's `window`; where the manager
    // cannot be asked, its `standIn` tells.
    struct Question {
        xcb_window_t window;
        xcb_window_t standIn;
        Clock::time_point deadline;
        Answer answer;
        QPointer<QWidget> widget; // for a stand-in made later
        QPointer<const QWidget> beneath;
        xcb_window_t watched() const { return standIn != XCB_WINDOW_NONE ? standIn : window; }
    };

    void mapStandIn(Question &q)
    {
        q.standIn = x11::mapStandIn(conn_->get(), conn_->root(), q.window, q.widget, q.beneath, atoms_);
    }

    // Whether the manager is to put a frame around the window at all.
    static bool framed(const QWidget *window) { return !(window->windowFlags() & Qt::FramelessWindowHint); }

    void request(xcb_window_t w)
    {
        xcb_client_message_event_t ev{};
        ev.response_type = XCB_CLIENT_MESSAGE;
        ev.format = 32;
        ev.window = w;
        ev.type = atoms_[RequestExtents];
        xcb_send_event(conn_->get(), 0, conn_->root(),
                       XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                       reinterpret_cast<const char *>(&ev));
    }

    // Reads every event that has come; answers the questions they settle.
    void takeIn()
    {
        xcb_connection_t *c = conn_->get();
        while (xcb_generic_event_t *e = xcb_poll_for_event(c)) {
            std::optional<xcb_window_t> changed;
            if ((e->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
                const auto *p = reinterpret_cast<xcb_property_notify_event_t *>(e);
                if (p->atom == atoms_[Extents])
                    changed = p->window;
            }
            std::free(e);
            if (changed)
                settle(*changed);
        }
        if (xcb_connection_has_error(c)) {
            notifier_->setEnabled(false); // a broken connection stays readable
            giveUp([](const Question &) { return true; });
        }
    }

    void settle(xcb_window_t w)
    {
        const auto it = std::find_if(open_.begin(), open_.end(), [w](auto &q) { return q.watched() == w; });
        if (it == open_.end())
            return;
        if (auto m = readExtents(conn_->get(), w, atoms_)) {
            // Mutter 48 (Debian 13) draws its frames in a client of its own
            // (mutter-x11-frames) and answers every question with no frame at
            // all, then puts a title bar of 39 pixels around the window when
            // it is shown; Mutter 43 (Debian 12), KWin, xfwm4 and Metacity
            // answer the frame they draw. Where a window that is to be framed
            // is told it gets none, a stand-in tells instead, within the same
            // patience, and so does one for every later question.
            if (it->standIn == XCB_WINDOW_NONE && m->isNull() && it->widget && framed(it->widget)) {
                estimatesNothing_ = true;
                mapStandIn(*it);
                xcb_flush(conn_->get());
                return;
            }
            Question q = std::move(*it);
            open_.erase(it);
            finish(std::move(q), m);
        }
    }

    void giveUpOverdue()
    {
        const auto now = Clock::now();
        giveUp([now](const Question &q) { return q.deadline <= now; });
    }

    template <class Pred>
    void giveUp(Pred overdue)
    {
        std::vector<Question> late;
        for (auto it = open_.begin(); it != open_.end();)
            if (overdue(*it)) {
                late.push_back(std::move(*it));
                it = open_.erase(it);
            } else {
                ++it;
            }
        for (Question &q : late)
            finish(std::move(q), std::nullopt);
    }

    // Leaves the question's window as it was before it was asked about.
    void forget(const Question &q)
    {
        if (q.standIn != XCB_WINDOW_NONE)
            xcb_destroy_window(conn_->get(), q.standIn);
        // The program's window goes on changing its properties; those are not ours to hear.
        const uint32_t none[] = {XCB_EVENT_MASK_NO_EVENT};
        xcb_change_window_attributes(conn_->get(), q.window, XCB_CW_EVENT_MASK, none);
    }

    // The question is closed before its answer runs, which may ask again.
    void finish(Question q, std::optional<QMargins> m)
    {
        forget(q);
        xcb_flush(conn_->get());
        q.answer(m);
    }

    std::unique_ptr<Connection> conn_; // only where Qt runs on X11
    Atoms atoms_{};
    std::unique_ptr<QSocketNotifier> notifier_; // set once the connection can be used
    std::vector<Question> open_;
    bool estimatesNothing_ = false; // the manager has answered "no frame" for a window it frames
};

FrameExtents::FrameExtents(std::unique_ptr<Display> display)
    : questions_(std::make_unique<Questions>(display ? std::move(display->connection_) : nullptr))
{
}

FrameExtents::~FrameExtents() = default;

void FrameExtents::ask(QWidget *window, const QWidget *beneath, std::chrono::milliseconds patience, Answer answer)
{
    questions_->ask(window, beneath, patience, std::move(answer));
}

void FrameExtents::waitUntil(const std::function<bool()> &done) { questions_->waitUntil(done); }
} // namespace dulbet::x11
