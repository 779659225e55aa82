/*
 * Loads Qt's Polish texts and installs them on the application; if either step fails, it logs the
 * folder searched and returns nullptr.
 */
#include "logic/qt_translation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace tarvalo {

QTranslator *install_qt_translation(QCoreApplication &app) {
    auto *translator = new QTranslator(&app);
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (!translator->load(QStringLiteral("qtbase_pl"), folder) || !QCoreApplication::installTranslator(translator)) {
        qWarning("Brak polskiego tłumaczenia Qt (qtbase_pl) w %s", qUtf8Printable(folder));
        // Deleting the translator also removes it from the application's children, so no unused
        // object stays until exit.
        delete translator;
        return nullptr;
    }
    return translator;
}

}  // namespace tarvalo
