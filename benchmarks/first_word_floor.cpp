// The least a Qt Widgets program does to go from screen to screen as the
// lesson does; benchmarks/first_word.py measures Orca's first word about each
// screen in it beside the lesson. A chain of top-level dialogs, "Floor 1" to
// "Floor N" (N the first argument, 10 if none), each of the lesson's size
// with one line of text ("floor text 3") and a "back" and a "forward" push
// button where the lesson has its "<" and ">" (first_word.py clicks them
// there). The later dialogs are owned by the first, as the lesson's screens
// are by its title screen, and the first stays open underneath while the
// others come and go, as the title screen does; it has no "back", the last no
// "forward". A button shows the next dialog or the one before and then hides
// its own, in the lesson's order: the one that comes is up before the one
// that goes, so that the window manager never hands the focus to the first
// dialog in between. With "made" after N, every dialog's window is made at
// the start, as the lesson makes all its screens' windows, and Orca finds them
// all among the program's windows from the first step on; else Qt makes each
// as it is first shown.
//
// Alt+Right is "forward" and Alt+Left "back", as in the lesson, and as in the
// lesson the key acts as it is let go: the dialog clicks the button when the
// arrow comes up with Alt held. (A QShortcut acts as the key goes down, and
// Orca 48, taking the press in while it begins to say the dialog that came,
// cuts that short; QAbstractButton::setShortcut would also first show the
// button pressed for a tenth of a second.) The buttons take no focus
// (Qt::NoFocus), as the lesson's do: a click or a key leaves the focus where
// it is, with the dialog, and Orca says the dialog that comes up and nothing
// of a button.
#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <memory>
#include <vector>

namespace {

constexpr QSize size(194, 372);
constexpr QRect backAt(24, 280, 57, 41);
constexpr QRect forwardAt(104, 280, 57, 41);
constexpr QPoint textAt(24, 120);

// A dialog whose Alt+Left and Alt+Right click its buttons as they are let go.
class Dialog : public QDialog {
public:
    using QDialog::QDialog;
    QPushButton *back = nullptr;
    QPushButton *forward = nullptr;

protected:
    void keyReleaseEvent(QKeyEvent *e) override
    {
        QPushButton *b = e->key() == Qt::Key_Left ? back : e->key() == Qt::Key_Right ? forward : nullptr;
        if (b && e->modifiers() == Qt::AltModifier && !e->isAutoRepeat())
            b->click();
        else
            QDialog::keyReleaseEvent(e);
    }
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int count = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 10;
    const bool made = argc > 2 && qstrcmp(argv[2], "made") == 0;
    if (count < 2)
        return 2;
    std::vector<Dialog *> dialogs;
    std::unique_ptr<Dialog> first;
    for (int i = 0; i < count; ++i) {
        auto *d = new Dialog(first.get());
        if (i == 0)
            first.reset(d);
        d->setWindowTitle(QStringLiteral("Floor %1").arg(i + 1));
        d->setFixedSize(size);
        auto *text = new QLabel(QStringLiteral("floor text %1").arg(i + 1), d);
        text->move(textAt);
        if (made)
            d->winId();
        dialogs.push_back(d);
    }
    auto button = [&dialogs](int i, int to, const QString &caption, const QRect &at) {
        Dialog *d = dialogs[std::size_t(i)];
        auto *b = new QPushButton(caption, d);
        b->setGeometry(at);
        b->setFocusPolicy(Qt::NoFocus);
        QObject::connect(b, &QPushButton::clicked, d, [&dialogs, i, to] {
            Dialog *next = dialogs[std::size_t(to)];
            next->show();
            next->raise();
            next->activateWindow();
            if (i > 0)
                dialogs[std::size_t(i)]->hide();
        });
        return b;
    };
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            dialogs[std::size_t(i)]->back = button(i, i - 1, QStringLiteral("back"), backAt);
        if (i + 1 < count)
            dialogs[std::size_t(i)]->forward = button(i, i + 1, QStringLiteral("forward"), forwardAt);
    }
    first->show();
    return app.exec();
}
