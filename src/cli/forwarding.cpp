/*
 * Registers the commands of full_program_commands under one shared handler, which runs
 * tarvalo-cli-full from the application's own folder instead of doing the work here. On Unix that
 * program replaces this process and receives the argv stored by keep_command_line, which therefore
 * has to be called before any command runs. Elsewhere it runs as a child process whose exit code
 * is returned.
 */
#include "cli/forwarding.h"

#include "cli/command.h"
#include "cli/full_commands.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <unistd.h>
#else
#include <QProcess>
#endif

namespace tarvalo::cli {

namespace {
char **g_argv = nullptr;

QString full_program_path() {
    const QString name = QStringLiteral("tarvalo-cli-full");
#ifdef Q_OS_WIN
    return QDir(QCoreApplication::applicationDirPath()).filePath(name + QStringLiteral(".exe"));
#else
    return QDir(QCoreApplication::applicationDirPath()).filePath(name);
#endif
}

int run_in_full_program(Context &ctx, const QStringList &) {
    const QString path = full_program_path();
    if (!QFileInfo(path).isExecutable())
        throw CommandError(QStringLiteral("Brak programu %1; to polecenie wykonuje tylko on.").arg(path));
    // execv discards this process's memory, so text still buffered in the streams would be lost
    // without these flushes.
    ctx.out.flush();
    ctx.err.flush();
#ifdef Q_OS_UNIX
    // This process becomes the other program: its output and exit code are the command's.
    const QByteArray file = QFile::encodeName(path);
    // Returns only on failure, so the throw after it needs no condition.
    execv(file.constData(), g_argv);
    throw CommandError(
        QStringLiteral("Nie można uruchomić programu %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
#else
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.setInputChannelMode(QProcess::ForwardedInputChannel);
    // The first argument is this program's own name, which must not be passed on as a word.
    p.start(path, QCoreApplication::arguments().mid(1));
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit)
        throw CommandError(QStringLiteral("Nie można uruchomić programu %1: %2").arg(path, p.errorString()));
    return p.exitCode();
#endif
}

// The initialiser runs before main, so these commands are in the registry when the command line is
// looked up.
const bool registered = [] {
    for (const FullProgramCommand &c : full_program_commands()) register_command({c.name, c.usage, run_in_full_program});
    return true;
}();
}  // namespace

void keep_command_line(char **argv) { g_argv = argv; }

}  // namespace tarvalo::cli
