#pragma once
// A program run as a whole process, timed from before its start to its end,
// with its peak resident memory (from wait4).
#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

namespace bench {

struct ProcessRun {
    double wall_ms = 0;
    long max_rss_kib = 0;
    int exit_code = -1;  // -1: did not start or was killed
    QByteArray output;   // standard output, when captured
};

enum class Output {
    Inherit,  // both streams go where this process's go
    Capture,  // standard output into ProcessRun::output, standard error inherited
    Discard,  // both to /dev/null (a timed start's own notices)
};

// `env` entries are added to (or replace) this process's environment.
ProcessRun run_process(const QString &program, const QStringList &args, const QMap<QString, QString> &env = {},
                       Output output = Output::Inherit);

}  // namespace bench
