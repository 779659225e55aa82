#pragma once
// The instruction for issuing corrections, shown from the correction group.
#include <QString>

class QWidget;

namespace tarvalo::gui {

QString correction_help_text();
void show_correction_help(QWidget *parent);

}  // namespace tarvalo::gui
