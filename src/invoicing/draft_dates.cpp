/*
 * Checks dates against today and against each other. check_draft_dates throws at the first broken
 * rule, so one problem is reported at a time, while payment_date_refusal returns its message for
 * the caller to show. Both take today from clock::today(), read once per call, so the comparison
 * and the message agree.
 */
#include "invoicing/draft_dates.h"

#include "invoicing/invoice_save.h"
#include "logic/clock.h"

namespace tarvalo {
namespace {

QString shown(const QDate &d) { return d.toString(QStringLiteral("dd.MM.yyyy")); }

[[noreturn]] void refuse(const QString &text, DraftField field) {
    // Marked as a warning before the throw, because throw hands the catcher a copy of `e`.
    InvoiceSaveError e(QStringLiteral("Błędna data"), text, field);
    e.as_warning();
    throw e;
}

}  // namespace

void check_draft_dates(const InvoiceDraft &d) {
    const QDate today = clock::today();
    // An unset date passes here, as in the checks below; this function does not require dates to
    // be filled in.
    if (d.date_issue.isValid() && d.date_issue > today) {
        refuse(QStringLiteral("Data wystawienia %1 jest późniejsza niż dzisiejsza (%2).\n"
                              "Faktury nie wystawia się z datą przyszłą: KSeF jej nie przyjmie.")
                   .arg(shown(d.date_issue), shown(today)),
               DraftField::DateIssue);
    }
    // Equal dates pass, so a period may be a single day. Without use_period leftover period dates
    // are ignored.
    if (d.use_period && d.period_start.isValid() && d.period_end.isValid() && d.period_end < d.period_start) {
        refuse(QStringLiteral("Koniec okresu sprzedaży (%1) jest wcześniejszy niż jego początek (%2).")
                   .arg(shown(d.period_end), shown(d.period_start)),
               DraftField::PeriodEnd);
    }
    if (d.category == InvoiceCategory::PURCHASE && d.receipt_date.isValid() && d.date_issue.isValid() &&
        d.receipt_date < d.date_issue) {
        refuse(QStringLiteral("Data wpływu (%1) jest wcześniejsza niż data wystawienia faktury (%2).")
                   .arg(shown(d.receipt_date), shown(d.date_issue)),
               DraftField::ReceiptDate);
    }
}

QString payment_date_refusal(const QDate &day, const QDate &issued) {
    if (!day.isValid()) return QStringLiteral("Nieprawidłowa data płatności.");
    const QDate today = clock::today();
    if (day > today) {
        return QStringLiteral("Data płatności %1 jest późniejsza niż dzisiejsza (%2). "
                              "Płatność zapisuje się w dniu, w którym ją otrzymano.")
            .arg(shown(day), shown(today));
    }
    // The limit day itself is accepted: for a document issued 15.03.2026, a payment on 15.03.2025
    // passes and one on 14.03.2025 is refused. Without a valid issue date this check is skipped.
    if (issued.isValid() && day < issued.addYears(-1)) {
        return QStringLiteral("Data płatności %1 jest o ponad rok wcześniejsza niż data wystawienia dokumentu (%2).")
            .arg(shown(day), shown(issued));
    }
    return {};
}

}  // namespace tarvalo
