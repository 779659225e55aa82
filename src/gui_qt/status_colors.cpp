#include "gui_qt/status_colors.h"

namespace tarvalo::gui {

QColor mf_status_color(const QString &status, const QPalette &palette) {
    const bool dark = palette.color(QPalette::Window).lightness() < 128;
    if (status == QLatin1String("Czynny")) return QColor(dark ? "#81C784" : "#1B5E20");
    if (status == QLatin1String("Zwolniony") || status == QLatin1String("Nieznany"))
        return QColor(dark ? "#EF9A9A" : "#B71C1C");
    return {};
}

}  // namespace tarvalo::gui
