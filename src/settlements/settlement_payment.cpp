/*
 * Books and removes payments on a settlement thread and keeps the root's paid flag in step with
 * the thread's status. Both operations call begin_write before they read, so the figures they
 * judge by still hold when they write. A new payment goes to the root even when the given id is a
 * correction's. Neither operation commits; that is left to the caller.
 */
#include "settlements/settlement_payment.h"

#include "invoicing/draft_dates.h"
#include "logic/money.h"
#include "logic/text_utils.h"
#include "settlements/payments.h"
#include "settlements/settlement_thread.h"

namespace tarvalo {

std::optional<double> read_payment_amount(const QString &text) {
    if (text.trimmed().isEmpty()) return std::nullopt;
    bool ok = false;
    const double value = parse_amount(text, &ok);
    if (!ok) return std::nullopt;
    // Rounding comes before the caller's checks, so 0.004 becomes zero and register_thread_payment
    // refuses it as a zero amount.
    return round_money(value);
}

Payment register_thread_payment(Session &s, qint64 invoice_id, const QString &amount_text, const QDate &date,
                                const QString &method, const QString &note) {
    // What the checks read stays true until the commit: a payment booked by
    // another window meanwhile waits for this one, never lost to it.
    s.begin_write();
    const std::optional<SettlementThread> thread = load_settlement_thread(s, invoice_id);
    if (!thread) throw SettlementError(QStringLiteral("Błąd"), QStringLiteral("Nie znaleziono wpisu."));
    const QString date_refused = payment_date_refusal(date, thread->root.date_issue.date());
    if (!date_refused.isEmpty()) throw SettlementError(QStringLiteral("Błędna data"), date_refused);
    const std::optional<double> read = read_payment_amount(amount_text);
    if (!read) throw SettlementError(QStringLiteral("Błąd"), QStringLiteral("Nieprawidłowa kwota"));
    const double amount = *read;
    const SettlementStatus before = thread->status();
    const double remaining = before.remaining;
    if (amount > 0) {
        // settlement_status has already turned a remainder under 0.05 into 0: with 100 due and
        // 99.97 paid, a further payment is refused here.
        if (remaining <= 0.01) {
            throw SettlementError(QStringLiteral("Błąd"),
                                  QStringLiteral("Dokument jest już w pełni opłacony (lub nadpłacony).\n"
                                                 "Nie można dodać kolejnej wpłaty."));
        }
        // With 100 due and 40 paid, 60 passes and 60.02 is refused.
        if (amount > remaining + 0.01) {
            throw SettlementError(QStringLiteral("Błąd"), QStringLiteral("Kwota wpłaty (%1) przewyższa pozostałą należność (%2)")
                                                              .arg(format_money(amount), format_money(remaining)));
        }
    } else if (amount < 0) {
        // This cap applies only to an overpaid thread: with 20 overpaid, a refund of 20.02 is
        // refused. Otherwise only the root's own payments, checked below, limit the refund.
        if (remaining < -0.01 && amount < remaining - 0.01) {
            throw SettlementError(QStringLiteral("Błąd"), QStringLiteral("Kwota zwrotu (%1) przewyższa wartość nadpłaty (%2)")
                                                              .arg(format_money(-amount), format_money(-remaining)));
        }
        // Booked on the root: what it received is all that can go back.
        // As shown, to the grosz: the shown amount itself may go back in full.
        const double root_paid = round_money(thread->root.paid_amount.value_or(0.0));
        // The 1e-9 absorbs floating-point noise when the whole paid sum goes back.
        if (-amount > root_paid + 1e-9) {
            throw SettlementError(QStringLiteral("Błąd"),
                                  QStringLiteral("Kwota zwrotu (%1) przewyższa kwotę wpłaconą na dokument %2 (%3)")
                                      .arg(format_money(-amount), thread->root.number, format_money(root_paid)));
        }
    }
    if (amount == 0.0) {
        throw SettlementError(QStringLiteral("Błąd"), QStringLiteral("Kwota operacji nie może być zerowa."));
    }
    // A row of its own on the root; the root's totals follow from its rows and
    // no other column of it is written.
    Payment p;
    p.invoice_id = thread->root.id;
    p.payment_date = QDateTime(date, QTime(0, 0));
    p.amount = amount;
    p.method = method.trimmed();
    p.note = sanitize_text(note);
    add_payment(s, p);
    // The thread was loaded before the row was added, so the amount is added by hand: 100 due, 40
    // paid and 59.97 now leave 0.03, which counts as settled.
    const SettlementStatus after = settlement_status(thread->due(), thread->paid() + amount);
    // An overpaid thread is flagged as paid too, since nothing is owed on it.
    set_paid_flag(s, thread->root.id, after.state == SettlementState::Settled || after.state == SettlementState::Refund);
    return p;
}

std::optional<Payment> remove_thread_payment(Session &s, qint64 payment_id) {
    s.begin_write();
    const std::optional<Payment> removed = remove_payment(s, payment_id);
    if (!removed) return std::nullopt;
    // Loaded after the removal, so the totals no longer hold the row. When no thread is found, the
    // flag is left alone and the removed row is still returned.
    if (const auto thread = load_settlement_thread(s, removed->invoice_id.value_or(0))) {
        const SettlementState state = thread->status().state;
        set_paid_flag(s, thread->root.id, state == SettlementState::Settled || state == SettlementState::Refund);
    }
    return removed;
}

}  // namespace tarvalo
