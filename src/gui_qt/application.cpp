/*
 * Catches exceptions that escape event handling, reports them on standard error and lets the event
 * loop continue; a terminate handler reports what escapes elsewhere and then aborts. Both paths
 * end in `report_uncaught_failure`.
 */
#include "gui_qt/application.h"

#include "gui_qt/utils/deliberate_choice.h"

#include <cstdio>
#include <cstdlib>
#include <cxxabi.h>
#include <exception>
#include <execinfo.h>
#include <typeinfo>
#include <unistd.h>

namespace tarvalo::gui {

namespace {
// Works only while an exception is being handled; otherwise the runtime gives no type and "?" is
// returned. The demangled name is allocated with malloc, so it is copied into `out` before being
// freed; if demangling fails, the raw name is used.
QString current_exception_type() {
    const std::type_info *t = abi::__cxa_current_exception_type();
    if (!t) return QStringLiteral("?");
    int status = 0;
    char *name = abi::__cxa_demangle(t->name(), nullptr, nullptr, &status);
    const QString out = QString::fromLatin1(status == 0 && name ? name : t->name());
    std::free(name);
    return out;
}

// Writes at most 64 frames straight to the descriptor, bypassing the stderr buffer.
void write_trace() {
    void *frames[64];
    const int n = backtrace(frames, 64);
    backtrace_symbols_fd(frames, n, STDERR_FILENO);
}
}  // namespace

// The exception is thrown again so that the catch blocks can read its type and message.
void report_uncaught_failure(const char *where, std::exception_ptr failure) {
    QString type;
    QString message;
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception &e) {
        type = current_exception_type();
        message = QString::fromUtf8(e.what());
    } catch (...) {
        type = current_exception_type();
        message = QStringLiteral("(brak opisu)");
    }
    // The three-argument arg() replaces all markers in one pass, so a "%1" inside the message is
    // left alone.
    const QByteArray line =
        QStringLiteral("Nieobsłużony wyjątek (%1): %2: %3\nŚlad stosu:\n").arg(QString::fromLatin1(where), type, message).toUtf8();
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stderr);
    // Must precede the trace, which does not go through this buffer, or the lines could appear out
    // of order.
    std::fflush(stderr);
    write_trace();
}

Application::Application(int &argc, char **argv) : QApplication(argc, argv) { install_deliberate_choices(this); }

bool Application::notify(QObject *receiver, QEvent *event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        report_uncaught_failure("notify", std::current_exception());
        return false;
    }
}

void install_terminate_handler() {
    std::set_terminate([] {
        // terminate can also be called with no exception active; then there is nothing to report.
        if (auto failure = std::current_exception()) report_uncaught_failure("terminate", failure);
        std::abort();
    });
}

}  // namespace tarvalo::gui
