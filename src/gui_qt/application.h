#pragma once
// The Qt application of the desktop program. A failure that escapes a screen
// action is written to standard error and the program keeps running: the
// action is abandoned, the event loop goes on.
#include <QApplication>
#include <exception>

namespace tarvalo::gui {

class Application : public QApplication {
    Q_OBJECT
public:
    Application(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};

// Writes a failure (type, message and the stack where it was caught) to standard error.
void report_uncaught_failure(const char *where, std::exception_ptr failure);
// For failures outside the event loop: report, then end as the runtime would.
void install_terminate_handler();

}  // namespace tarvalo::gui
