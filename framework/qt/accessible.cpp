#include "framework/qt/accessible.h"

#include <QAccessibleObject>
#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QTextCursor>
#include <QTextDocument>
#include <QVersionNumber>
#include <QWindow>
#include <algorithm>
#include <utility>

#include "framework/core/screen.h"
#include "framework/qt/accessible_events.h"
#include "framework/qt/elements.h"
#include "framework/qt/screen_window.h"

namespace dulbet {

namespace {

// A text the lesson carries, in the program's language.
QString translated(const Text &text)
{
    return text ? QCoreApplication::translate(text.context, text.source) : QString();
}

QString translated(const Phrase &phrase)
{
    QString s = translated(phrase.text);
    for (int n : phrase.numbers)
        s = s.arg(n);
    return s;
}

// A lesson key as the learner is told it: "Alt+Right", "Alt+3".
QString keyLabel(Key key)
{
    const KeyName name = keyName(key);
    return QStringLiteral("Alt+") + (name.base ? translated(name.base) : QString::fromStdString(name.sign));
}

// The lesson's element that a widget draws; none while its window is being
// taken down.
const Element *elementOf(const QWidget *w)
{
    auto *window = dynamic_cast<const ScreenWindow *>(w->window());
    if (!window || window == w)
        return nullptr;
    const std::string name = w->objectName().toStdString();
    for (const auto &e : window->screen().elements())
        if (e.name() == name)
            return &e;
    return nullptr;
}

// The widgets of the elements on w's screen that pass the test.
template <class Test> QList<QPair<QAccessibleInterface *, QAccessible::Relation>>
related(const QWidget *w, QAccessible::Relation relation, Test test)
{
    QList<QPair<QAccessibleInterface *, QAccessible::Relation>> found;
    auto *window = dynamic_cast<const ScreenWindow *>(w->window());
    if (!window)
        return found;
    for (const auto &e : window->screen().elements())
        if (QWidget *other = window->widgetFor(e); other && test(e))
            if (QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(other))
                found.append({iface, relation});
    return found;
}

// Text attributes are how AT-SPI tells a screen reader the language of a run
// of text: all of a lesson's text is one run of Esperanto.
QString esperantoRun(int offset, int characterCount, int *startOffset, int *endOffset)
{
    if (offset < 0 || offset >= characterCount) {
        *startOffset = *endOffset = -1;
        return {};
    }
    *startOffset = 0;
    *endOffset = characterCount;
    return QStringLiteral("language:eo;");
}

// One line of Esperanto text, read only.
class EsperantoText : public QAccessibleTextInterface {
public:
    explicit EsperantoText(Qt::Alignment alignment) : alignment_(alignment) {}

    void selection(int, int *startOffset, int *endOffset) const override { *startOffset = *endOffset = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QString text(int startOffset, int endOffset) const override
    {
        return line().mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return int(line().size()); }
    QRect characterRect(int offset) const override
    {
        const QString s = line();
        if (offset < 0 || offset >= s.size())
            return {};
        const QFontMetrics fm(owner()->font());
        const QPoint origin = lineOrigin(fm);
        const int x = origin.x() + fm.horizontalAdvance(s.left(offset));
        const QRect local(x, origin.y(), fm.horizontalAdvance(s.at(offset)), fm.height());
        return QRect(owner()->mapToGlobal(local.topLeft()), local.size());
    }
    int offsetAtPoint(const QPoint &point) const override
    {
        for (int i = 0; i < characterCount(); ++i)
            if (characterRect(i).contains(point))
                return i;
        return -1;
    }
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int *startOffset, int *endOffset) const override
    {
        return esperantoRun(offset, characterCount(), startOffset, endOffset);
    }

protected:
    virtual QString line() const = 0;
    virtual const QWidget *owner() const = 0;

private:
    QPoint lineOrigin(const QFontMetrics &fm) const
    {
        const QSize size = owner()->size();
        if (alignment_ & Qt::AlignHCenter)
            return {(size.width() - fm.horizontalAdvance(line())) / 2, (size.height() - fm.height()) / 2};
        return {0, 0};
    }
    Qt::Alignment alignment_;
};

// The press action of panels and of the speaker: a click, by the same path
// as the mouse's. Nothing takes the focus, so the caret stays where it is.
class Pressable : public QAccessibleWidget {
public:
    Pressable(Clickable *clickable, QAccessible::Role role) : QAccessibleWidget(clickable, role), clickable_(clickable)
    {
    }

    QStringList actionNames() const override
    {
        return widget()->isVisible() ? QStringList{pressAction()} : QStringList{};
    }
    void doAction(const QString &action) override
    {
        // A hidden element, or one on a hidden screen, cannot be clicked.
        if (action == pressAction() && widget()->isVisible()) {
            const WithoutPointer byAction;
            clickable_->click();
        }
    }
    // The element's key, as GTK writes a key binding, in the last of its three
    // places (mnemonic; the way through menus; the shortcut): a screen reader
    // says it as the shortcut.
    QStringList keyBindingsForAction(const QString &action) const override
    {
        const Element *e = elementOf(clickable_);
        if (action != pressAction() || !e || !e->key())
            return {};
        return {QStringLiteral(";;") + QString::fromStdString(acceleratorOf(e->key()))};
    }

private:
    Clickable *clickable_; // the widget itself
};

// A panel reads as its caption, or, where the caption is a sign, as what the
// sign stands for; only a caption read as itself is Esperanto text.
class PanelAccessible : public Pressable, public EsperantoText {
public:
    explicit PanelAccessible(PanelButton *panel)
        : Pressable(panel, QAccessible::Button), EsperantoText(Qt::AlignCenter), panel_(panel)
    {
    }
    QString text(QAccessible::Text t) const override
    {
        if (t != QAccessible::Name)
            return Pressable::text(t);
        const Element *e = elementOf(panel_);
        return e && e->meaning() ? translated(e->meaning()) : panel_->caption();
    }
    void *interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::TextInterface) {
            const Element *e = elementOf(panel_);
            return e && e->isEsperanto() ? static_cast<QAccessibleTextInterface *>(this) : nullptr;
        }
        return Pressable::interface_cast(t);
    }
    // An answer changes what the labels of its screen show.
    QList<QPair<QAccessibleInterface *, QAccessible::Relation>> relations(QAccessible::Relation match) const override
    {
        const Element *self = elementOf(panel_);
        if (!(match & QAccessible::Controller) || !self || !self->answers())
            return {};
        return related(panel_, QAccessible::Controller, [](const Element &e) { return e.kind() == Kind::Label; });
    }
    using EsperantoText::text;

protected:
    QString line() const override { return panel_->caption(); }
    const QWidget *owner() const override { return panel_; }

private:
    const PanelButton *panel_; // the widget itself
};

// A picture is an image named by what it shows; the speaker, the one picture
// that answers a click, is a button. A badge is a notification: it appears
// with the verdict, which is its name, and a screen reader says it as it
// appears, with the answer shown beside it (the right name, the model
// sentence) for its description.
class PictureAccessible : public Pressable, public QAccessibleImageInterface {
public:
    explicit PictureAccessible(PictureBox *box) : Pressable(box, QAccessible::Graphic), box_(box) {}

    QAccessible::Role role() const override
    {
        if (isBadge())
            return QAccessible::Notification;
        return isButton() ? QAccessible::Button : QAccessible::Graphic;
    }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name) {
            const Element *e = elementOf(box_);
            return e ? translated(e->meaning()) : QString();
        }
        if (t == QAccessible::Description && isBadge()) {
            auto *window = dynamic_cast<const ScreenWindow *>(box_->window());
            QStringList shown;
            for (const auto &answer : window->screen().answerShown())
                shown << QString::fromStdString(answer).simplified();
            return shown.join(QStringLiteral(". "));
        }
        return Pressable::text(t);
    }
    QStringList actionNames() const override { return isButton() ? Pressable::actionNames() : QStringList{}; }
    void doAction(const QString &action) override
    {
        if (isButton())
            Pressable::doAction(action);
    }
    void *interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::ImageInterface)
            return isButton() ? nullptr : static_cast<QAccessibleImageInterface *>(this);
        return Pressable::interface_cast(t);
    }

    QString imageDescription() const override { return text(QAccessible::Name); }
    QSize imageSize() const override { return box_->drawnSize(); }
    QPoint imagePosition() const override { return widget()->mapToGlobal(QPoint(0, 0)); }

private:
    bool isButton() const
    {
        const Element *e = elementOf(box_);
        return e && e->hasAction();
    }
    bool isBadge() const
    {
        const Element *e = elementOf(box_);
        return e && e->isBadge();
    }
    const PictureBox *box_; // the widget itself
};

// A label reads its current caption; the one that tells its screen's verdict
// has the verdict for its description.
class LabelAccessible : public QAccessibleWidget, public EsperantoText {
public:
    explicit LabelAccessible(TextLabel *label)
        : QAccessibleWidget(label, QAccessible::StaticText), EsperantoText(Qt::AlignLeft), label_(label)
    {
    }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return label_->caption();
        if (t == QAccessible::Description)
            return verdict();
        return QAccessibleWidget::text(t);
    }
    void *interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface *>(this);
        return QAccessibleWidget::interface_cast(t);
    }
    // What a label shows is the answers' doing: the sentence the pieces
    // build, the model sentence the check brings. (A screen reader also
    // takes a label that nothing relates to for a line of a dialog's own,
    // and reads those in place of the dialog's description.)
    QList<QPair<QAccessibleInterface *, QAccessible::Relation>> relations(QAccessible::Relation match) const override
    {
        if (!(match & QAccessible::Controlled))
            return {};
        return related(label_, QAccessible::Controlled, [](const Element &e) { return e.answers(); });
    }
    using EsperantoText::text;

protected:
    QString line() const override { return label_->caption(); }
    const QWidget *owner() const override { return label_; }

private:
    QString verdict() const
    {
        auto *window = dynamic_cast<const ScreenWindow *>(label_->window());
        const Element *self = elementOf(label_);
        if (!window || !self || !self->tellsVerdict())
            return {};
        QStringList said;
        for (const Text &t : window->screen().verdict())
            said << translated(t);
        return said.join(QStringLiteral(", "));
    }
    const TextLabel *label_; // the widget itself
};

// A text box is the editable text area it is, and its lines are Esperanto.
class TextBoxAccessible : public QAccessibleWidget,
                          public QAccessibleTextInterface,
                          public QAccessibleEditableTextInterface {
public:
    explicit TextBoxAccessible(TextBox *box) : QAccessibleWidget(box, QAccessible::EditableText) {}

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.editable = !edit()->isReadOnly();
        s.multiLine = true;
        s.selectableText = true;
        return s;
    }
    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Value ? edit()->toPlainText() : QAccessibleWidget::text(t);
    }
    void *interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface *>(this);
        if (t == QAccessible::EditableTextInterface)
            return static_cast<QAccessibleEditableTextInterface *>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    // The one selection is the caret's.
    void selection(int selectionIndex, int *startOffset, int *endOffset) const override
    {
        const QTextCursor c = edit()->textCursor();
        const bool has = selectionIndex == 0 && c.hasSelection();
        *startOffset = has ? c.selectionStart() : 0;
        *endOffset = has ? c.selectionEnd() : 0;
    }
    int selectionCount() const override { return edit()->textCursor().hasSelection() ? 1 : 0; }
    void addSelection(int startOffset, int endOffset) override { setSelection(0, startOffset, endOffset); }
    void removeSelection(int) override
    {
        QTextCursor c = edit()->textCursor();
        c.clearSelection();
        edit()->setTextCursor(c);
    }
    void setSelection(int, int startOffset, int endOffset) override
    {
        QTextCursor c = cursorAt(startOffset);
        c.setPosition(clamped(endOffset), QTextCursor::KeepAnchor);
        edit()->setTextCursor(c);
    }
    int cursorPosition() const override { return edit()->textCursor().position(); }
    void setCursorPosition(int position) override { edit()->setTextCursor(cursorAt(position)); }
    QString text(int startOffset, int endOffset) const override
    {
        return edit()->toPlainText().mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return edit()->document()->characterCount() - 1; }
    QRect characterRect(int offset) const override
    {
        if (offset < 0 || offset >= characterCount())
            return {};
        const QRect caret = edit()->cursorRect(cursorAt(offset));
        const QRect next = edit()->cursorRect(cursorAt(offset + 1));
        const int width = next.top() == caret.top() ? next.left() - caret.left() : 0;
        return QRect(edit()->viewport()->mapToGlobal(caret.topLeft()), QSize(width, caret.height()));
    }
    int offsetAtPoint(const QPoint &point) const override
    {
        return edit()->cursorForPosition(edit()->viewport()->mapFromGlobal(point)).position();
    }
    void scrollToSubstring(int, int) override {} // the box never scrolls
    QString attributes(int offset, int *startOffset, int *endOffset) const override
    {
        return esperantoRun(offset, characterCount(), startOffset, endOffset);
    }

    void deleteText(int startOffset, int endOffset) override { replaceText(startOffset, endOffset, {}); }
    void insertText(int offset, const QString &text) override { replaceText(offset, offset, text); }
    void replaceText(int startOffset, int endOffset, const QString &text) override
    {
        if (edit()->isReadOnly())
            return;
        QTextCursor c = cursorAt(startOffset);
        c.setPosition(clamped(endOffset), QTextCursor::KeepAnchor);
        c.insertText(text);
    }

private:
    QPlainTextEdit *edit() const { return static_cast<QPlainTextEdit *>(widget()); }
    int clamped(int offset) const { return std::clamp(offset, 0, characterCount()); }
    QTextCursor cursorAt(int offset) const
    {
        QTextCursor c(edit()->document());
        c.setPosition(clamped(offset));
        return c;
    }
};

// A screen's window is a dialog (every screen but the title is owned by the
// title screen) that keeps its caption as its name. Its description is what
// a listener hears on coming to it: the lesson's name, which step of the
// lesson it is and every line of text it shows ("Esperanto, vocabulary 1 of
// 9. Leono estas besto"). A screen reader reads a dialog's description when
// it opens, whether it goes there first or straight to the text box inside;
// where it has moved there by itself and says no more than the description,
// the description alone still tells where the learner is.
class ScreenAccessible : public QAccessibleWidget {
public:
    explicit ScreenAccessible(ScreenWindow *window) : QAccessibleWidget(window, QAccessible::Dialog) {}
    QString text(QAccessible::Text t) const override
    {
        auto *window = dynamic_cast<const ScreenWindow *>(widget());
        // The caption, whatever state the window manager reports: Qt names a
        // minimised window by its icon's text, which a screen has none of. In
        // GNOME 48's Wayland session a screen was now and then read with an
        // empty name.
        if (t == QAccessible::Name && window)
            return window->windowTitle();
        if (t != QAccessible::Description || !window)
            return QAccessibleWidget::text(t);
        QStringList said{window->windowTitle() + QStringLiteral(", ") + translated(window->screen().step().name())};
        for (const auto &e : window->screen().elements()) {
            const QWidget *w = window->widgetFor(e);
            if (!w || w->isHidden())
                continue;
            if (auto *box = dynamic_cast<const TextBox *>(w))
                said << box->toPlainText().simplified();
            else if (auto *label = dynamic_cast<const TextLabel *>(w))
                said << label->caption().simplified();
        }
        // What can be done there, and with which key.
        for (const Element *e : window->screen().keysNow())
            said << translated(keyHint())
                        .arg(keyLabel(e->key()), e->meaning() ? translated(e->meaning())
                                                              : QString::fromStdString(e->text()).simplified());
        said.removeAll(QString());
        return said.join(QStringLiteral(". "));
    }
};

// The windows that show, in Qt's order of its top-level windows.
QList<QObject *> shownWindows()
{
    QList<QObject *> shown;
    for (QWindow *w : QGuiApplication::topLevelWindows())
        if (w->isVisible() && w->type() != Qt::Popup && w->type() != Qt::Desktop)
            if (QAccessibleInterface *root = w->accessibleRoot(); root && root->object())
                shown.append(root->object());
    return shown;
}

// The application holds the windows that show. Qt's holds every top-level
// window it has made, hidden or not, and the lesson makes all of its
// screens' windows at the start: Orca 43 (Debian 12) looks at each of them,
// a few questions a window, for every press and release of a key or a
// button, before it comes to the window it is to say: with all seventeen its
// first word after a click came 140 ms later.
class ApplicationAccessible : public QAccessibleApplication {
public:
    int childCount() const override { return int(shownWindows().size()); }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        return child ? int(shownWindows().indexOf(child->object())) : -1;
    }
    QAccessibleInterface *child(int index) const override
    {
        const QList<QObject *> shown = shownWindows();
        return index >= 0 && index < shown.size() ? QAccessible::queryAccessibleInterface(shown.at(index)) : nullptr;
    }
};

} // namespace

// Only Debian 12's Orca 43 needs it, and that release has Qt 6.4.2. Orca 48
// (Debian 13, Qt 6.8.2) is at its floor without it; with the shown windows
// alone, in one walk of the lesson in two in GNOME 48's Wayland session, it
// said a screen as "Esperanto dialog" and its text box, without what the
// screen says: what it says when it has taken the text box's focus before
// the screen's activation, which it then takes for the window it is in.
bool orca43LooksAtEveryWindow()
{
    static const bool debian12 = QLibraryInfo::version() < QVersionNumber(6, 8);
    return debian12;
}

namespace {

QAccessibleInterface *lessonInterface(const QString &, QObject *object)
{
    if (object && object == QCoreApplication::instance() && orca43LooksAtEveryWindow())
        return new ApplicationAccessible;
    if (!object || !object->isWidgetType())
        return nullptr;
    if (auto *w = dynamic_cast<ScreenWindow *>(object))
        return new ScreenAccessible(w);
    if (auto *w = dynamic_cast<PanelButton *>(object))
        return new PanelAccessible(w);
    if (auto *w = dynamic_cast<PictureBox *>(object))
        return new PictureAccessible(w);
    if (auto *w = dynamic_cast<TextLabel *>(object))
        return new LabelAccessible(w);
    if (auto *w = dynamic_cast<TextBox *>(object))
        return new TextBoxAccessible(w);
    return nullptr;
}

} // namespace

void installAccessibility()
{
    static bool installed = false;
    if (!std::exchange(installed, true))
        QAccessible::installFactory(lessonInterface);
}

} // namespace dulbet
