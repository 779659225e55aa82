/*
 * Writes diagnostic lines to one of two streams, chosen by a flag that may be switched from
 * another thread.
 */
#include "logic/console.h"

#include <QMutex>
#include <atomic>
#include <cstdio>

namespace tarvalo {

namespace {
std::atomic<bool> g_to_stderr{false};
}  // namespace

void send_diagnostics_to_stderr() { g_to_stderr = true; }

void print_stdout_line(const QString &line) {
    static QMutex mutex;
    const QByteArray b = line.toUtf8() + '\n';
    // Held through write and flush, so lines from different threads do not mix.
    QMutexLocker lock(&mutex);
    FILE *stream = g_to_stderr ? stderr : stdout;
    std::fwrite(b.constData(), 1, static_cast<size_t>(b.size()), stream);
    std::fflush(stream);
}

}  // namespace tarvalo
