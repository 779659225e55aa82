/*
 * Gives the general BusyDialog a fixed title and the caller's text.
 */
#include "gui_qt/ksef_busy_dialog.h"

namespace tarvalo::gui {

KsefBusyDialog::KsefBusyDialog(QWidget *parent, const QString &text) : BusyDialog(parent, QStringLiteral("KSeF"), text) {}

}  // namespace tarvalo::gui
