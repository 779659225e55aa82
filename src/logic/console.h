#pragma once
#include <QString>

namespace tarvalo {

// One line of diagnostics (the modules that report on the console rather than in
// the log), written in UTF-8 and flushed at once. The desktop program prints them
// on standard output; the command-line program sends them to standard error, so
// that its standard output carries only the command's result.
void print_stdout_line(const QString &line);

// From now on the diagnostics above go to standard error.
void send_diagnostics_to_stderr();

}  // namespace tarvalo
