#include "framework/qt/key_relay.h"

#include "framework/qt/accessible_events.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDateTime>
#include <QKeyEvent>
#include <QPointer>
#include <deque>
#include <memory>

namespace dulbet {

namespace {

// A key as the registry is told of it (AT-SPI's device event).
struct DeviceEvent {
    quint32 type = 0; // 0 pressed, 1 released
    qint32 keysym = 0;
    qint32 keycode = 0;
    qint32 modifiers = 0; // bits as AT-SPI numbers them
    qint32 timestamp = 0; // milliseconds
    QString name;         // the key's name, or the text it types
    bool isText = false;
};

QDBusArgument &operator<<(QDBusArgument &out, const DeviceEvent &e)
{
    out.beginStructure();
    out << e.type << e.keysym << e.keycode << e.modifiers << e.timestamp << e.name << e.isText;
    out.endStructure();
    return out;
}

const QDBusArgument &operator>>(const QDBusArgument &in, DeviceEvent &e)
{
    in.beginStructure();
    in >> e.type >> e.keysym >> e.keycode >> e.modifiers >> e.timestamp >> e.name >> e.isText;
    in.endStructure();
    return in;
}

// The names a screen reader knows the keys that type nothing by, as X names
// them; a key on the keypad has the keypad's name.
struct KeyName {
    int key;
    const char *name;
    const char *keypadName; // null: the same
};
constexpr KeyName keyNames[] = {
    {Qt::Key_Tab, "Tab", nullptr},           {Qt::Key_Backtab, "Backtab", nullptr},
    {Qt::Key_Control, "Control_L", nullptr}, {Qt::Key_Left, "Left", "KP_Left"},
    {Qt::Key_Right, "Right", "KP_Right"},    {Qt::Key_Up, "Up", "KP_Up"},
    {Qt::Key_Down, "Down", "KP_Down"},       {Qt::Key_Enter, "Return", nullptr},
    {Qt::Key_Return, "Return", nullptr},     {Qt::Key_Backspace, "BackSpace", nullptr},
    {Qt::Key_Delete, "Delete", nullptr},     {Qt::Key_PageUp, "Page_Up", "KP_Page_Up"},
    {Qt::Key_PageDown, "Page_Down", "KP_Page_Down"}, {Qt::Key_Home, "Home", "KP_Home"},
    {Qt::Key_End, "End", "KP_End"},          {Qt::Key_Clear, "Clear", "KP_Begin"},
    {Qt::Key_Escape, "Escape", nullptr},     {Qt::Key_Space, "space", nullptr},
    {Qt::Key_CapsLock, "Caps_Lock", nullptr}, {Qt::Key_NumLock, "Num_Lock", nullptr},
    {Qt::Key_Insert, "Insert", nullptr},
};

DeviceEvent deviceEvent(const QKeyEvent &k)
{
    DeviceEvent e;
    e.type = k.type() == QEvent::KeyPress ? 0 : 1;
    e.keysym = qint32(k.nativeVirtualKey());
    e.keycode = qint32(k.nativeScanCode());
    e.timestamp = qint32(QDateTime::currentMSecsSinceEpoch());
    e.name = k.text();
    const bool keypad = k.modifiers() & Qt::KeypadModifier;
    for (const auto &n : keyNames)
        if (n.key == k.key())
            e.name = QString::fromLatin1(keypad && n.keypadName ? n.keypadName : n.name);
    e.isText = !e.name.isEmpty();
    // A modifier key does not count itself as held.
    auto held = [&k](Qt::KeyboardModifier m, int key) { return (k.modifiers() & m) && k.key() != key; };
    constexpr quint32 xLock = 1u << 1; // the X server's Caps Lock bit
    e.modifiers = (held(Qt::ShiftModifier, Qt::Key_Shift) ? 1 << 0 : 0)
                  | ((k.nativeModifiers() & xLock) ? 1 << 1 : 0)
                  | (held(Qt::ControlModifier, Qt::Key_Control) ? 1 << 2 : 0)
                  | (held(Qt::AltModifier, Qt::Key_Alt) ? 1 << 3 : 0)
                  | (held(Qt::MetaModifier, Qt::Key_Meta) ? 1 << 4 : 0);
    return e;
}

// Qt 6.4's bridge asks the registry about each key, and gives up on the
// answer after 100 ms: a screen reader that takes longer than that, as any
// does on a busy machine, has its command key delivered to the widget as
// well. Orca's flat review keys then move the text box's caret (which ends
// the review), and its left click types "/" into the text box and clicks at
// the caret instead. The relay asks first and waits as long as the registry
// waits for the screen reader, the keys kept in their order meanwhile. It
// comes before every event filter, the bridge's among them, which so never
// sees a key from the window system while a screen reader listens. Qt
// 6.8.2's bridge (Debian 13) still gives up after 100 ms, and it is the
// screen reader that decides the need: Orca 43 (Debian 12) hears of keys
// only through the registry. Orca 48 (Debian 13) registers no key listener
// there and grabs its command keys at the X server itself (AT-SPI's X11
// device), so that none of them reaches the program while Orca is busy; the
// relay then only hears that the key is the program's.
class KeyRelay : public QObject {
public:
    // How long an answer may take: the registry waits three seconds for a
    // screen reader, and gives up too; a key is not held much longer.
    static constexpr int kPatience = 3500;

    explicit KeyRelay(QObject *owner) : QObject(owner) { qDBusRegisterMetaType<DeviceEvent>(); }

    // Takes a key from the window system to ask about it, or leaves it.
    bool take(QObject *target, QEvent *event)
    {
        // What the relay delivers itself is not spontaneous and passes on.
        if ((event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) || !event->spontaneous())
            return false;
        const QDBusConnection bus = atspiBus();
        if (!QAccessible::isActive() || !bus.isConnected())
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        QDBusMessage ask = QDBusMessage::createMethodCall(
            QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("/org/a11y/atspi/registry/deviceeventcontroller"),
            QStringLiteral("org.a11y.atspi.DeviceEventController"), QStringLiteral("NotifyListenersSync"));
        ask << QVariant::fromValue(deviceEvent(*key));
        // A copy made anew is not spontaneous: delivered later, it passes on.
        auto waiting = std::make_shared<Waiting>(Waiting{
            target, std::make_unique<QKeyEvent>(key->type(), key->key(), key->modifiers(), key->nativeScanCode(),
                                                key->nativeVirtualKey(), key->nativeModifiers(), key->text(),
                                                key->isAutoRepeat(), key->count())});
        pending_.push_back(waiting);
        auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(ask, kPatience), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, waiting](QDBusPendingCallWatcher *w) {
            const QDBusPendingReply<bool> taken = *w;
            // No answer (none in time, or an error): the key is the program's.
            waiting->answered = true;
            waiting->taken = taken.isValid() && taken.value();
            w->deleteLater();
            deliver();
        });
        return true;
    }

private:
    struct Waiting {
        QPointer<QObject> target;
        std::unique_ptr<QEvent> key;
        bool answered = false;
        bool taken = false;
    };

    // The keys at the front that have their answer, in order.
    void deliver()
    {
        while (!pending_.empty() && pending_.front()->answered) {
            const auto w = pending_.front();
            pending_.pop_front();
            if (!w->taken && w->target)
                QCoreApplication::postEvent(w->target, w->key.release());
        }
    }

    std::deque<std::shared_ptr<Waiting>> pending_;
};

} // namespace

bool KeyRelayApplication::notify(QObject *receiver, QEvent *event)
{
    static QPointer<KeyRelay> relay;
    if ((event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) && QAccessible::isActive()) {
        if (!relay)
            relay = new KeyRelay(this);
        if (relay->take(receiver, event))
            return true;
    }
    return QApplication::notify(receiver, event);
}

} // namespace dulbet
