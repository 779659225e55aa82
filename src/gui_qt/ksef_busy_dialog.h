#pragma once
// The busy dialog of the KSeF workflows (sending, UPO, download), titled "KSeF".
#include "gui_qt/busy_dialog.h"

namespace tarvalo::gui {

class KsefBusyDialog : public BusyDialog {
    Q_OBJECT
public:
    KsefBusyDialog(QWidget *parent, const QString &text);
};

}  // namespace tarvalo::gui
