#pragma once
// Colours of the white-list status that stay readable (contrast of at least
// 4.5:1) on the window background of the light and of the dark theme.
#include <QColor>
#include <QPalette>
#include <QString>

namespace tarvalo::gui {

// Green for "Czynny", red for "Zwolniony" and "Nieznany", no colour (invalid) otherwise.
QColor mf_status_color(const QString &status, const QPalette &palette);

// WCAG contrast ratio of two colours, 1 to 21.
double contrast_ratio(const QColor &a, const QColor &b);

// A text colour named for the light theme ("blue", "#E65100", ...), as shown on
// `palette`'s base and window: unchanged in the light theme; in the dark theme
// lightened until it reads at 4.5:1 against both.
QColor text_colour_on(const QColor &named, const QPalette &palette);
// The same for a style sheet: the name itself where it reads, else "#rrggbb".
QString text_colour_css(const QString &named, const QPalette &palette);

}  // namespace tarvalo::gui
