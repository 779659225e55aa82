/*
 * Chooses text colours that stay readable on light and dark palettes, either from fixed pairs by
 * status or by lightening a given colour until its contrast suffices.
 */
#include "gui_qt/status_colors.h"

#include <algorithm>
#include <cmath>

namespace tarvalo::gui {

QColor mf_status_color(const QString &status, const QPalette &palette) {
    const bool dark = palette.color(QPalette::Window).lightness() < 128;
    if (status == QLatin1String("Czynny")) return QColor(dark ? "#81C784" : "#1B5E20");
    if (status == QLatin1String("Zwolniony") || status == QLatin1String("Nieznany"))
        return QColor(dark ? "#EF9A9A" : "#B71C1C");
    // An invalid colour, meaning that the status has none of its own.
    return {};
}

namespace {
double luminance(const QColor &c) {
    const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}
}  // namespace

// The order of the arguments does not matter; black and white give 1.05 / 0.05 = 21.
double contrast_ratio(const QColor &a, const QColor &b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor text_colour_on(const QColor &named, const QPalette &palette) {
    const QColor base = palette.color(QPalette::Base), window = palette.color(QPalette::Window);
    if (base.lightness() >= 128) return named;
    const auto reads = [&](const QColor &c) { return std::min(contrast_ratio(c, base), contrast_ratio(c, window)) >= 4.5; };
    QColor c = named;
    // Towards white in small steps: the hue stays recognisable, the text readable.
    for (int step = 1; step <= 20 && !reads(c); ++step) {
        // Each step mixes from the original colour, not the last result: at step 5, t is 0.25 and
        // a channel of 0.5 becomes 0.625. Step 20 is white.
        const double t = step / 20.0;
        c = QColor::fromRgbF(float(named.redF() + (1.0 - named.redF()) * t), float(named.greenF() + (1.0 - named.greenF()) * t),
                             float(named.blueF() + (1.0 - named.blueF()) * t));
    }
    return c;
}

QString text_colour_css(const QString &named, const QPalette &palette) {
    const QColor c = text_colour_on(QColor(named), palette);
    return c == QColor(named) ? named : c.name();
}

}  // namespace tarvalo::gui
