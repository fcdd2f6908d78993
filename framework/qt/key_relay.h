#pragma once
// The keys a screen reader may take for its own commands, asked about before
// they reach the program's widgets.
#include <QApplication>

namespace dulbet {

// The program's application: every key from the window system goes to the
// relay first, before any event filter (Qt's accessibility bridge has one).
class KeyRelayApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject *receiver, QEvent *event) override;
};

} // namespace dulbet
