#pragma once
// Size and position of windows and dialogs across runs. A stored geometry is
// used only when its centre is still on an attached screen; otherwise the
// window keeps its stored size (reduced to fit) and is centred on the primary
// screen. Nothing stored: a fraction of the primary screen, at least a minimum.
#include <QList>
#include <QRect>
#include <QString>
#include <optional>

class QWidget;

namespace tarvalo::gui {

// The screens to place a window on: their available areas (without task bars).
struct ScreenLayout {
    QRect primary;
    QList<QRect> screens;

    // The screens of the running application; empty primary without one.
    static ScreenLayout current();
};

void safe_restore_geometry(QWidget *widget, const QString &settings_key, double width_fraction = 0.8,
                           double height_fraction = 0.8, int min_width = 800, int min_height = 600);
// The same against a given screen layout (a monitor that is no longer attached).
void safe_restore_geometry(QWidget *widget, const QString &settings_key, double width_fraction,
                           double height_fraction, int min_width, int min_height, const ScreenLayout &layout);

void save_geometry(QWidget *widget, const QString &settings_key);

// The size and place of a window that has nothing stored: truncated fractions of
// the available area, limited to it, then raised to the minimum; centred with
// the halves rounded toward minus infinity (so the edges may go negative).
QRect default_window_rect(const QRect &available, double width_fraction, double height_fraction, int min_width,
                          int min_height);

// Where a restored window must go: nullopt when its centre is on one of the
// screens, otherwise its size reduced to the primary screen and centred there.
std::optional<QRect> relocate_if_off_screen(const QRect &restored, const ScreenLayout &layout);

}  // namespace tarvalo::gui
