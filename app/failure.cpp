/*
 * Words a start-up failure and builds the box that shows it; the caller passes the text from one
 * to the other.
 */
#include "app/failure.h"

namespace dulbet {

QString failureText(const QString &kind, const QString &module, quintptr where, const QString &message)
{
    // Only the low 32 bits are kept, padded to eight digits: 0x40a1b2 gives 0040A1B2.
    const QString address = QStringLiteral("%1").arg(quint32(where), 8, 16, QLatin1Char('0')).toUpper();
    const QString stop = message.endsWith(QLatin1Char('.')) ? QString() : QStringLiteral(".");
    // One arg() call fills every place in a single pass, so a "%1" inside a file name stays as it
    // is.
    return QStringLiteral("Exception %1 in module %2 at %3.\r\n%4%5\r\n").arg(kind, module, address, message, stop);
}

std::unique_ptr<QMessageBox> failureBox(const QString &text)
{
    auto box = std::make_unique<QMessageBox>(QMessageBox::Critical, QStringLiteral("Application Error"), QString(),
                                             QMessageBox::Ok);
    box->setTextFormat(Qt::PlainText);
    box->setText(text);
    return box;
}

} // namespace dulbet
