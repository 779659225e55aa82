#pragma once
// The first step of a new contractor: a country code and a tax number, checked
// before the registers are asked. An empty number means manual entry.
#include <QDialog>

class QLineEdit;

namespace tarvalo::gui {

class NipEntryDialog : public QDialog {
    Q_OBJECT
public:
    explicit NipEntryDialog(QWidget *parent = nullptr);

    // After acceptance: the upper-cased code and the number without hyphens
    // and blanks; both empty for manual entry.
    QString country_code() const { return code_; }
    QString number() const { return number_; }

    QLineEdit *code_edit() const { return code_edit_; }
    QLineEdit *number_edit() const { return number_edit_; }

    void accept() override;

private:
    QLineEdit *code_edit_ = nullptr;
    QLineEdit *number_edit_ = nullptr;
    QString code_, number_;
};

}  // namespace tarvalo::gui
