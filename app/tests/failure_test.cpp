/*
 * Checks the failure text against whole expected strings, then the box through the label that
 * displays it. The text cases need no application object; the box is a widget, so its test makes a
 * QApplication first.
 */
#include <gtest/gtest.h>

#include "app/failure.h"

#include <QApplication>
#include <QLabel>

using namespace dulbet;

TEST(FailureText, FollowsTheStartUpMessageFormat)
{
    struct Case { const char *message, *text; };
    const Case cases[] = {
        {"Cannot open \"/v/testudo.wma\": No such file or directory",
         "Exception EMCIDeviceError in module dulbet at 0040A1B2.\r\n"
         "Cannot open \"/v/testudo.wma\": No such file or directory.\r\n"},
        {"Already ends in a stop.", // no second full stop
         "Exception EMCIDeviceError in module dulbet at 0040A1B2.\r\nAlready ends in a stop.\r\n"},
        {"", "Exception EMCIDeviceError in module dulbet at 0040A1B2.\r\n.\r\n"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(failureText("EMCIDeviceError", "dulbet", 0x40a1b2, QString::fromUtf8(c.message)).toStdString(), c.text);
}

TEST(FailureText, TheAddressIsEightHexDigits)
{
    // The upper half of the address is dropped: of 1234567890ABCDEF only 90ABCDEF is left.
    const QString t = failureText("E", "m", quintptr(0x1234567890abcdefULL), "x");
    EXPECT_TRUE(t.startsWith("Exception E in module m at 90ABCDEF.")) << t.toStdString();
}

// The box's text names a file and carries the decoder's reason, neither of
// which is the program's own: it is shown as it is, never read as markup.
TEST(FailureBox, ShowsItsTextAsPlainText)
{
    // The platform is picked while QApplication is constructed, so this comes first; offscreen
    // needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // QApplication keeps a reference to argc and uses argv for its whole life, so these are
    // declared before it and outlive it.
    int argc = 1;
    char name[] = "app_tests";
    char *argv[] = {name, nullptr};
    QApplication app(argc, argv);
    // Holds both a tag and entities, which would change on screen if read as rich text.
    const QString text = QStringLiteral("Cannot open \"/v/<b>leono</b>.wma\": a &lt;reason&gt;");
    const auto box = failureBox(text);
    EXPECT_EQ(box->windowTitle(), QStringLiteral("Application Error"));
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    // This is the object name Qt gives the message label inside the box.
    const auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_EQ(label->text(), text);
}
