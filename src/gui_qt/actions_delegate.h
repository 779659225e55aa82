#pragma once
// The action icons of an invoice list's last column: preview, edit and (on the
// sales list) send to KSeF. Each icon is a 24 × 24 square, 4 px apart, the
// group centred in the cell; an icon whose left edge would not lie left of the
// cell's right edge is not drawn. A mouse button released on an icon's square
// (its edges included) runs that icon's action.
#include <QIcon>
#include <QRect>
#include <QStyledItemDelegate>
#include <functional>
#include <optional>
#include <vector>

namespace tarvalo::gui {

class ActionsDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    enum class Icon { Preview, Edit, Send };
    static constexpr int kIconSize = 24;
    static constexpr int kIconSpacing = 4;

    struct Handlers {
        std::function<void(int row)> preview;
        std::function<void(int row)> edit;
        std::function<void(int row)> send;
        // Whether an icon does something; one that does not is drawn disabled
        // and a release on it is ignored.
        std::function<bool(Icon icon, int row)> enabled;
        // The tooltip of an icon for a row.
        std::function<QString(Icon icon, int row)> tooltip;
    };

    ActionsDelegate(bool with_send, Handlers handlers, QObject *parent = nullptr);

    // The icons of a row, in drawing order.
    std::vector<Icon> icons() const;
    // The squares of the icons that are drawn in `cell`, in the order of icons().
    static std::vector<QRect> icon_rects(const QRect &cell, int count);
    // The icon whose square holds `pos`, if any.
    std::optional<Icon> icon_at(const QRect &cell, const QPoint &pos) const;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

private:
    bool is_enabled(Icon icon, int row) const;

    bool with_send_;
    Handlers handlers_;
    // The style's icons, in the order of Icon, for the style they came from.
    mutable const QStyle *icon_style_ = nullptr;
    mutable std::vector<QIcon> icon_cache_;
};

}  // namespace tarvalo::gui
