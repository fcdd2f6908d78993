#include "framework/qt/accessible_events.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QLibraryInfo>
#include <QMouseEvent>
#include <QPointer>
#include <QVersionNumber>
#include <QWidget>
#include <utility>
#include <vector>

#include "framework/core/screen.h"
#include "framework/qt/screen_window.h"

namespace dulbet {

namespace {

// Whether the click being answered came through the press action (Orca 48's
// left click, for one) or a key of the lesson, rather than the pointer.
bool pressedWithoutPointer = false;

// An object as AT-SPI names it: the bus connection that serves it and its path there.
struct AtspiReference {
    QString service;
    QDBusObjectPath path;
};

} // namespace
} // namespace dulbet

Q_DECLARE_METATYPE(dulbet::AtspiReference)

namespace dulbet {
namespace {

QDBusArgument &operator<<(QDBusArgument &out, const AtspiReference &r)
{
    out.beginStructure();
    out << r.service << r.path;
    out.endStructure();
    return out;
}

const QDBusArgument &operator>>(const QDBusArgument &in, AtspiReference &r)
{
    in.beginStructure();
    in >> r.service >> r.path;
    in.endStructure();
    return in;
}

// Where Qt's bridge serves an accessible object on the accessibility bus.
QString atspiPath(QAccessibleInterface *iface)
{
    return QStringLiteral("/org/a11y/atspi/accessible/") + QString::number(QAccessible::uniqueId(iface));
}

// Sends an event about one object as Qt's bridge sends the ones it knows:
// the event's detail, its two numbers and its value, and the application's
// root beside them.
void sendObjectEvent(const QDBusConnection &bus, QAccessibleInterface *iface, const QString &event,
                     const QString &detail, int detail1, const QVariant &value)
{
    // Registered when first needed: start-up, where nobody may listen, does
    // without it.
    static const QMetaType registered = qDBusRegisterMetaType<AtspiReference>();
    Q_UNUSED(registered);
    const QString path = atspiPath(iface);
    QDBusMessage signal = QDBusMessage::createSignal(path, QStringLiteral("org.a11y.atspi.Event.Object"), event);
    const AtspiReference root{bus.baseService(), QDBusObjectPath(QStringLiteral("/org/a11y/atspi/accessible/root"))};
    signal << detail << detail1 << 0 << QVariant::fromValue(QDBusVariant(value)) << QVariant::fromValue(root);
    bus.send(signal);
}

// Sends a state change of one object, the object itself for its value.
void sendStateChange(const QDBusConnection &bus, QAccessibleInterface *iface, const QString &state, bool on)
{
    const AtspiReference source{bus.baseService(), QDBusObjectPath(atspiPath(iface))};
    sendObjectEvent(bus, iface, QStringLiteral("StateChanged"), state, int(on), QVariant::fromValue(source));
}

// The accessible object of a widget, where a screen reader listens.
QAccessibleInterface *listened(QWidget *widget)
{
    if (!QAccessible::isActive() || !atspiBus().isConnected())
        return nullptr;
    return QAccessible::queryAccessibleInterface(widget);
}

// Every accessible object below iface that shows whenever iface does.
void descendantsShownWith(QAccessibleInterface *iface, std::vector<QAccessibleInterface *> &out)
{
    for (int i = 0; i < iface->childCount(); ++i) {
        QAccessibleInterface *child = iface->child(i);
        if (!child)
            continue;
        QWidget *w = qobject_cast<QWidget *>(child->object());
        if (w && w->isHidden())
            continue; // hidden in its own right: nothing changes for it
        out.push_back(child);
        descendantsShownWith(child, out);
    }
}

// Qt 6.4.2 (Debian 12) and Qt 6.8.2 (Debian 13): the bridge tells a screen
// reader that a widget shown or hidden, and everything inside it, is showing
// or not, and never that it is visible or not (a plain Qt program with two
// windows shows the same). A screen reader keeps the states it has once read
// until it hears of a change, so without this a screen shown again read as
// not visible, with nothing on it (Orca 43's flat review reads it "blank"),
// and a hidden one went on being read. `widget` and what shows with it have
// just been shown or hidden; a screen's window that goes tells that of itself
// alone: nothing inside a hidden window shows, whatever a screen reader
// keeps of it, and every state told costs the screen reader a round of
// questions before it comes to the window it is to say.
void qtTellsShowingNotVisible(QWidget *widget)
{
    QAccessibleInterface *iface = listened(widget);
    if (!iface)
        return;
    const bool shown = widget->isVisible();
    std::vector<QAccessibleInterface *> inside{iface};
    if (shown || !widget->isWindow())
        descendantsShownWith(iface, inside);
    for (QAccessibleInterface *each : inside)
        sendStateChange(atspiBus(), each, QStringLiteral("visible"), shown);
}

// What a widget's description says has changed. Qt 6.4.2's bridge (Debian
// 12) sends a description change with the object in place of its new
// description, which a screen reader can neither say nor keep (Orca 43 fails
// on it): the description goes out here. Qt 6.8.2's (Debian 13) sends the
// description itself.
void describedAnew(QWidget *widget)
{
    QAccessibleInterface *iface = listened(widget);
    if (!iface)
        return;
    static const bool qt64SendsNoValue = QLibraryInfo::version() < QVersionNumber(6, 8);
    if (!qt64SendsNoValue) {
        QAccessibleEvent changed(iface, QAccessible::DescriptionChanged);
        QAccessible::updateAccessibility(&changed);
        return;
    }
    sendObjectEvent(atspiBus(), iface, QStringLiteral("PropertyChange"), QStringLiteral("accessible-description"), 0,
                    iface->text(QAccessible::Description));
}

// Orca 43 (Debian 12) clicks for the learner with the pointer, through the
// accessibility registry, which watches the pointer by polling it and so, now
// and then, reports such a click once more as a press of its own, after the
// program has answered the click. Orca 43 takes any press reported for the
// learner's next act and cuts short whatever it is saying: the verdict the
// click brought among it. A verdict that a click of the pointer brought, and
// that no press of the program's own has followed since, is said again when
// such a report comes. Orca 48 (Debian 13) presses the item through its
// action, which no press report follows, and talks on through a press: a
// verdict brought by the action is not watched, or a press elsewhere would
// have it said twice.
class Orca43LateClickReport : public QObject {
    Q_OBJECT
public:
    // The one watch, made on first use; the application owns it.
    static Orca43LateClickReport &instance()
    {
        static QPointer<Orca43LateClickReport> watch;
        if (!watch)
            watch = new Orca43LateClickReport(QCoreApplication::instance());
        return *watch;
    }
    void verdictShown(QWidget *badge)
    {
        badge_ = pressedWithoutPointer ? nullptr : badge;
        pressesAtVerdict_ = presses_;
    }

public slots:
    void buttonReported(const QString &detail)
    {
        const bool press = detail.endsWith(u'p');
        if (!press || !badge_ || !badge_->isVisible() || presses_ != pressesAtVerdict_)
            return;
        if (QAccessibleInterface *iface = listened(badge_))
            sendStateChange(atspiBus(), iface, QStringLiteral("showing"), true);
        badge_.clear();
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonPress)
            ++presses_;
        return false;
    }

private:
    explicit Orca43LateClickReport(QObject *owner) : QObject(owner)
    {
        QCoreApplication::instance()->installEventFilter(this);
        atspiBus().connect(QString(), QString(), QStringLiteral("org.a11y.atspi.Event.Mouse"), QStringLiteral("Button"),
                           this, SLOT(buttonReported(QString)));
    }
    quint64 presses_ = 0; // presses the program has had
    QPointer<QWidget> badge_;
    quint64 pressesAtVerdict_ = 0;
};

// Orca 43 (Debian 12), when its own click of the pointer brings a screen up,
// has moved there before the screen shows and says it only from a change of
// its description: what the screen says is told afresh. Orca 48 (Debian 13)
// presses through the action, says the window as it comes up, and takes this
// for the description it has just read, saying nothing: a screen the action
// brought does without it. So does one a key of the lesson brought: Orca
// says it as it comes up.
void orca43MovedBeforeShown(ScreenWindow &window)
{
    if (!pressedWithoutPointer)
        describedAnew(&window);
}

// The elements of the window's screen that pass the test, described anew.
template <class Test> void describeElements(ScreenWindow &window, Test test)
{
    for (const auto &e : window.screen().elements())
        if (QWidget *w = window.widgetFor(e); w && test(e))
            describedAnew(w);
}

} // namespace

QDBusConnection atspiBus() { return QDBusConnection(QStringLiteral("a11y")); }

WithoutPointer::WithoutPointer() : outer_(std::exchange(pressedWithoutPointer, true)) {}

WithoutPointer::~WithoutPointer() { pressedWithoutPointer = outer_; }

namespace accessibleEvents {

void screenShown(ScreenWindow &window)
{
    qtTellsShowingNotVisible(&window);
    orca43MovedBeforeShown(window);
}

void screenHidden(ScreenWindow &window) { qtTellsShowingNotVisible(&window); }

void elementChanged(ScreenWindow &window, const Element &element, Change change, const QString &captionBefore)
{
    QWidget *widget = window.widgetFor(element);
    if (!widget || !QAccessible::isActive())
        return;
    switch (change) {
    case Change::Shown:
    case Change::Hidden:
        // On a hidden screen nothing shows or stops showing.
        if (window.isVisible())
            qtTellsShowingNotVisible(widget);
        // A badge that appears judges the screen, which the label that
        // tells the verdict describes. (An element that comes or goes is
        // not told as such: what appears with a verdict is said with it.)
        if (change == Change::Shown && element.isBadge()) {
            describeElements(window, [](const Element &e) { return e.tellsVerdict(); });
            if (atspiBus().isConnected())
                Orca43LateClickReport::instance().verdictShown(widget);
        }
        break;
    case Change::Caption: {
        const QString after = QString::fromStdString(element.text());
        QAccessibleEvent name(widget, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&name);
        QAccessibleTextUpdateEvent text(widget, 0, captionBefore, after);
        QAccessible::updateAccessibility(&text);
        // A caption is part of what the screen says.
        describedAnew(&window);
        break;
    }
    }
    // The badges describe the answer shown with them.
    if (element.showsAnswer())
        describeElements(window, [](const Element &e) { return e.isBadge(); });
}

void textEdited(ScreenWindow &window)
{
    // Whatever the learner types there is part of what the screen says.
    describedAnew(&window);
}

} // namespace accessibleEvents

} // namespace dulbet

#include "accessible_events.moc"
