#pragma once
// What a form holds, as one comparable value: the texts, choices, dates and
// ticks of every input under a widget, and the cells of its tables. A form
// asks before it throws work away when this differs from what it showed
// after loading; labels and buttons that only report are not part of it, nor
// what is hidden (a tab's page in the background still is).
#include <QStringList>

class QWidget;

namespace tarvalo::gui {

QStringList form_state(const QWidget *root);

}  // namespace tarvalo::gui
