#pragma once
// Size and position of windows and dialogs across runs. A stored geometry is
// used only when its centre is still on an attached screen; otherwise the
// window keeps its stored size (reduced to fit) and is centred on the primary
// screen. Nothing stored: a fraction of the primary screen, at least a minimum.
#include <QList>
#include <QRect>
#include <QSize>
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

// A large dialog on a screen of any size: the stored geometry when the whole
// window fits one screen's available area, else the preferred size limited to
// the primary screen's area (less room for the title bar) and centred there.
void fit_to_screen(QWidget *widget, const QString &settings_key, const QSize &preferred);
void fit_to_screen(QWidget *widget, const QString &settings_key, const QSize &preferred, const ScreenLayout &layout);
// The client size a window of `preferred` size gets on `available`.
QSize fitted_size(const QSize &preferred, const QRect &available);

// The size and place of a window that has nothing stored: truncated fractions of
// the available area, limited to it, then raised to the minimum; centred with
// the halves rounded toward minus infinity (so the edges may go negative).
QRect default_window_rect(const QRect &available, double width_fraction, double height_fraction, int min_width,
                          int min_height);

// Where a restored window must go: nullopt when its centre is on one of the
// screens, otherwise its size reduced to the primary screen and centred there.
std::optional<QRect> relocate_if_off_screen(const QRect &restored, const ScreenLayout &layout);

}  // namespace tarvalo::gui
