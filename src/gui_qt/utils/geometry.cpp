/*
 * Restores, corrects and saves window geometry as Qt's own byte format in the application
 * settings. Both restoring functions try the stored bytes first and then test the result against a
 * ScreenLayout, which is taken from the running application unless the caller passes one. They
 * differ in strictness: safe_restore_geometry() asks only for the window's centre to be on a
 * screen, fit_to_screen() for the whole window.
 */
#include "gui_qt/utils/geometry.h"

#include "gui_qt/utils/settings.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <cmath>

namespace tarvalo::gui {

namespace {
// Integer division would round toward zero: -5 must give -3 here, not -2.
int floor_half(int v) { return static_cast<int>(std::floor(v / 2.0)); }

// On an area of 1920x1040 at (0,0), a window of 800x600 lands at (560,220). One larger than the
// area gets an edge outside it.
QRect centred(const QRect &available, int width, int height) {
    return QRect(available.left() + floor_half(available.width() - width),
                 available.top() + floor_half(available.height() - height), width, height);
}

void place(QWidget *widget, const QRect &rect) {
    widget->resize(rect.size());
    widget->move(rect.topLeft());
}
}  // namespace

ScreenLayout ScreenLayout::current() {
    ScreenLayout layout;
    // Without an application there are no screens to ask; callers recognise this by the empty
    // primary area.
    if (!QGuiApplication::instance()) return layout;
    if (QScreen *primary = QGuiApplication::primaryScreen()) layout.primary = primary->availableGeometry();
    for (QScreen *s : QGuiApplication::screens()) layout.screens << s->availableGeometry();
    return layout;
}

QRect default_window_rect(const QRect &available, double width_fraction, double height_fraction, int min_width,
                          int min_height) {
    int width = static_cast<int>(available.width() * width_fraction);
    int height = static_cast<int>(available.height() * height_fraction);
    // The minimum is applied last and so wins over the screen: an area 700 wide with fraction 0.8
    // and minimum 800 gives 560, then 800, placed 50 pixels left of the area's edge.
    width = std::max(std::min(width, available.width()), min_width);
    height = std::max(std::min(height, available.height()), min_height);
    return centred(available, width, height);
}

std::optional<QRect> relocate_if_off_screen(const QRect &restored, const ScreenLayout &layout) {
    const QPoint centre = restored.center();
    for (const QRect &screen : layout.screens) {
        // A window partly off the screen stays where it is as long as its centre is on one.
        if (screen.contains(centre)) return std::nullopt;
    }
    const int width = std::min(restored.width(), layout.primary.width());
    const int height = std::min(restored.height(), layout.primary.height());
    return centred(layout.primary, width, height);
}

void safe_restore_geometry(QWidget *widget, const QString &settings_key, double width_fraction,
                           double height_fraction, int min_width, int min_height) {
    safe_restore_geometry(widget, settings_key, width_fraction, height_fraction, min_width, min_height,
                          ScreenLayout::current());
}

void safe_restore_geometry(QWidget *widget, const QString &settings_key, double width_fraction,
                           double height_fraction, int min_width, int min_height, const ScreenLayout &layout) {
    const QByteArray stored = app_settings().value(settings_key).toByteArray();
    // Bytes that Qt refuses are treated like no stored geometry and lead to the default size
    // below.
    const bool accepted = !stored.isEmpty() && widget->restoreGeometry(stored);
    // With no known screen nothing can be checked or centred, so the widget keeps what it has by
    // now.
    if (layout.primary.isEmpty()) return;
    if (!accepted) {
        place(widget, default_window_rect(layout.primary, width_fraction, height_fraction, min_width, min_height));
        return;
    }
    if (const auto moved = relocate_if_off_screen(widget->geometry(), layout)) place(widget, *moved);
}

QSize fitted_size(const QSize &preferred, const QRect &available) {
    // The window manager's frame and title bar come on top of the client size.
    const QSize frame(16, 40);
    // On an area of 1366x728 a preferred 1400x900 becomes 1350x688. The lower bound of 1x1 keeps
    // the size positive when the area is smaller than the frame.
    return preferred.boundedTo(available.size() - frame).expandedTo(QSize(1, 1));
}

void fit_to_screen(QWidget *widget, const QString &settings_key, const QSize &preferred) {
    fit_to_screen(widget, settings_key, preferred, ScreenLayout::current());
}

void fit_to_screen(QWidget *widget, const QString &settings_key, const QSize &preferred, const ScreenLayout &layout) {
    const QByteArray stored = app_settings().value(settings_key).toByteArray();
    if (!stored.isEmpty() && widget->restoreGeometry(stored)) {
        // The union covers the client area and any frame known by now, so both must fit on one
        // screen; a window spanning two screens is placed anew.
        const QRect restored = widget->frameGeometry().united(widget->geometry());
        for (const QRect &screen : layout.screens) {
            if (screen.contains(restored)) return;
        }
    }
    if (layout.primary.isEmpty()) {
        widget->resize(preferred);
        return;
    }
    const QSize size = fitted_size(preferred, layout.primary);
    place(widget, centred(layout.primary, size.width(), size.height()));
}

void save_geometry(QWidget *widget, const QString &settings_key) {
    app_settings().setValue(settings_key, widget->saveGeometry());
}

}  // namespace tarvalo::gui
