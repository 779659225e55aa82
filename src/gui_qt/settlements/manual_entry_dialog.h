#pragma once
// "Dodaj Rozrachunek Ręcznie": a liability that is no invoice (a tax, a fee).
#include "settlements/settlement_entries.h"

#include <QDialog>

class QComboBox;
class QDateEdit;
class QDoubleSpinBox;
class QLineEdit;

namespace tarvalo::gui {

class BankAccountEdit;

class ManualEntryDialog : public QDialog {
    Q_OBJECT
public:
    explicit ManualEntryDialog(QWidget *parent = nullptr);
    ManualEntry entry() const;
    // Refuses an account that does not check, keeping what was typed.
    void done(int result) override;

private:
    QComboBox *type_;
    QLineEdit *party_;
    QLineEdit *description_;
    BankAccountEdit *account_;
    QDateEdit *deadline_;
    QDoubleSpinBox *amount_;
};

}  // namespace tarvalo::gui
