// tarvalo-cli: the scriptable face of the program's core. It starts with Qt
// Core and SQLite only; for the commands that talk to a service or draw pages
// it becomes tarvalo-cli-full (full_commands.h), the one linked with Qt Network
// and Qt Gui.
#include "cli/cli_main.h"
#include "cli/forwarding.h"

int main(int argc, char **argv) {
    tarvalo::cli::keep_command_line(argv);
    QCoreApplication app(argc, argv);
    return tarvalo::cli::run_command_line(app, false);
}
