/*
 * Gives a list view and its screen their keyboard commands. install_row_keys puts an event filter
 * on the view that turns key presses into callbacks with the current row, read at the moment of
 * the press, so rows may be sorted or reloaded freely. install_list_keys works apart from it,
 * through two shortcuts owned by the screen.
 */
#include "gui_qt/utils/row_keys.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QLineEdit>
#include <QShortcut>
#include <QEvent>
#include <QKeyEvent>

namespace tarvalo::gui {

namespace {
class RowKeyFilter : public QObject {
public:
    // Parented to the view, so the filter lives as long as the view it points to and nobody has to
    // delete it.
    RowKeyFilter(QAbstractItemView *view, RowKeyActions actions) : QObject(view), view_(view), actions_(std::move(actions)) {}

    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched != view_ || event->type() != QEvent::KeyPress) return false;
        const QModelIndex current = view_->currentIndex();
        const int row = current.isValid() ? current.row() : -1;
        switch (static_cast<QKeyEvent *>(event)->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return run(actions_.open, row);
        case Qt::Key_F2:
            return run(actions_.edit ? actions_.edit : actions_.open, row);
        case Qt::Key_Delete:
            return run(actions_.remove, row);
        case Qt::Key_Menu:
            if (!actions_.menu) return false;
            if (row >= 0) actions_.menu(view_->visualRect(current).center());
            return true;
        default:
            return false;
        }
    }

private:
    static bool run(const std::function<void(int)> &action, int row) {
        // False passes the key on to the view. A set action swallows its key even without a
        // current row (row -1), so Enter in an empty list does nothing.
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

void install_list_keys(QWidget *screen, QAbstractButton *add, QLineEdit *search) {
    // Window-wide, yet only the screen in view answers: a hidden widget's shortcut does not fire.
    if (add) {
        auto *insert = new QShortcut(QKeySequence(Qt::Key_Insert), screen);
        QObject::connect(insert, &QShortcut::activated, add, [add] {
            if (add->isEnabled()) add->click();
        });
        // A button "&Dodaj" without a tool tip gets "Dodaj (Ins)". The suffix is appended to
        // whatever is there, so call this once per button.
        const QString tip = add->toolTip().isEmpty() ? QString(add->text()).remove(QLatin1Char('&')) : add->toolTip();
        add->setToolTip(tip + QStringLiteral(" (Ins)"));
        add->setProperty("shortcutTip", add->toolTip());  // kept where a screen resets the tool tip
    }
    if (search) {
        auto *find = new QShortcut(QKeySequence::Find, screen);
        QObject::connect(find, &QShortcut::activated, search, [search] {
            search->setFocus(Qt::ShortcutFocusReason);
            search->selectAll();
        });
        search->setToolTip(QStringLiteral("Szukaj (Ctrl+F)"));
    }
}

}  // namespace tarvalo::gui
