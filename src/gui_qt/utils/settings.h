#pragma once
// The per-user interface settings store (window geometry, column widths,
// filters): QSettings under organisation and application "Tarvalo".
#include <QSettings>

namespace tarvalo::gui {

inline QSettings app_settings() { return QSettings(QStringLiteral("Tarvalo"), QStringLiteral("Tarvalo")); }

}  // namespace tarvalo::gui
