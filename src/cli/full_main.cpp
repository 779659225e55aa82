// tarvalo-cli-full: every command, with Qt Network and Qt Gui linked in.
// tarvalo-cli runs it for the commands in full_commands.h.
#include "cli/cli_main.h"
#include "cli/gui_commands.h"

#include <QGuiApplication>
#include <memory>

int main(int argc, char **argv) {
    std::unique_ptr<QCoreApplication> app;
    if (tarvalo::cli::needs_gui_application(tarvalo::cli::command_word(argc, argv))) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QGuiApplication>(argc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    return tarvalo::cli::run_command_line(*app, true);
}
