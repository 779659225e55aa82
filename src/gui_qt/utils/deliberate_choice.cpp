/*
 * One event filter on the application sees events before their widgets do, and swallows or passes
 * them by event type and widget class. The application owns the filter as its child, and the
 * child's object name marks it as installed.
 */
#include "gui_qt/utils/deliberate_choice.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QObject>
#include <QWidget>

namespace tarvalo::gui {

namespace {

bool is_choice(QObject *o) { return qobject_cast<QComboBox *>(o) || qobject_cast<QAbstractSpinBox *>(o); }

class DeliberateChoices : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        switch (event->type()) {
        case QEvent::Polish:
            // Wheel focus would hand the control the focus on the first turn of the wheel.
            if (is_choice(watched)) {
                auto *w = static_cast<QWidget *>(watched);
                // Only the wheel policy is replaced; a control set to take no focus, or focus by
                // Tab alone, keeps that setting.
                if (w->focusPolicy() == Qt::WheelFocus) w->setFocusPolicy(Qt::StrongFocus);
            }
            break;
        case QEvent::Wheel:
            if (is_choice(watched) && !static_cast<QWidget *>(watched)->hasFocus()) {
                event->ignore();  // unaccepted and filtered: Qt hands it to the parent
                return true;
            }
            break;
        case QEvent::KeyPress:
            if (qobject_cast<QComboBox *>(watched)) {
                const int key = static_cast<QKeyEvent *>(event)->key();
                // Unlike the wheel rule, this holds for a focused combo box too. Spin boxes are
                // not matched and still step by page.
                if (key == Qt::Key_PageUp || key == Qt::Key_PageDown) {
                    event->ignore();  // the parents get it, the choice stays
                    return true;
                }
            }
            break;
        default:
            break;
        }
        return false;
    }
};

}  // namespace

void install_deliberate_choices(QCoreApplication *app) {
    const QString name = QStringLiteral("deliberateChoices");
    // A second call finds the named child and adds nothing; a null application is ignored.
    if (!app || app->findChild<QObject *>(name, Qt::FindDirectChildrenOnly)) return;
    auto *filter = new DeliberateChoices(app);
    filter->setObjectName(name);
    app->installEventFilter(filter);
}

}  // namespace tarvalo::gui
