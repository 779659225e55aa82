#pragma once
// Colours of the white-list status that stay readable (contrast of at least
// 4.5:1) on the window background of the light and of the dark theme.
#include <QColor>
#include <QPalette>
#include <QString>

namespace tarvalo::gui {

// Green for "Czynny", red for "Zwolniony" and "Nieznany", no colour (invalid) otherwise.
QColor mf_status_color(const QString &status, const QPalette &palette);

}  // namespace tarvalo::gui
