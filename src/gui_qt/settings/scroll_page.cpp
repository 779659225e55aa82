/*
 * Wraps a widget's content in a scroll area; the caller lays out the returned page, and the owner
 * must not have a layout yet.
 */
#include "gui_qt/settings/scroll_page.h"

#include <QScrollArea>
#include <QVBoxLayout>

namespace tarvalo::gui {

QWidget *scrolling_page(QWidget *owner) {
    auto *outer = new QVBoxLayout(owner);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(owner);
    // Without this the page would not widen with the window.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus);
    outer->addWidget(scroll);
    auto *page = new QWidget(scroll);
    scroll->setWidget(page);
    return page;
}

}  // namespace tarvalo::gui
