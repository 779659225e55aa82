#pragma once
// One payment or refund booked on a settlement thread's root document.
#include "database/models.h"
#include "database/session.h"

#include <QDate>
#include <optional>
#include <stdexcept>

namespace tarvalo {

// A refusal for the user: the box title and text; nothing was written.
class SettlementError : public std::runtime_error {
public:
    SettlementError(const QString &title, const QString &text)
        : std::runtime_error(text.toStdString()), title_(title), text_(text) {}
    const QString &title() const { return title_; }
    const QString &text() const { return text_; }

private:
    QString title_;
    QString text_;
};

// A typed amount: a comma or a point, finite, rounded to the grosz as the law
// rounds (100.005 is 100.01); nullopt for what is no amount ("nan", "inf", text).
std::optional<double> read_payment_amount(const QString &text);

// Books a payment (positive) or a refund (negative) on the thread of
// `invoice_id` at `date` as a payment row of its root, in the session's
// transaction (the caller commits). The root's paid flag then follows the
// thread's status. Throws SettlementError; returns the row stored.
Payment register_thread_payment(Session &s, qint64 invoice_id, const QString &amount_text, const QDate &date,
                                const QString &method = {}, const QString &note = {});

// Removes a payment row booked on a thread (PaymentRowError for one the
// editor wrote); the root's paid flag follows the thread's status again.
// nullopt: no such row.
std::optional<Payment> remove_thread_payment(Session &s, qint64 payment_id);

}  // namespace tarvalo
