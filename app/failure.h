#pragma once
// The message shown when the program cannot start.
#include <QString>

namespace dulbet {

// "Exception %s in module %s at %p.\r\n%s%s\r\n": a full stop is added to a
// message that does not already end in one.
QString failureText(const QString &kind, const QString &module, quintptr where, const QString &message);

} // namespace dulbet
