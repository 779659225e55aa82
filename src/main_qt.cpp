// The desktop program.
#include "database/database.h"
#include "logic/logging.h"
#include "main_window.h"

#include <QApplication>

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Tarvalo"));
    QApplication::setApplicationName(QStringLiteral("Tarvalo"));
    tarvalo::install_log_handler();
    tarvalo::MainWindow w;
    w.show();
    return app.exec();
}
