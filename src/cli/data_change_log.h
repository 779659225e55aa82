#pragma once
// The command line checks no program login: whoever can read and write the
// database file may run it. So each command that changes the data leaves a
// line in the program's log naming the operating-system user who ran it.
#include <QString>
#include <QStringList>

namespace tarvalo::cli {

// True for the commands (and sub-commands) that write the database: init,
// demo-data, restore, pay, invoice save, ksef send/upo/sync, and fa3, pdf and
// qr, which store a sale's missing FA(3) document.
bool changes_data(const QString &command, const QStringList &args);

// The log line: the command (and sub-command, never the values, which may be
// secrets), the database file and the OS user.
void log_data_change(const QString &command, const QStringList &args);

}  // namespace tarvalo::cli
