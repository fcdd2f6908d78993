#pragma once
// The message shown when the program cannot start.
#include <QMessageBox>
#include <QString>

#include <memory>

namespace dulbet {

// "Exception %s in module %s at %p.\r\n%s%s\r\n": a full stop is added to a
// message that does not already end in one.
QString failureText(const QString &kind, const QString &module, quintptr where, const QString &message);

// The "Application Error" box with `text` shown as it is: part of the text
// comes from outside the lesson (a file's name, the decoder's reason), so it
// is never taken as markup.
std::unique_ptr<QMessageBox> failureBox(const QString &text);

} // namespace dulbet
