/*
 * Works out which position of the numbering sequence a typed sales number takes. The text is
 * matched with what the template writes around the counter, then the position is compared with the
 * nearest held numbers by date and with the next free number. The result is a position, a
 * confirmed exception without one, or a thrown InvoiceSaveError that refuses or asks.
 */
#include "invoicing/typed_number.h"

#include "invoicing/invoice_numbering.h"
#include "invoicing/invoice_save.h"
#include "logic/date_text.h"
#include "logic/sequence_numbers.h"
#include "logic/text_utils.h"

namespace tarvalo {

namespace {

// The position "before N after" stands for: N exactly as the template writes it.
std::optional<long long> position_in(const QString &number, const QString &before, const QString &after) {
    // The strict size test leaves at least one character for the position and keeps prefix and
    // suffix from overlapping.
    if (number.size() <= before.size() + after.size() || !number.startsWith(before) || !number.endsWith(after))
        return std::nullopt;
    const QString middle = number.mid(before.size(), number.size() - before.size() - after.size());
    bool ok = false;
    const long long n = middle.toLongLong(&ok);
    // Writing the number back and comparing rejects forms such as "007" or "+7", which toLongLong
    // reads as 7.
    if (!ok || n <= 0 || QString::number(n) != middle) return std::nullopt;
    return n;
}

InvoiceSaveError number_error(const QString &title, const QString &text) {
    return InvoiceSaveError(title, text, DraftField::Number);
}

}  // namespace

TypedNumber check_typed_number(Session &session, const InvoiceDraft &d) {
    const QString number = sanitize_text(d.number);
    const QDate date = d.date_issue;
    const NumberingSetting setting = numbering_setting_for(session, d.category, draft_document_type(session, d));
    const auto [before, after] = NumberingService::get_number_parts(setting, date);
    const std::optional<long long> n = position_in(number, before, after);
    const QString example = NumberingService::format_number(setting, 1, date);
    if (!n) {
        if (d.number_confirmed) return {std::nullopt, true};
        throw number_error(QStringLiteral("Numer spoza wzoru"),
                           QStringLiteral("Numer %1 nie odpowiada wzorowi numeracji %2 (np. %3).\n"
                                          "Czy zapisać fakturę z tym numerem jako wyjątek od numeracji?")
                               .arg(number, setting.template_, example))
            .as_question();
    }
    const bool monthly = setting.period_type.value_or(PeriodType::YEARLY) == PeriodType::MONTHLY;
    const InvoiceType type = draft_document_type(session, d);
    QStringList family{enum_name(type)};
    // VAT and RYCZALT invoices share one sequence, so neighbours of both types count; another type
    // is measured against its own numbers alone.
    if (type == InvoiceType::VAT || type == InvoiceType::RYCZALT)
        family = QStringList{enum_name(InvoiceType::VAT), enum_name(InvoiceType::RYCZALT)};
    const SequenceNumbers held(session, d.category, family, date.year(),
                               monthly ? std::optional<int>(date.month()) : std::nullopt);
    const auto text_of = [&](long long k) { return NumberingService::format_number(setting, k, date); };
    const std::optional<HeldNumber> below = held.below(*n), above = held.above(*n);
    // A date out of order is refused even when number_confirmed is set. Equal dates pass: after
    // number 5 of 10 March, number 6 may carry 10 March but not 9 March.
    if (below && below->day.isValid() && date < below->day) {
        throw number_error(QStringLiteral("Numer poza kolejnością"),
                           QStringLiteral("Numer %1 z datą %2 byłby po fakturze nr %3 z dnia %4.\n"
                                          "Numery rosną razem z datami wystawienia: zmień numer albo datę.")
                               .arg(number, format_date_pl(date), text_of(below->number), format_date_pl(below->day)))
            .as_warning();
    }
    if (above && above->day.isValid() && date > above->day) {
        throw number_error(QStringLiteral("Numer poza kolejnością"),
                           QStringLiteral("Numer %1 z datą %2 byłby przed fakturą nr %3 z dnia %4.\n"
                                          "Numery rosną razem z datami wystawienia: zmień numer albo datę.")
                               .arg(number, format_date_pl(date), text_of(above->number), format_date_pl(above->day)))
            .as_warning();
    }
    const long long next = below ? below->number + 1 : 1;
    // With 7 as the highest held number, 8 is taken and 10 raises the question, since 8 and 9
    // would be skipped. When a higher number is held, the typed one fills a gap and no question is
    // needed.
    if (!above && *n > next) {
        if (d.number_confirmed) return {std::nullopt, true};
        throw number_error(QStringLiteral("Numer poza kolejnością"),
                           QStringLiteral("Numer %1 wyprzedza numerację: kolejny wolny numer to %2, numery %2–%3 "
                                          "zostałyby pominięte.\nCzy zapisać fakturę z tym numerem jako wyjątek od "
                                          "numeracji? Kolejne faktury będą numerowane dalej od %2.")
                               .arg(number, text_of(next), text_of(*n - 1)))
            .as_question();
    }
    // Reached when the dates fit and no free number is skipped at the end of the sequence.
    return {*n, false};
}

}  // namespace tarvalo
