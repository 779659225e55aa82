#pragma once
#include <QWidget>

namespace tarvalo::gui {

// Fills `owner` with a frameless scroll area and returns the page inside it,
// for a tab whose form can be taller than the window. Only the fields take the
// focus, not the area.
QWidget *scrolling_page(QWidget *owner);

}  // namespace tarvalo::gui
