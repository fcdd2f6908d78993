#include "framework/qt/accessible.h"

#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>
#include <utility>

#include "framework/core/screen.h"
#include "framework/qt/elements.h"
#include "framework/qt/screen_window.h"

namespace dulbet {

namespace {

// Every English text below is looked up in this translation context.
constexpr char context[] = "Accessible";

QString translated(const char *english) { return QCoreApplication::translate(context, english); }

// What a picture shows, in a few English words. A picture in a quiz asks
// for its Esperanto word, so the words here never give that word away.
struct PictureName {
    Picture picture;
    const char *name;
};
constexpr PictureName pictureNames[] = {
    {Picture::Star, QT_TRANSLATE_NOOP("Accessible", "a green star")},
    {Picture::Lion,
     //: What the picture shows, never its Esperanto name: a quiz shows this
     //: picture and asks for that name ("leono"). No answer of the quiz either.
     QT_TRANSLATE_NOOP("Accessible", "a lion")},
    {Picture::Elephant, QT_TRANSLATE_NOOP("Accessible", "an elephant")},
    {Picture::Mouse, QT_TRANSLATE_NOOP("Accessible", "a mouse")},
    {Picture::Leopard, QT_TRANSLATE_NOOP("Accessible", "a leopard")},
    {Picture::Turtle,
     //: What the picture shows, never its Esperanto name: a quiz shows this
     //: picture and asks for that name ("testudo"). No answer of the quiz either.
     QT_TRANSLATE_NOOP("Accessible", "a tortoise")},
    {Picture::Speaker, QT_TRANSLATE_NOOP("Accessible", "listen to the word")},
    {Picture::ThumbsUp, QT_TRANSLATE_NOOP("Accessible", "right")},
    {Picture::ThumbsDown, QT_TRANSLATE_NOOP("Accessible", "wrong")},
};

// Captions that are signs, not words: a listener hears what they stand for.
struct SignName {
    const char *caption;
    const char *name;
};
constexpr SignName signNames[] = {
    {"<", QT_TRANSLATE_NOOP("Accessible", "back")},
    {">", QT_TRANSLATE_NOOP("Accessible", "forward")},
    {".", QT_TRANSLATE_NOOP("Accessible", "check")},
};

QString pictureName(Picture picture)
{
    for (const auto &p : pictureNames)
        if (p.picture == picture)
            return translated(p.name);
    return {};
}

bool isBadge(Picture picture) { return picture == Picture::ThumbsUp || picture == Picture::ThumbsDown; }

QString stepText(const Step &step)
{
    switch (step.kind) {
    case StepKind::None:
        break;
    case StepKind::Title:
        return translated(QT_TRANSLATE_NOOP("Accessible", "title"));
    case StepKind::Vocabulary:
        return translated(QT_TRANSLATE_NOOP("Accessible", "vocabulary %1 of %2")).arg(step.index).arg(step.count);
    case StepKind::PictureQuiz:
        return translated(QT_TRANSLATE_NOOP("Accessible", "picture quiz %1 of %2")).arg(step.index).arg(step.count);
    case StepKind::Question:
        return translated(QT_TRANSLATE_NOOP("Accessible", "question %1 of %2")).arg(step.index).arg(step.count);
    case StepKind::Sentence:
        return translated(QT_TRANSLATE_NOOP("Accessible", "sentence %1 of %2")).arg(step.index).arg(step.count);
    }
    return {};
}

// The lesson's element that a widget draws; none while its window is being
// taken down.
const Element *elementOf(const QWidget *w)
{
    auto *window = dynamic_cast<ScreenWindow *>(w->window());
    if (!window || window == w)
        return nullptr;
    const std::string name = w->objectName().toStdString();
    for (const auto &e : window->screen().elements())
        if (e.name() == name)
            return &e;
    return nullptr;
}

// One line of Esperanto text, read only. Text attributes are how AT-SPI
// tells a screen reader the language of a run of text.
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
        if (offset < 0 || offset >= characterCount()) {
            *startOffset = *endOffset = -1;
            return {};
        }
        *startOffset = 0;
        *endOffset = characterCount();
        return QStringLiteral("language:eo;");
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
    using QAccessibleWidget::QAccessibleWidget;

    QStringList actionNames() const override
    {
        return widget()->isVisible() ? QStringList{pressAction()} : QStringList{};
    }
    void doAction(const QString &action) override
    {
        // A hidden element, or one on a hidden screen, cannot be clicked.
        if (action == pressAction() && widget()->isVisible())
            static_cast<Clickable *>(widget())->click();
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }
};

class PanelAccessible : public Pressable, public EsperantoText {
public:
    explicit PanelAccessible(PanelButton *panel)
        : Pressable(panel, QAccessible::Button), EsperantoText(Qt::AlignCenter)
    {
    }
    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Name ? panelName(panel()->caption()) : Pressable::text(t);
    }
    void *interface_cast(QAccessible::InterfaceType t) override
    {
        bool esperanto = false;
        panelName(panel()->caption(), &esperanto);
        if (t == QAccessible::TextInterface)
            return esperanto ? static_cast<QAccessibleTextInterface *>(this) : nullptr;
        return Pressable::interface_cast(t);
    }
    using EsperantoText::text;

protected:
    QString line() const override { return panel()->caption(); }
    const QWidget *owner() const override { return widget(); }

private:
    const PanelButton *panel() const { return static_cast<const PanelButton *>(widget()); }
};

// A picture is an image named by what it shows; the speaker, the one picture
// that answers a click, is a button.
class PictureAccessible : public Pressable, public QAccessibleImageInterface {
public:
    explicit PictureAccessible(PictureBox *box) : Pressable(box, QAccessible::Graphic) {}

    QAccessible::Role role() const override { return isButton() ? QAccessible::Button : QAccessible::Graphic; }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name) {
            const Element *e = elementOf(widget());
            return e ? pictureName(e->layout.picture) : QString();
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
    QSize imageSize() const override { return static_cast<const PictureBox *>(widget())->drawnSize(); }
    QPoint imagePosition() const override { return widget()->mapToGlobal(QPoint(0, 0)); }

private:
    bool isButton() const
    {
        const Element *e = elementOf(widget());
        return e && e->clickable() && e->click;
    }
};

// A label reads its current caption. Once its screen is judged, the badge's
// verdict is the description of the sentence label, the one there from the
// start (the model sentence only appears with a wrong verdict).
class LabelAccessible : public QAccessibleWidget, public EsperantoText {
public:
    explicit LabelAccessible(TextLabel *label)
        : QAccessibleWidget(label, QAccessible::StaticText), EsperantoText(Qt::AlignLeft)
    {
    }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return label()->caption();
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
    using EsperantoText::text;

protected:
    QString line() const override { return label()->caption(); }
    const QWidget *owner() const override { return widget(); }

private:
    const TextLabel *label() const { return static_cast<const TextLabel *>(widget()); }
    QString verdict() const
    {
        auto *window = dynamic_cast<ScreenWindow *>(widget()->window());
        const Element *self = elementOf(widget());
        if (!window || !self || !self->layout.visible)
            return {};
        QStringList shown;
        for (const auto &e : window->screen().elements())
            if (e.kind() == Kind::PictureBox && isBadge(e.layout.picture) && e.visible)
                shown << pictureName(e.layout.picture);
        return shown.join(QStringLiteral(", "));
    }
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
        if (offset < 0 || offset >= characterCount()) {
            *startOffset = *endOffset = -1;
            return {};
        }
        *startOffset = 0;
        *endOffset = characterCount();
        return QStringLiteral("language:eo;");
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

// A screen's window keeps its caption as its name; its description says which
// step of the lesson it is.
class ScreenAccessible : public QAccessibleWidget {
public:
    explicit ScreenAccessible(ScreenWindow *window) : QAccessibleWidget(window, QAccessible::Window) {}
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Description) {
            auto *window = dynamic_cast<ScreenWindow *>(widget());
            return window ? stepText(window->screen().step()) : QString();
        }
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface *lessonInterface(const QString &, QObject *object)
{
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

QString panelName(const QString &caption, bool *esperanto)
{
    for (const auto &sign : signNames)
        if (caption == QLatin1String(sign.caption)) {
            if (esperanto)
                *esperanto = false;
            return translated(sign.name);
        }
    if (esperanto)
        *esperanto = true;
    return caption;
}

void installAccessibility()
{
    static bool installed = false;
    if (!std::exchange(installed, true))
        QAccessible::installFactory(lessonInterface);
}

void accessibleCaptionChanged(QWidget *label, const QString &before)
{
    if (!QAccessible::isActive())
        return;
    QAccessibleEvent name(label, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&name);
    QAccessibleTextUpdateEvent text(label, 0, before, static_cast<TextLabel *>(label)->caption());
    QAccessible::updateAccessibility(&text);
}

void accessibleElementShown(ScreenWindow &window, const Element &element)
{
    if (!QAccessible::isActive() || element.kind() != Kind::PictureBox || !isBadge(element.layout.picture))
        return;
    // The screen is judged: its labels say the verdict.
    for (const auto &e : window.screen().elements())
        if (e.kind() == Kind::Label && e.layout.visible)
            if (QWidget *w = window.widgetFor(e)) {
                QAccessibleEvent ev(w, QAccessible::DescriptionChanged);
                QAccessible::updateAccessibility(&ev);
            }
}

} // namespace dulbet
