/*
 * Shows one centred grey title in a screen's place and carries the given screen name as its object
 * name, by which the widget can be looked up.
 */
#include "gui_qt/placeholder_view.h"

#include <QLabel>
#include <QVBoxLayout>

namespace tarvalo::gui {

PlaceholderView::PlaceholderView(const QString &screen_name, const QString &title, QWidget *parent) : QWidget(parent) {
    setObjectName(screen_name);
    auto *layout = new QVBoxLayout(this);
    auto *label = new QLabel(title, this);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(QStringLiteral("font-size: 24px; color: gray;"));
    layout->addWidget(label);
}

}  // namespace tarvalo::gui
