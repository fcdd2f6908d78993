// The least a Qt Widgets program does to go from screen to screen as the
// lesson does; benchmarks/first_word.py measures Orca's first word about each
// screen in it beside the lesson. A chain of top-level dialogs, "Floor 1" to
// "Floor N" (N the first argument, 10 if none), each of the lesson's size
// with one line of text ("floor text 3") and a "back" and a "forward" push
// button where the lesson has its "<" and ">" (first_word.py clicks them
// there). The later dialogs are owned by the first, as the lesson's screens
// are by its title screen, and the first stays open underneath while the
// others come and go, as the title screen does; it has no "back", the last no
// "forward". A button hides its own dialog and shows the next or the one
// before. With "made" after N, every dialog's window is made at the start, as
// the lesson makes all its screens' windows, and Orca finds them all among
// the program's windows from the first step on; else Qt makes each as it is
// first shown.
//
// Alt+Right is "forward" and Alt+Left "back", as in the lesson: a shortcut of
// the dialog that clicks the button at once. QAbstractButton::setShortcut
// would do the same but first show the button pressed for a tenth of a
// second (animateClick), which the lesson does not. The buttons take no
// focus (Qt::NoFocus), as the lesson's do: a click or a key leaves the focus
// where it is, with the dialog, and Orca says the dialog that comes up and
// nothing of a button.
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <memory>
#include <vector>

namespace {

constexpr QSize size(194, 372);
constexpr QRect backAt(24, 280, 57, 41);
constexpr QRect forwardAt(104, 280, 57, 41);
constexpr QPoint textAt(24, 120);

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int count = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 10;
    const bool made = argc > 2 && qstrcmp(argv[2], "made") == 0;
    if (count < 2)
        return 2;
    std::vector<QDialog *> dialogs;
    std::unique_ptr<QDialog> first;
    for (int i = 0; i < count; ++i) {
        auto *d = new QDialog(first.get());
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
    auto button = [&dialogs](int i, int to, const QString &caption, const QRect &at, Qt::Key key) {
        QDialog *d = dialogs[std::size_t(i)];
        auto *b = new QPushButton(caption, d);
        b->setGeometry(at);
        b->setFocusPolicy(Qt::NoFocus);
        QObject::connect(b, &QPushButton::clicked, d, [&dialogs, i, to] {
            if (i > 0)
                dialogs[std::size_t(i)]->hide();
            QDialog *next = dialogs[std::size_t(to)];
            next->show();
            next->raise();
            next->activateWindow();
        });
        new QShortcut(QKeySequence(Qt::ALT | key), d, b, &QPushButton::click);
    };
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            button(i, i - 1, QStringLiteral("back"), backAt, Qt::Key_Left);
        if (i + 1 < count)
            button(i, i + 1, QStringLiteral("forward"), forwardAt, Qt::Key_Right);
    }
    first->show();
    return app.exec();
}
