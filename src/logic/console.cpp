#include "logic/console.h"

#include <QMutex>
#include <cstdio>

namespace tarvalo {

void print_stdout_line(const QString &line) {
    static QMutex mutex;
    const QByteArray b = line.toUtf8() + '\n';
    QMutexLocker lock(&mutex);
    std::fwrite(b.constData(), 1, static_cast<size_t>(b.size()), stdout);
    std::fflush(stdout);
}

}  // namespace tarvalo
