/*
 * Turns key presses on a list into actions on its current row. install_row_keys hangs a filter
 * object on the view as its child, so it lives as long as the view and holds the callbacks. A key
 * with an action is swallowed even when no row is current.
 */
#include "gui_qt/utils/row_keys.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QKeyEvent>

namespace tarvalo::gui {

namespace {
class RowKeyFilter : public QObject {
public:
    RowKeyFilter(QAbstractItemView *view, RowKeyActions actions) : QObject(view), view_(view), actions_(std::move(actions)) {}

    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched != view_ || event->type() != QEvent::KeyPress) return false;
        const QModelIndex current = view_->currentIndex();
        const int row = current.isValid() ? current.row() : -1;
        switch (static_cast<QKeyEvent *>(event)->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return run(actions_.open, row);
        case Qt::Key_Delete:
            return run(actions_.remove, row);
        case Qt::Key_Menu:
            // The position is the middle of the current cell in viewport coordinates, the same
            // kind a right-click delivers.
            if (!actions_.menu) return false;
            if (row >= 0) actions_.menu(view_->visualRect(current).center());
            return true;
        default:
            return false;
        }
    }

private:
    // Returning false passes the key on to the view, which happens only when no action is set;
    // without a current row the key is consumed and nothing runs.
    static bool run(const std::function<void(int)> &action, int row) {
        if (!action) return false;
        if (row >= 0) action(row);
        return true;
    }

    QAbstractItemView *view_;
    RowKeyActions actions_;
};
}  // namespace

void install_row_keys(QAbstractItemView *view, RowKeyActions actions) {
    view->installEventFilter(new RowKeyFilter(view, std::move(actions)));
}

}  // namespace tarvalo::gui
