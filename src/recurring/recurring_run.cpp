/*
 * Turns stored recurring rows into invoices in two separate steps, listing and issuing. Listing
 * rebuilds a schedule from each row, walks a copy of it up to today and prepares a draft for each
 * date, writing nothing. Issuing takes one listed entry, reads its row again, saves the draft and
 * only then stores the advanced schedule. Several entries of one schedule therefore have to be
 * issued oldest first, which is the order the list comes in.
 */
#include "recurring/recurring_run.h"

#include "database/values.h"
#include "invoicing/invoice_load.h"

#include <algorithm>

namespace tarvalo::recurring {
namespace {

// Stored gaps get defaults: an unknown frequency word counts as monthly and a missing day as the
// 1st. A missing end date or count stays unset, which due_dates reads as no limit.
Schedule schedule_of(const RecurringInvoice &r) {
    Schedule s;
    s.frequency = frequency_from_code(r.frequency).value_or(Frequency::Monthly);
    s.day = int(r.day_of_month.value_or(1));
    s.next = r.next_date.date();
    s.until = r.end_date.isValid() ? r.end_date.date() : QDate();
    if (r.remaining_count) s.remaining = int(*r.remaining_count);
    return s;
}

// Being noreturn, it lets callers dereference an optional right after the check that refuses an
// empty one.
[[noreturn]] void refuse(const QString &text) {
    InvoiceSaveError e(QStringLiteral("Faktura cykliczna"), text);
    e.as_warning();
    throw e;
}

// `d` moved by whole months; the last day of a month stays the last day.
QDate shifted(const QDate &d, int months) {
    // An unset date passes through unchanged. A month end sticks to month ends, so 30 April plus
    // one month is 31 May, while 30 January plus one is clamped to the end of February.
    if (!d.isValid()) return d;
    const bool month_end = d.day() == d.daysInMonth();
    const QDate target = occurrence(d, months, d.day());
    return month_end ? QDate(target.year(), target.month(), target.daysInMonth()) : target;
}

// Dereferences the source id and the loaded invoice unchecked, so the caller must have made sure
// that the source exists, as due_invoices does.
InvoiceDraft draft_for(Session &s, const RecurringInvoice &r, const QDate &day) {
    InvoiceDraft d = load_invoice_draft(s, DraftMode::Duplicate, InvoiceCategory::SALES, *r.source_invoice_id).draft;
    const Invoice source = *s.get<Invoice>(*r.source_invoice_id);
    const QDate source_issue = source.date_issue.date();
    // Whole calendar months, ignoring days: from 15 November 2024 to 15 February 2025 is 12 + 2 -
    // 11 = 3.
    const int months = (day.year() - source_issue.year()) * 12 + day.month() - source_issue.month();
    d.number.clear();
    d.proposal.reset();
    d.date_issue = d.receipt_date = day;
    // The period the source covered (or its sale date), as many months on as this occurrence is.
    d.use_period = source.date_period_start.isValid();
    if (d.use_period) {
        d.period_start = shifted(source.date_period_start.date(), months);
        d.period_end = shifted(source.date_period_end.isValid() ? source.date_period_end.date() : source.date_period_start.date(), months);
    }
    // Capped at the issue date, because keeping month ends can overshoot it: a sale on 28 February
    // 2025 moves to 31 March, but an invoice issued on 28 March gets 28 March.
    d.date_sale = source.date_sale.isValid() ? std::min(day, shifted(source.date_sale.date(), months)) : day;
    // Payment terms as long as the source's.
    const int term = source.payment_deadline.isValid() ? int(source_issue.daysTo(source.payment_deadline.date())) : 0;
    for (DraftPayment &p : d.payments) p.date = day.addDays(term);
    return d;
}

}  // namespace

RecurringInvoice add_schedule(Session &s, qint64 source_id, Frequency f, int day, const QDate &start, const QDate &until,
                              std::optional<int> count, bool issue_at_once) {
    const std::optional<Invoice> source = s.get<Invoice>(source_id);
    if (!source || source->category != InvoiceCategory::SALES)
        refuse(QStringLiteral("Fakturą cykliczną może być tylko zapisana faktura sprzedaży."));
    if (source->type == InvoiceType::KOREKTA) refuse(QStringLiteral("Korekta nie może być fakturą cykliczną."));
    if (day < 1 || day > 31) refuse(QStringLiteral("Dzień miesiąca musi być liczbą od 1 do 31."));
    if (count && *count < 1) refuse(QStringLiteral("Liczba faktur musi wynosić co najmniej 1."));
    // Calculated after the day check and before the end date check, which needs the real first
    // date: a start of 20 May with day 15 gives 15 June. An end date equal to the first date is
    // accepted.
    const QDate first = first_on_or_after(start, day);
    if (until.isValid() && until < first)
        refuse(QStringLiteral("Data końca (%1) jest wcześniejsza niż pierwsza faktura (%2).")
                   .arg(until.toString(QStringLiteral("dd.MM.yyyy")), first.toString(QStringLiteral("dd.MM.yyyy"))));
    RecurringInvoice r;
    r.source_invoice_id = source_id;
    r.frequency = frequency_code(f);
    r.day_of_month = day;
    r.next_date = QDateTime(first, QTime(0, 0));
    if (until.isValid()) r.end_date = QDateTime(until, QTime(0, 0));
    if (count) r.remaining_count = *count;
    r.issue_at_once = issue_at_once;
    s.insert(r);
    return r;
}

std::vector<DueInvoice> due_invoices(Session &s, const QDate &today) {
    std::vector<DueInvoice> out;
    for (const RecurringInvoice &r : s.select<RecurringInvoice>({}, {}, QStringLiteral("next_date, id"))) {
        if (!s.get<Invoice>(r.source_invoice_id.value_or(0))) continue;  // its source was deleted
        // A local copy, so due_dates can advance it while the stored row keeps its next date until
        // issue runs.
        Schedule schedule = schedule_of(r);
        for (const QDate &day : due_dates(schedule, today))
            out.push_back({r.id, *r.source_invoice_id, day, r.issue_at_once, draft_for(s, r, day)});
    }
    // Stable, so invoices due on the same day keep the order of the query.
    std::stable_sort(out.begin(), out.end(), [](const DueInvoice &a, const DueInvoice &b) { return a.issue_date < b.issue_date; });
    return out;
}

SavedInvoice issue(Session &s, const DueInvoice &due) {
    const std::optional<RecurringInvoice> r = s.get<RecurringInvoice>(due.schedule_id);
    if (!r) refuse(QStringLiteral("Ten harmonogram faktury cyklicznej już nie istnieje."));
    Schedule schedule = schedule_of(*r);
    // Only the schedule's next occurrence can be issued: no date is issued twice or skipped.
    if (schedule.next != due.issue_date)
        refuse(QStringLiteral("Faktura cykliczna z dnia %1 została już wystawiona.").arg(due.issue_date.toString(QStringLiteral("dd.MM.yyyy"))));
    const SavedInvoice saved = save_invoice(s, due.draft);
    // The issue date equals the schedule's next date, so the loop passes this one occurrence and
    // stops: monthly on the 31st with 3 left goes from 31 January to the end of February with 2
    // left.
    due_dates(schedule, due.issue_date);  // moves it past this occurrence
    s.exec(QStringLiteral("UPDATE recurring_invoices SET next_date = ?, remaining_count = ?, last_invoice_id = ? WHERE id = ?"),
           {datetime_to_db(QDateTime(schedule.next, QTime(0, 0))),
            schedule.remaining ? QVariant(qint64(*schedule.remaining)) : QVariant(), saved.id, r->id});
    return saved;
}

}  // namespace tarvalo::recurring
