/*
 * Draws the normal cell and then, for a flagged index, its share of a frame, so that the cells of
 * one row together form a box.
 */
#include "gui_qt/border_row_delegate.h"

#include <QPainter>
#include <QPen>

namespace tarvalo::gui {

BorderRowDelegate::BorderRowDelegate(const QColor &color, QObject *parent) : QStyledItemDelegate(parent), color_(color) {}

void BorderRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const {
    QStyledItemDelegate::paint(painter, option, index);
    if (!index.data(Qt::UserRole).toBool()) return;
    painter->save();
    painter->setPen(QPen(color_, 2));
    // The pen is two pixels wide; the inset of one pixel keeps its stroke inside this cell.
    const QRect r = option.rect.adjusted(1, 1, -1, -1);
    painter->drawLine(r.topLeft(), r.topRight());
    painter->drawLine(r.bottomLeft(), r.bottomRight());
    if (index.column() == 0) painter->drawLine(r.topLeft(), r.bottomLeft());
    if (index.column() == 5) painter->drawLine(r.topRight(), r.bottomRight());
    painter->restore();
}

}  // namespace tarvalo::gui
