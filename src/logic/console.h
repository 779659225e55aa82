#pragma once
#include <QString>

namespace tarvalo {

// One line of diagnostics on standard output (the modules that report there
// rather than in the log), written in UTF-8 and flushed at once.
void print_stdout_line(const QString &line);

}  // namespace tarvalo
