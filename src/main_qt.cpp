// The desktop program.
#include "gui_qt/application.h"
#include "gui_qt/theme.h"
#include "gui_qt/utils/first_paint.h"
#include "logic/clock.h"
#include "logic/qt_translation.h"
#include "main_window.h"

int main(int argc, char **argv) {
    tarvalo::gui::install_terminate_handler();
    tarvalo::gui::Application app(argc, argv);
    // A day set in TARVALO_TODAY/TARVALO_NOW is the program's today (demonstrations, checks).
    tarvalo::clock::pin_from_environment();
    tarvalo::install_qt_translation(app);
    QApplication::setOrganizationName(QStringLiteral("Tarvalo"));
    QApplication::setApplicationName(QStringLiteral("Tarvalo"));
    if (tarvalo::gui::dark_theme_wanted(app.arguments(), qgetenv("APP_DARK_THEME"),
                                        [] { return tarvalo::gui::check_system_theme_preference(); })) {
        tarvalo::gui::apply_dark_theme(app);
    }
    tarvalo::MainWindow w;
    // The benchmark times a start to the painted login page this way.
    if (app.arguments().contains(QStringLiteral("--quit-when-shown"))) tarvalo::gui::quit_after_first_paint(&w);
    w.show();
    return app.exec();
}
