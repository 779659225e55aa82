#pragma once
// The keys of a list's current row, the same on every list: Enter or F2 opens
// the record, Delete asks to delete it (the action asks), the menu key shows
// the row's context menu at the row. The list's screen: Ins adds a record,
// Ctrl+F goes to its search field.
#include <QPoint>
#include <functional>

class QAbstractButton;
class QAbstractItemView;
class QLineEdit;
class QWidget;

namespace tarvalo::gui {

struct RowKeyActions {
    std::function<void(int row)> open;
    std::function<void(int row)> remove;
    std::function<void(const QPoint &viewport_pos)> menu;  // as for customContextMenuRequested
    std::function<void(int row)> edit = {};  // F2 where opening is not editing (else F2 opens)
};

// Watches `view` for the keys; an action left empty lets the view handle its key.
void install_row_keys(QAbstractItemView *view, RowKeyActions actions);

// Ins clicks `add`, Ctrl+F selects `search` (either may be null) while `screen`
// is shown; the keys are written into their tool tips.
void install_list_keys(QWidget *screen, QAbstractButton *add, QLineEdit *search);

}  // namespace tarvalo::gui
