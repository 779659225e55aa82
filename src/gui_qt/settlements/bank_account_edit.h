#pragma once
// A one-line field for an account number: a Polish NRB grouped 2 + 6 × 4 as it
// is typed, or a foreign IBAN in groups of four with its letters. Incomplete
// input is allowed; the core checks what is used or saved.
#include <QLineEdit>

namespace tarvalo::gui {

class BankAccountEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit BankAccountEdit(QWidget *parent = nullptr);
    // The letters and digits typed, without the groups' blanks.
    QString number() const;

private:
    void regroup(const QString &text);
};

}  // namespace tarvalo::gui
