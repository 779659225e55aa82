#pragma once
// The visible texts of a screen in the order its layouts place them, so a test
// can pin wording and order at once: labels, check boxes, radio and push
// buttons; a stretch shows as "~" (what stands after it sits on the right).
// Widgets holding their own layout (a dialog's button box) are not entered.
#include <QAbstractButton>
#include <QFormLayout>
#include <QLabel>
#include <QLayout>
#include <QStringList>
#include <QTableWidget>
#include <QWidget>
#include <string>

namespace tarvalo::test {

inline void collect_texts(QLayoutItem *item, QStringList &out);

inline void collect_texts(QLayout *layout, QStringList &out) {
    if (auto *form = qobject_cast<QFormLayout *>(layout)) {
        for (int row = 0; row < form->rowCount(); ++row) {
            if (QLayoutItem *label = form->itemAt(row, QFormLayout::LabelRole)) collect_texts(label, out);
            if (QLayoutItem *field = form->itemAt(row, QFormLayout::FieldRole)) collect_texts(field, out);
            else if (QLayoutItem *span = form->itemAt(row, QFormLayout::SpanningRole)) collect_texts(span, out);
        }
        return;
    }
    for (int i = 0; i < layout->count(); ++i) collect_texts(layout->itemAt(i), out);
}

inline void collect_texts(QLayoutItem *item, QStringList &out) {
    if (QWidget *w = item->widget()) {
        if (auto *label = qobject_cast<QLabel *>(w)) out << label->text();
        else if (auto *button = qobject_cast<QAbstractButton *>(w)) out << button->text();
    } else if (QLayout *inner = item->layout()) {
        collect_texts(inner, out);
    } else if (item->spacerItem() && item->expandingDirections() != Qt::Orientations()) {
        out << QStringLiteral("~");
    }
}

// Joined by " | " so that a failing comparison prints readably.
inline std::string screen_texts(QWidget *screen) {
    QStringList out;
    if (screen->layout()) collect_texts(screen->layout(), out);
    return out.join(QStringLiteral(" | ")).toStdString();
}

inline std::string header_texts(const QTableWidget *table) {
    QStringList out;
    for (int c = 0; c < table->columnCount(); ++c) out << table->horizontalHeaderItem(c)->text();
    return out.join(QStringLiteral(" | ")).toStdString();
}

}  // namespace tarvalo::test

#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QTabBar>

namespace tarvalo::test {

// Every text a window can show a person, whether on its current page or on
// another tab: titles, labels, buttons and their menus, group titles, tab
// names, combo entries, placeholders, tool tips and table headers.
inline QStringList all_texts(QWidget *window) {
    QStringList out{window->windowTitle()};
    QList<QWidget *> widgets = window->findChildren<QWidget *>();
    widgets.prepend(window);
    for (QWidget *w : widgets) {
        if (w->window() != window) continue;
        out << w->toolTip() << w->accessibleName();
        if (auto *label = qobject_cast<QLabel *>(w)) out << label->text();
        if (auto *button = qobject_cast<QAbstractButton *>(w)) out << button->text();
        if (auto *group = qobject_cast<QGroupBox *>(w)) out << group->title();
        if (auto *tabs = qobject_cast<QTabBar *>(w)) {
            for (int i = 0; i < tabs->count(); ++i) out << tabs->tabText(i) << tabs->tabToolTip(i);
        }
        if (auto *combo = qobject_cast<QComboBox *>(w)) {
            for (int i = 0; i < combo->count(); ++i) out << combo->itemText(i);
        }
        if (auto *line = qobject_cast<QLineEdit *>(w)) out << line->placeholderText();
        for (QAction *a : w->actions()) out << a->text() << a->toolTip();
        if (auto *view = qobject_cast<QAbstractItemView *>(w); view && view->model()) {
            for (int c = 0; c < view->model()->columnCount(); ++c) {
                out << view->model()->headerData(c, Qt::Horizontal).toString()
                    << view->model()->headerData(c, Qt::Horizontal, Qt::ToolTipRole).toString();
            }
        }
    }
    out.removeAll(QString());
    return out;
}

}  // namespace tarvalo::test
