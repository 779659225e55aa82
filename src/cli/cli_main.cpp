/*
 * Runs one command from a command line and turns its outcome into an exit code. Options are taken
 * off the front until the first other word, which names the command; the words after it go to that
 * command unread. The command writes through a Context holding the two UTF-8 streams, and what it
 * throws is caught here and printed to standard error.
 */
#include "cli/cli_main.h"

#include "logic/clock.h"

#include "cli/command.h"
#include "cli/data_change_log.h"
#include "cli/full_commands.h"
#include "database/database.h"
#include "logic/console.h"
#include "logic/logging.h"
#include "logic/output_file.h"
#include "logic/qt_translation.h"

#include <QTextStream>
#include <algorithm>

namespace tarvalo::cli {

namespace {
void print_usage(QTextStream &s) {
    s << "Użycie: tarvalo-cli [--db PLIK] POLECENIE [ARGUMENTY]\n\nPolecenia:\n";
    for (const auto &c : all_commands()) s << "  " << c.usage << "\n";
}
}  // namespace

// Skips the word after a bare "--db", so "--db a.db bank import" gives "bank" and not "a.db";
// "--db=a.db" is one word and falls under the "--" test. Without a command the result is empty.
QString command_word(int argc, char **argv) {
    for (int i = 1; i < argc; ++i) {
        const QString a = QString::fromLocal8Bit(argv[i]);
        if (a == QLatin1String("--db")) { ++i; continue; }
        if (a.startsWith(QLatin1String("--"))) continue;
        return a;
    }
    return {};
}

int run_command_line(QCoreApplication &app, bool full) {
    install_qt_translation(app);
    QCoreApplication::setOrganizationName(QStringLiteral("Tarvalo"));
    QCoreApplication::setApplicationName(QStringLiteral("Tarvalo"));
    install_log_handler();
    // Standard output carries only the command's result (T=$(tarvalo-cli secret encrypt X)).
    send_diagnostics_to_stderr();
    QTextStream out(stdout);
    QTextStream err(stderr);
    out.setEncoding(QStringConverter::Utf8);
    err.setEncoding(QStringConverter::Utf8);
    if (!clock::pin_from_environment()) {
        err << "Zmienna TARVALO_NOW lub TARVALO_TODAY nie jest datą (RRRR-MM-DD lub RRRR-MM-DDTGG:MM:SS)\n";
        return 2;
    }

    QStringList args = app.arguments().mid(1);
    while (!args.isEmpty() && args.first().startsWith(QLatin1String("--"))) {
        const QString a = args.takeFirst();
        if (a == QLatin1String("--db")) {
            if (args.isEmpty()) {
                err << "Opcja --db wymaga ścieżki pliku\n";
                return 2;
            }
            configure_database_path(args.takeFirst());
        } else if (a.startsWith(QLatin1String("--db="))) {
            configure_database_path(a.mid(5));
        } else if (a == QLatin1String("--help")) {
            print_usage(out);
            return 0;
        } else {
            err << "Nieznana opcja: " << a << "\n";
            return 2;
        }
    }
    if (args.isEmpty()) {
        print_usage(err);
        return 2;
    }
    const Command *cmd = find_command(args.first());
    if (!cmd) {
        err << "Nieznane polecenie: " << args.first() << "\n";
        print_usage(err);
        return 2;
    }
    Context ctx{out, err};
    const QList<FullProgramCommand> &full_only = full_program_commands();
    // The lean program leaves logging of these commands to the full one, so that a change is not
    // logged by both.
    const bool handed_over = !full && std::any_of(full_only.begin(), full_only.end(),
                                                  [cmd](const FullProgramCommand &c) { return c.name == cmd->name; });
    // Logged before the run, so a command that then fails is in the log too.
    if (!handed_over && changes_data(cmd->name, args.mid(1))) log_data_change(cmd->name, args.mid(1));
    try {
        const int rc = cmd->run(ctx, args.mid(1));
        // Flushed here and in each handler, so that output written so far comes before the error
        // message.
        out.flush();
        return rc;
    } catch (const UsageError &e) {
        out.flush();
        err << e.message << "\nUżycie: tarvalo-cli " << cmd->usage << "\n";
        return 2;
    } catch (const CommandError &e) {
        out.flush();
        err << e.message << "\n";
        return 1;
    } catch (const OutputFileError &e) {
        out.flush();
        err << e.message() << "\n";
        return 1;
    } catch (const DatabaseError &e) {
        out.flush();
        err << "Błąd bazy danych: " << e.message() << "\n";
        // Stays last: a handler for a base class placed earlier would also take the exceptions
        // derived from it.
        return 1;
    } catch (const std::exception &e) {
        out.flush();
        err << "Błąd: " << QString::fromUtf8(e.what()) << "\n";
        return 1;
    }
}

}  // namespace tarvalo::cli
