/*
 * Keeps one row per sales invoice handed out without a KSeF number, and reads it back when the
 * sending mode is decided.
 */
#include "ksef/offline_invoices.h"

#include "database/ksef_tables.h"
#include "logic/clock.h"
#include "logic/working_days.h"

namespace tarvalo::ksef {

void note_handed_out(Session &s, const Invoice &invoice) {
    // An unsaved invoice has no id to record under, so it is passed over too.
    if (invoice.id <= 0 || invoice.category != InvoiceCategory::SALES || !invoice.ksef_number.trimmed().isEmpty()) return;
    create_ksef_tables(s);
    // The first time counts: the buyer has held it since.
    s.exec(QStringLiteral("INSERT OR IGNORE INTO ksef_offline_invoices (invoice_id, handed_at) VALUES (?, ?)"),
           {invoice.id, clock::now().toUTC().toString(Qt::ISODateWithMs)});
}

std::optional<QDateTime> handed_out_before_ksef(Session &s, qint64 invoice_id) {
    // Reading does not create the table; a database without it simply has no such invoices.
    if (!s.connection().tables().contains(QStringLiteral("ksef_offline_invoices"))) return std::nullopt;
    const QVariant v = s.scalar(QStringLiteral("SELECT handed_at FROM ksef_offline_invoices WHERE invoice_id = ?"), {invoice_id});
    if (!v.isValid() || v.isNull()) return std::nullopt;
    return QDateTime::fromString(v.toString(), Qt::ISODateWithMs);
}

// The issue day itself is not the deadline, even when it is a working day.
QDate offline_send_deadline(const QDate &issued) { return next_working_day(issued); }

}  // namespace tarvalo::ksef
