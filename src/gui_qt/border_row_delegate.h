#pragma once
// Paints a cell as usual and, when its user-role data is true, a frame line
// along its top and bottom edges (and the outer edges of the first and the
// sixth column), so that a flagged row of six cells is boxed.
#include <QColor>
#include <QStyledItemDelegate>

namespace tarvalo::gui {

class BorderRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit BorderRowDelegate(const QColor &color, QObject *parent = nullptr);
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    QColor color_;
};

}  // namespace tarvalo::gui
