#include "framework/qt/screen_window.h"

#include <QBackingStore>
#include <QCloseEvent>
#include <QKeyEvent>
#include <algorithm>
#include <optional>

#include "framework/qt/accessible_events.h"
#include "framework/qt/elements.h"
#include "framework/qt/keys.h"
#include "framework/qt/look.h"

namespace dulbet {

static QString qstr(const std::string &s) { return QString::fromStdString(s); }

// Only the close box: no minimise, no maximise. Every screen is a dialog-type
// window so that the title screen owns it (WM_TRANSIENT_FOR); the sizeable one
// differs only in its size limits and its icon.
static constexpr Qt::WindowFlags screenFlags =
    Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;

ScreenWindow::ScreenWindow(const Screen &screen, ScreenInput &input, QWidget *owner, const PictureSource &pictures,
                           const std::function<void(ScreenWindow &)> &settled)
    : QWidget(owner, screenFlags), screen_(screen), input_(input), pictures_(pictures)
{
    setObjectName(qstr(screen.instanceName()));
    setWindowTitle(QString::fromUtf8(Screen::caption.data(), qsizetype(Screen::caption.size())));
    setAttribute(Qt::WA_DeleteOnClose, false);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, look::background);
    setPalette(pal);
    setAutoFillBackground(true);
    const QSize client(screen.clientSize().width, screen.clientSize().height);
    if (screen.frame() == Frame::Sizeable) {
        resize(client);
        setWindowIcon(pictures_.programIcon());
    } else {
        setFixedSize(client);
    }
    // Lets the window manager (and whoever looks at the desktop) tell the screens apart.
    setWindowRole(qstr(screen.instanceName()));
    if (settled)
        settled(*this);

    // Pictures and labels lie on the screen's own surface in creation order;
    // panels and text boxes lie above them all.
    for (const auto &e : screen.elements())
        if (e.kind() == Kind::PictureBox || e.kind() == Kind::Label)
            addElement(e);
    for (const auto &e : screen.elements())
        if (e.kind() == Kind::Panel || e.kind() == Kind::TextBox)
            addElement(e);
    installEventFilter(this);
    // The screen's font reaches the elements once they are all made: a text
    // box lays its first, empty document out in the font it inherits then,
    // and the title screen draws nothing in the screen's font.
    setFont(look::font(screen.font()));
}

void ScreenWindow::addElement(const Element &e)
{
    auto onClick = [this, name = e.name()] { input_.click(name); };
    std::optional<QFont> font;
    if (!e.layout().font.family.empty())
        font = look::font(e.layout().font);
    QWidget *w = nullptr;
    QRect place(e.rect().left, e.rect().top, e.rect().width, e.rect().height);
    switch (e.kind()) {
    case Kind::Panel:
        w = new PanelButton(this, qstr(e.text()), onClick);
        break;
    case Kind::PictureBox:
        w = new PictureBox(this, pictures_.decode(e.layout().picture),
                           [this, picture = e.layout().picture] {
                               return pictures_.decodeDoubleSize ? pictures_.decodeDoubleSize(picture) : QImage();
                           },
                           onClick);
        break;
    case Kind::TextBox: {
        // Its text is laid out in the screen's font where it has none of its own.
        auto *t = new TextBox(this, qstr(e.text()), look::textColour(e.layout().colour),
                              font ? *font : look::font(screen_.font()));
        // A word is never broken, and one wider than the box (the title's
        // "movrika") widens the borderless box so that it shows whole.
        place.setWidth(std::max(place.width(), t->widestWord()));
        QObject::connect(t, &QPlainTextEdit::textChanged, this, [this] { accessibleEvents::textEdited(*this); });
        t->installEventFilter(this);
        w = t;
        break;
    }
    case Kind::Label:
        w = new TextLabel(this, qstr(e.text()));
        break;
    case Kind::Sound:
        return;
    }
    w->setObjectName(qstr(e.name()));
    if (font)
        w->setFont(*font);
    w->setGeometry(place);
    w->setVisible(e.isVisible());
    widgets_.emplace(e.name(), w);
}

QWidget *ScreenWindow::widgetFor(const Element &e) const
{
    auto it = widgets_.find(e.name());
    return it == widgets_.end() ? nullptr : it->second;
}

void ScreenWindow::update(const Element &e, Change change)
{
    QWidget *w = widgetFor(e);
    if (!w)
        return;
    QString captionBefore;
    if (auto *label = dynamic_cast<TextLabel *>(w)) {
        captionBefore = label->caption();
        label->setCaption(qstr(e.text()));
    }
    const Rect r = e.rect();
    w->setGeometry(r.left, r.top, r.width, r.height);
    w->setVisible(e.isVisible());
    accessibleEvents::elementChanged(*this, e, change, captionBefore);
}

void ScreenWindow::paintAhead()
{
    QBackingStore *store = backingStore();
    if (!store)
        return;
    const QRect all(QPoint(), size());
    store->resize(size());
    store->beginPaint(all);
    if (QPaintDevice *device = store->paintDevice())
        render(device);
    store->endPaint();
}

bool ScreenWindow::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::ShortcutOverride)
        return QWidget::eventFilter(watched, event);
    const auto *keyEvent = static_cast<QKeyEvent *>(event);
    const std::pair<quint32, quint64> codeAndTime(keyEvent->nativeScanCode(), keyEvent->timestamp());
    if (type == QEvent::KeyRelease) {
        // A lesson key acts as it is let go, as a click does: a screen reader
        // hears of the press first and stops talking then, not over what the
        // key brings (Orca 48 takes a press in when the window it brought is
        // already being said, and cuts that short).
        const bool ours = armed_ && armed_->code == keyEvent->nativeScanCode();
        lastRelease_ = codeAndTime;
        if (!ours)
            return QWidget::eventFilter(watched, event);
        if (!keyEvent->isAutoRepeat()) {
            const Key key = std::exchange(armed_, std::nullopt)->key;
            const WithoutPointer byKey;
            input_.press(key);
        }
        return true;
    }
    const Key key = lessonKey(*keyEvent);
    if (!key)
        return QWidget::eventFilter(watched, event);
    if (type == QEvent::ShortcutOverride) {
        // Ours, before the text box or a shortcut can take it.
        event->accept();
        return true;
    }
    // A key held down does its work once. The X server repeats it as a
    // release and a press at the same moment; Qt's xcb plugin marks the pair
    // as a repeat only when the press is already read at the release, and
    // now and then it is not (Qt 6.4.2, Debian 12: one pair in twenty on a
    // quiet machine): the key's own time tells the pair apart.
    const bool repeat = keyEvent->isAutoRepeat() || (codeAndTime.first != 0 && lastRelease_ == codeAndTime);
    if (!repeat)
        armed_ = Armed{key, keyEvent->nativeScanCode()};
    return true;
}

void ScreenWindow::closeEvent(QCloseEvent *e)
{
    // The lesson decides: the title screen ends the program, the others hide.
    e->ignore();
    input_.closeBox();
}

void ScreenWindow::moveEvent(QMoveEvent *)
{
    if (isVisible())
        input_.moved({x(), y()});
}

} // namespace dulbet
