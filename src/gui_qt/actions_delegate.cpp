/*
 * Draws a row's icons straight into the cell, with no widget per row, and turns a mouse release on
 * one of them into a call of the matching handler with the row number. Painting, clicks and
 * tooltips share one geometry, icon_rects(), so the square that is seen is the square that reacts.
 * The lists from icons() and icon_rects() run in parallel: the same index names an icon and its
 * square.
 */
#include "gui_qt/actions_delegate.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QToolTip>
#include <optional>

namespace tarvalo::gui {

namespace {
// Division rounded toward minus infinity, also for a cell narrower than the group.
int floor_half(int value) { return value >= 0 ? value / 2 : -((-value + 1) / 2); }

// The return after the switch serves only a value outside the enum.
QStyle::StandardPixmap pixmap_of(ActionsDelegate::Icon icon) {
    switch (icon) {
    case ActionsDelegate::Icon::Preview: return QStyle::SP_FileDialogContentsView;
    case ActionsDelegate::Icon::Edit: return QStyle::SP_FileIcon;
    case ActionsDelegate::Icon::Send: return QStyle::SP_ArrowUp;
    }
    return QStyle::SP_FileIcon;
}
}  // namespace

ActionsDelegate::ActionsDelegate(bool with_send, Handlers handlers, QObject *parent)
    : QStyledItemDelegate(parent), with_send_(with_send), handlers_(std::move(handlers)) {}

std::vector<ActionsDelegate::Icon> ActionsDelegate::icons() const {
    std::vector<Icon> out{Icon::Preview, Icon::Edit};
    if (with_send_) out.push_back(Icon::Send);
    return out;
}

// Three icons need 3 * 24 + 2 * 4 = 80 px. In a cell 100 px wide starting at 0 they begin at 10,
// 38 and 66. In one 20 px wide they would begin at -30, -2 and 26, and the last is dropped.
std::vector<QRect> ActionsDelegate::icon_rects(const QRect &cell, int count) {
    std::vector<QRect> out;
    if (count <= 0) return out;
    const int group = count * kIconSize + (count - 1) * kIconSpacing;
    // Rounding down matters once the difference is negative: two icons (52 px) in 37 px give -15,
    // hence -8, where plain integer division would give -7.
    const int left = cell.left() + floor_half(cell.width() - group);
    const int top = cell.top() + floor_half(cell.height() - kIconSize);
    const int right_edge = cell.left() + cell.width();
    for (int i = 0; i < count; ++i) {
        const int x = left + i * (kIconSize + kIconSpacing);
        // x only grows, so the remaining icons would fail too. The result can be shorter than
        // `count`, which is why callers loop over the squares and not over icons().
        if (x >= right_edge) break;
        out.emplace_back(x, top, kIconSize, kIconSize);
    }
    return out;
}

// A position in the 4 px gap between two squares, or beside the group, gives nullopt.
std::optional<ActionsDelegate::Icon> ActionsDelegate::icon_at(const QRect &cell, const QPoint &pos) const {
    const std::vector<Icon> all = icons();
    const std::vector<QRect> rects = icon_rects(cell, int(all.size()));
    for (size_t i = 0; i < rects.size(); ++i) {
        if (rects[i].contains(pos)) return all[i];
    }
    return std::nullopt;
}

// Without an `enabled` handler, each icon counts as enabled.
bool ActionsDelegate::is_enabled(Icon icon, int row) const {
    return !handlers_.enabled || handlers_.enabled(icon, row);
}

// The base class's paint is not called, so the cell shows no text from the model, and the
// selection background has to be filled here.
void ActionsDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const {
    if (option.state & QStyle::State_Selected) painter->fillRect(option.rect, option.palette.highlight());
    QStyle *style = option.widget ? option.widget->style() : QApplication::style();
    const std::vector<Icon> all = icons();
    const std::vector<QRect> rects = icon_rects(option.rect, int(all.size()));
    painter->save();
    // A group wider than the cell starts left of it; the clip keeps it off the neighbouring cell,
    // and restore() lifts the clip again.
    painter->setClipRect(option.rect);
    // A standard icon is read from its image file at every request: the
    // style's icons are asked for once and kept.
    if (style != icon_style_) {
        icon_style_ = style;
        icon_cache_.clear();
        // All three are fetched even when the send icon is not shown, because the cache is indexed
        // by the enum's value and not by the position in icons().
        for (Icon icon : {Icon::Preview, Icon::Edit, Icon::Send})
            icon_cache_.push_back(style->standardIcon(pixmap_of(icon), &option, option.widget));
    }
    for (size_t i = 0; i < rects.size(); ++i) {
        const QIcon &icon = icon_cache_[size_t(all[i])];
        icon.paint(painter, rects[i], Qt::AlignCenter,
                   is_enabled(all[i], index.row()) ? QIcon::Normal : QIcon::Disabled);
    }
    painter->restore();
}

bool ActionsDelegate::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                                  const QModelIndex &index) {
    if (event->type() != QEvent::MouseButtonRelease) return QStyledItemDelegate::editorEvent(event, model, option, index);
    const auto *mouse = static_cast<QMouseEvent *>(event);
    const std::optional<Icon> icon = icon_at(option.rect, mouse->position().toPoint());
    // Reported as not handled, so a release beside the icons stays an ordinary click on the cell.
    if (!icon) return false;
    const int row = index.row();
    // A disabled icon still consumes the release, but runs nothing.
    if (!is_enabled(*icon, row)) return true;
    const std::function<void(int)> &run = *icon == Icon::Preview ? handlers_.preview
                                          : *icon == Icon::Edit  ? handlers_.edit
                                                                 : handlers_.send;
    // Calling an empty std::function throws, so an action without a handler is passed over.
    if (run) run(row);
    return true;
}

// Disabled icons get their tooltip too, since is_enabled() is not asked. Off the icons, the base
// class handles the event.
bool ActionsDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                                const QModelIndex &index) {
    if (event->type() == QEvent::ToolTip && handlers_.tooltip) {
        if (const std::optional<Icon> icon = icon_at(option.rect, event->pos())) {
            QToolTip::showText(event->globalPos(), handlers_.tooltip(*icon, index.row()), view);
            return true;
        }
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

}  // namespace tarvalo::gui
