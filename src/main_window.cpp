#include "main_window.h"

#include "database/database.h"

#include <QLabel>

namespace tarvalo {

MainWindow::MainWindow(QWidget *parent) : QMainWindow(parent) {
    setWindowTitle(QStringLiteral("Tarvalo"));
    setCentralWidget(new QLabel(QStringLiteral("Tarvalo"), this));
}

}  // namespace tarvalo
