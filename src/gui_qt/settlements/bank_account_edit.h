#pragma once
// A one-line field for a Polish account number: 26 digits grouped 2 + 6 × 4.
// Incomplete input is allowed; readers take its digits only.
#include <QLineEdit>

namespace tarvalo::gui {

class BankAccountEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit BankAccountEdit(QWidget *parent = nullptr);
    // The digits typed, without the mask's blanks.
    QString digits() const;

protected:
    void mousePressEvent(QMouseEvent *event) override;
};

}  // namespace tarvalo::gui
