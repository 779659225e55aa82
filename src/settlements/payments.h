#pragma once
// Payments as dated rows of their own. Every writer goes through here so that an
// invoice's paid amount and paid date stay the sum and the latest day of its
// rows, each change being a single-purpose statement in the caller's transaction.
#include "database/models.h"
#include "database/session.h"

#include <QDate>
#include <vector>

namespace tarvalo {

// The rows of `invoice_id`, by day and then as booked.
std::vector<Payment> payments_of(Session &s, qint64 invoice_id);

// The rows of several invoices (a thread), by day and then as booked.
std::vector<Payment> payments_of(Session &s, const QList<qint64> &invoice_ids);

// Stores `p` (its id assigned) and brings its invoice's totals up to date.
void add_payment(Session &s, Payment &p);

// Removes one row and brings its invoice's totals up to date; returns the row
// removed, nullopt when there is none. A row the editor wrote is not removed
// here (its invoice's next save would write it again): refuses with
// PaymentRowError.
std::optional<Payment> remove_payment(Session &s, qint64 payment_id);

class PaymentRowError : public std::runtime_error {
public:
    explicit PaymentRowError(const QString &text) : std::runtime_error(text.toStdString()), text_(text) {}
    const QString &text() const { return text_; }

private:
    QString text_;
};

// The rows the editor wrote for `invoice_id` replaced by `rows` (their
// invoice_id and from_editor set here), totals brought up to date.
void replace_editor_payments(Session &s, qint64 invoice_id, std::vector<Payment> rows);

// What the rows not written by the editor add up to: what an edit keeps.
double payments_kept_by_edit(Session &s, qint64 invoice_id);

// paid_amount and paid_date of the invoice recomputed from its rows.
void refresh_paid_totals(Session &s, qint64 invoice_id);

// The paid flag alone, so that no other column of the invoice is written back.
void set_paid_flag(Session &s, qint64 invoice_id, bool paid);

// The upgrade of a file stored before payments had rows of their own, in the
// caller's transaction: each invoice with a paid amount gets a row of that
// amount on its paid date (its issue date when it had none). The part its own
// payment rows paid at once (cash, card) is marked as the editor's, so that a
// later edit does not count it twice; it is a second row only when an
// invoice had both kinds.
void fill_payments_from_paid_amounts(Session &s);

}  // namespace tarvalo
