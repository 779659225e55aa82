/*
 * Walks the actions the bar holds at the moment of the call, so it has to run after the bar is
 * filled.
 */
#include "gui_qt/utils/tool_bar_keys.h"

#include <QAction>
#include <QToolBar>
#include <QToolButton>

namespace tarvalo::gui {

void reach_tool_bar_by_keyboard(QToolBar *bar) {
    for (QAction *action : bar->actions()) {
        if (action->isSeparator()) continue;
        const QString name = QString(action->text()).remove(QLatin1Char('&'));
        if (!action->shortcut().isEmpty()) {
            action->setToolTip(QStringLiteral("%1 (%2)").arg(name, action->shortcut().toString(QKeySequence::NativeText)));
        }
        // The cast gives null for an action shown by some other widget, which then keeps its own
        // focus policy and name.
        if (auto *button = qobject_cast<QToolButton *>(bar->widgetForAction(action))) {
            button->setFocusPolicy(Qt::StrongFocus);
            button->setAccessibleName(name);
        }
    }
}

}  // namespace tarvalo::gui
