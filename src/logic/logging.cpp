/*
 * Turns each Qt message that passes the category filter into a record stamped with Warsaw time,
 * once install_log_handler() has run.
 */
#include "logic/logging.h"
#include "logic/clock.h"

#include <QDateTime>
#include <QLoggingCategory>
#include <QMutex>
#include <cstdio>

namespace tarvalo {

namespace {
QMutex g_log_mutex;

const char *level_name(QtMsgType type) {
    switch (type) {
    case QtDebugMsg: return "DEBUG";
    case QtInfoMsg: return "INFO";
    case QtWarningMsg: return "WARNING";
    case QtCriticalMsg: return "ERROR";
    case QtFatalMsg: return "CRITICAL";
    }
    return "INFO";
}

void handler(QtMsgType type, const QMessageLogContext &ctx, const QString &msg) {
    const QString time = clock::now_warsaw().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss,zzz"));
    // Plain qInfo() and its like carry the category "default"; that, a missing one and an empty
    // one are logged as "root".
    const char *name = (ctx.category && *ctx.category && qstrcmp(ctx.category, "default") != 0) ? ctx.category : "root";
    // A single arg() call fills all four places in one pass, so a "%1" inside the message stays as
    // it is.
    const QByteArray line = QStringLiteral("%1 - %2 - %3 - %4\n")
                                .arg(time, QString::fromUtf8(name), QString::fromLatin1(level_name(type)), msg)
                                .toUtf8();
    // The text is built before locking; the lock keeps lines from different threads whole.
    QMutexLocker lock(&g_log_mutex);
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stderr);
    std::fflush(stderr);
}
}  // namespace

void install_log_handler() {
    // INFO and above; debug output stays off unless QT_LOGGING_RULES asks for it.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    qInstallMessageHandler(handler);
}

}  // namespace tarvalo
