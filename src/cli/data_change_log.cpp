/*
 * Reduces a command line to a short name, then either looks that name up in a fixed list of
 * writing commands or puts it in a log line. Both public functions build the name with the same
 * helper, so the name logged is the one that was tested.
 */
#include "cli/data_change_log.h"

#include "database/database.h"
#include "logic/os_user.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcCliAudit, "cli")

namespace tarvalo::cli {

namespace {
// The first word that is no option: the sub-command of "invoice", "ksef" and "mail".
QString sub_command(const QStringList &args) {
    for (const QString &a : args)
        if (!a.startsWith(QLatin1Char('-'))) return a;
    return {};
}

// For ksef with the words "send --invoice 7" the result is "ksef send". Without a sub-command it
// is "ksef " with a trailing blank, which matches no entry in the list.
QString named(const QString &command, const QStringList &args) {
    if (command == QLatin1String("invoice") || command == QLatin1String("ksef") || command == QLatin1String("mail"))
        return command + QLatin1Char(' ') + sub_command(args);
    return command;
}
}  // namespace

bool changes_data(const QString &command, const QStringList &args) {
    static const QStringList writing{QStringLiteral("init"),    QStringLiteral("demo-data"), QStringLiteral("restore"),
                                     QStringLiteral("pay"),     QStringLiteral("invoice save"),
                                     QStringLiteral("ksef send"), QStringLiteral("ksef upo"), QStringLiteral("ksef sync"),
                                     QStringLiteral("mail send"), QStringLiteral("mail settings"),
                                     QStringLiteral("fa3"),     QStringLiteral("pdf"),       QStringLiteral("qr")};
    return writing.contains(named(command, args));
}

void log_data_change(const QString &command, const QStringList &args) {
    // The three texts go in with one arg() call, so a "%1" inside a path or user name is not
    // replaced in turn.
    qCInfo(lcCliAudit).noquote() << QStringLiteral("Polecenie zmieniające dane: %1; baza: %2; użytkownik systemu: %3")
                                        .arg(named(command, args), database_path(), os_user_description());
}

}  // namespace tarvalo::cli
