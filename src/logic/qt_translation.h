#pragma once
// Qt's own texts (standard buttons, text field context menus, file dialogs) in Polish.
class QCoreApplication;
class QTranslator;

namespace tarvalo {

// Loads qtbase_pl from Qt's translations folder and installs it on the application,
// which owns it. Call right after the application exists, before any widget.
// Returns the installed translator, or nullptr when the file is missing.
QTranslator *install_qt_translation(QCoreApplication &app);

}  // namespace tarvalo
