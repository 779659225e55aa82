#pragma once
// The keys of a list's current row, the same on every list: Enter opens the
// record, Delete asks to delete it (the action asks), the menu key shows the
// row's context menu at the row.
#include <QPoint>
#include <functional>

class QAbstractItemView;

namespace tarvalo::gui {

struct RowKeyActions {
    std::function<void(int row)> open;
    std::function<void(int row)> remove;
    std::function<void(const QPoint &viewport_pos)> menu;  // as for customContextMenuRequested
};

// Watches `view` for the keys; an action left empty lets the view handle its key.
void install_row_keys(QAbstractItemView *view, RowKeyActions actions);

}  // namespace tarvalo::gui
