/*
 * Refuses a draft whose texts are too long or whose VAT rates make no sense. check_draft_limits
 * goes through the invoice's own texts first and then line by line, and the first violation ends
 * the check with an InvoiceSaveError. The helpers change nothing in the draft, so after a refusal
 * the caller still holds what was typed.
 */
#include "invoicing/draft_limits.h"

#include "invoicing/invoice_save.h"

#include <QRegularExpression>
#include <cmath>

namespace tarvalo {
namespace {
// Builds the error and leaves throwing to check_length. Row 0 means the text belongs to the
// invoice and not to one of its lines.
InvoiceSaveError too_long(const QString &what, int length, int max, DraftField field, int row = 0) {
    InvoiceSaveError e(QStringLiteral("Za długi tekst"),
                       QStringLiteral("%1 ma %2 znaków, a może mieć najwyżej %3 (tyle przyjmuje faktura w KSeF). "
                                      "Skróć tekst i zapisz ponownie.")
                           .arg(what)
                           .arg(length)
                           .arg(max),
                       field, row);
    e.as_warning();
    return e;
}

void check_length(const QString &text, int max, const QString &what, DraftField field, int row = 0) {
    // The bound itself is allowed: with a maximum of 256, 256 characters pass and 257 do not.
    // size() counts UTF-16 units, so a character outside the basic plane, such as an emoji, counts
    // as two.
    if (text.size() > max) throw too_long(what, int(text.size()), max, field, row);
}

// "23%", "8 %", "5,5%": the percentage a name spells; none for "zw", "np"...
std::optional<double> spelled_rate(const QString &name) {
    // Anchored at both ends, so a name with further words, such as "23% stara", spells no rate.
    static const QRegularExpression percent(QStringLiteral("^\\s*(\\d+(?:[.,]\\d+)?)\\s*%\\s*$"));
    const QRegularExpressionMatch m = percent.match(name);
    if (!m.hasMatch()) return std::nullopt;
    return m.captured(1).replace(QLatin1Char(','), QLatin1Char('.')).toDouble() / 100.0;
}

QString percent_text(double rate) {
    // Six significant digits hide the binary tail of the product: 0.055 is shown as "5,5".
    return QString::number(rate * 100.0, 'g', 6).replace(QLatin1Char('.'), QLatin1Char(','));
}

void check_rate(const DraftItem &item, int row) {
    const auto refuse = [&](const QString &text) {
        InvoiceSaveError e(QStringLiteral("Błąd stawki VAT"), text, DraftField::Items, row);
        e.as_warning();
        throw e;
    };
    // NaN needs the isfinite test, since its comparisons are false and it would slip through both
    // range checks and the comparison with the name below.
    if (!std::isfinite(item.vat_rate) || item.vat_rate < 0.0 || item.vat_rate > 1.0) {
        refuse(QStringLiteral("Pozycja %1: stawka VAT %2 nie jest stawką (dozwolone od 0 do 100%). Wybierz stawkę z listy.")
                   .arg(row)
                   .arg(percent_text(item.vat_rate) + QLatin1Char('%')));
    }
    const std::optional<double> spelled = spelled_rate(item.vat_rate_name);
    // The tolerance absorbs rounding between a parsed and a stored fraction. "23%" with 0.08
    // differs by 0.15 and is refused; "zw" spells no percentage, so here its rate is bound only by
    // the range above.
    if (spelled && std::abs(*spelled - item.vat_rate) > 1e-9) {
        refuse(QStringLiteral("Pozycja %1: stawka „%2” to %3%, a podano %4%. Wybierz stawkę z listy albo popraw wartość.")
                   .arg(row)
                   .arg(item.vat_rate_name, percent_text(*spelled), percent_text(item.vat_rate)));
    }
}
}  // namespace

void check_draft_limits(const InvoiceDraft &d) {
    check_length(d.number, kShortTextMax, QStringLiteral("Numer faktury"), DraftField::Number);
    check_length(d.place_of_issue, kShortTextMax, QStringLiteral("Miejsce wystawienia"), DraftField::None);
    check_length(d.order_number, kShortTextMax, QStringLiteral("Numer zamówienia"), DraftField::None);
    check_length(d.contract_number, kShortTextMax, QStringLiteral("Numer umowy"), DraftField::None);
    check_length(d.exemption_basis, kShortTextMax, QStringLiteral("Podstawa zwolnienia"), DraftField::None);
    check_length(d.correction_reason, kShortTextMax, QStringLiteral("Przyczyna korekty"), DraftField::CorrectionReason);
    check_length(d.notes, kNotesMax, QStringLiteral("Uwagi"), DraftField::None);
    for (size_t i = 0; i < d.items.size(); ++i) {
        const DraftItem &item = d.items[i];
        // Lines are numbered from 1, as the messages show them; this also keeps them apart from
        // row 0.
        const int row = int(i + 1);
        const QString at = QStringLiteral("Pozycja %1: ").arg(row);
        check_length(item.name, kLineNameMax, at + QStringLiteral("nazwa"), DraftField::Items, row);
        check_length(item.unit, kShortTextMax, at + QStringLiteral("jednostka"), DraftField::Items, row);
        check_length(item.sku, kCodeMax, at + QStringLiteral("indeks"), DraftField::Items, row);
        check_length(item.pkwiu, kCodeMax, at + QStringLiteral("PKWiU"), DraftField::Items, row);
        check_length(item.description_key, kShortTextMax, at + QStringLiteral("tytuł opisu"), DraftField::Items, row);
        check_length(item.description_value, kShortTextMax, at + QStringLiteral("opis"), DraftField::Items, row);
        check_rate(item, row);
    }
}

}  // namespace tarvalo
