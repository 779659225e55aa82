#pragma once
// "Instrukcja JPK": what the JPK_V7 file holds, its key declaration fields and
// the actions of the declarations screen.
#include <QDialog>

namespace tarvalo::gui {

class JpkHelpDialog : public QDialog {
    Q_OBJECT
public:
    explicit JpkHelpDialog(QWidget *parent = nullptr);
};

}  // namespace tarvalo::gui
