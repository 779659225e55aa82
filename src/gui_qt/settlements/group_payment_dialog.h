#pragma once
// "Rozliczenie grupowe": one payment or refund for a whole settlement thread,
// booked on its root document.
#include "database/models.h"

#include <QDialog>
#include <QList>
#include <vector>

class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace tarvalo::gui {

class GroupPaymentDialog : public QDialog {
    Q_OBJECT
public:
    // `remaining`: positive still to pay, negative overpaid (as the list showed it).
    GroupPaymentDialog(qint64 root_id, double remaining, QWidget *parent = nullptr);

    QLineEdit *amount_edit() const { return amount_; }
    QDateEdit *date_edit() const { return date_; }
    QTableWidget *payments_table() const { return payments_; }
    QPushButton *remove_button() const { return remove_; }
    // A payment was removed: the list behind has changed even if nothing is booked.
    bool changed() const { return changed_; }

public slots:
    void save();
    // Asks, then removes the selected payment (not one the invoice itself carries).
    void remove_current_payment();

private:
    void show_payments();
    bool removable(int row) const;

    qint64 root_id_;
    QString currency_;
    double remaining_ = 0.0;
    bool changed_ = false;
    QList<qint64> thread_ids_;
    std::vector<Payment> shown_;
    QLabel *due_ = nullptr;
    QTableWidget *payments_ = nullptr;
    QPushButton *remove_ = nullptr;
    QDateEdit *date_ = nullptr;
    QLineEdit *amount_ = nullptr;
};

}  // namespace tarvalo::gui
