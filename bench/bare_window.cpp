// The floor of a start-up: a bare Qt window of the desktop program's smallest
// size, ended when first painted (the same probe as `tarvalo --quit-when-shown`).
#include "gui_qt/utils/first_paint.h"

#include <QApplication>
#include <QWidget>

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QWidget w;
    w.setWindowTitle(QStringLiteral("Tarvalo"));
    w.resize(800, 600);
    tarvalo::gui::quit_after_first_paint(&w);
    w.show();
    return app.exec();
}
