/*
 * Spawns a program with its own argument list, environment and output streams, drains its output
 * if captured, then reaps it to learn its time, peak memory and exit code. A failure before the
 * child exists returns the default ProcessRun, whose exit code is -1.
 */
#include "process_run.h"

#include <QElapsedTimer>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace bench {

ProcessRun run_process(const QString &program, const QStringList &args, const QMap<QString, QString> &env,
                       Output output) {
    const bool capture_output = output == Output::Capture;
    std::vector<QByteArray> arg_bytes{program.toLocal8Bit()};
    for (const QString &a : args) arg_bytes.push_back(a.toLocal8Bit());
    std::vector<char *> argv;
    // The pointers are taken once the vector is complete; argv owns nothing, so arg_bytes must
    // live until the spawn.
    for (QByteArray &a : arg_bytes) argv.push_back(a.data());
    argv.push_back(nullptr);

    std::vector<QByteArray> env_bytes;
    for (char **e = environ; *e; ++e) {
        const QByteArray entry(*e);
        // An inherited entry that `env` replaces is left out, so the child sees that name once.
        if (!env.contains(QString::fromLocal8Bit(entry.left(entry.indexOf('='))))) env_bytes.push_back(entry);
    }
    for (auto it = env.begin(); it != env.end(); ++it) env_bytes.push_back((it.key() + u'=' + it.value()).toLocal8Bit());
    std::vector<char *> envp;
    for (QByteArray &e : env_bytes) envp.push_back(e.data());
    envp.push_back(nullptr);

    ProcessRun run;
    int out_pipe[2] = {-1, -1};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (capture_output) {
        if (pipe(out_pipe) != 0) return run;
        posix_spawn_file_actions_adddup2(&actions, out_pipe[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out_pipe[0]);
        posix_spawn_file_actions_addclose(&actions, out_pipe[1]);
    } else if (output == Output::Discard) {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    }
    QElapsedTimer clock;
    clock.start();
    pid_t pid = 0;
    // posix_spawn does not search PATH, so `program` must be a path.
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // While this process held a write end, the read below would never reach the end of the output.
    if (capture_output) close(out_pipe[1]);
    if (spawned != 0) {
        if (capture_output) close(out_pipe[0]);
        return run;
    }
    // Reading comes before waiting: a child that filled the pipe would block and never exit.
    if (capture_output) {
        char buffer[65536];
        ssize_t n = 0;
        while ((n = read(out_pipe[0], buffer, sizeof buffer)) > 0) run.output.append(buffer, n);
        close(out_pipe[0]);
    }
    int status = 0;
    rusage usage{};
    // wait4 reports the usage of this child, not of all children so far; Linux gives ru_maxrss in
    // KiB.
    wait4(pid, &status, 0, &usage);
    run.wall_ms = clock.nsecsElapsed() / 1e6;
    run.max_rss_kib = usage.ru_maxrss;
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

}  // namespace bench
