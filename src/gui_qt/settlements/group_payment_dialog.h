#pragma once
// "Rozliczenie grupowe": one payment or refund for a whole settlement thread,
// booked on its root document.
#include <QDialog>

class QDateEdit;
class QLineEdit;

namespace tarvalo::gui {

class GroupPaymentDialog : public QDialog {
    Q_OBJECT
public:
    // `remaining`: positive still to pay, negative overpaid (as the list showed it).
    GroupPaymentDialog(qint64 root_id, double remaining, QWidget *parent = nullptr);

    QLineEdit *amount_edit() const { return amount_; }
    QDateEdit *date_edit() const { return date_; }

public slots:
    void save();

private:
    qint64 root_id_;
    QDateEdit *date_ = nullptr;
    QLineEdit *amount_ = nullptr;
};

}  // namespace tarvalo::gui
