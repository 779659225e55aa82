#pragma once
// What both command-line programs do once their application exists: the
// options before the command, then the command, with its exit code (0 done,
// 1 the work failed, 2 the command line is wrong).
#include <QCoreApplication>
#include <QString>

namespace tarvalo::cli {

// The command word of a command line (the first word that is no option),
// found before the application exists.
QString command_word(int argc, char **argv);

// `full`: this program runs the commands of full_commands.h itself; the lean
// one hands them over, and the full one logs them.
int run_command_line(QCoreApplication &app, bool full);

}  // namespace tarvalo::cli
