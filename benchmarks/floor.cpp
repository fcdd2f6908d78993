// The least a Qt Widgets program of this size does before it is seen: one
// window of the title screen's size in the lesson's background colour with the
// title in the lesson's font. Start-up of the lesson is measured against it.
#include <QApplication>
#include <QLabel>
#include <QWidget>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Esperanto"));
    window.setFixedSize(194, 372);
    QPalette pal = window.palette();
    pal.setColor(QPalette::Window, QColor(192, 220, 192));
    window.setPalette(pal);
    window.setAutoFillBackground(true);

    QLabel title(QStringLiteral("movrika dulbet"), &window);
    QFont font;
    font.setFamilies({QStringLiteral("Calibri"), QStringLiteral("Carlito")});
    font.setPixelSize(32);
    font.setItalic(true);
    title.setFont(font);
    title.move(0, 176);
    title.adjustSize();

    window.show();
    return app.exec();
}
