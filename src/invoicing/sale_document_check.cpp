/*
 * Stops the save of a sales draft whose buyer, lines or total do not fit a sales document; other
 * categories return at once. check_sale_document settles the buyer first, then walks the lines
 * once, counting the named ones and noting the first WDT row, and last judges the gross total and
 * the EU VAT number. The first failed check throws, so the user gets one fault at a time.
 */
#include "invoicing/sale_document_check.h"

#include "database/snapshots.h"
#include "invoicing/invoice_save.h"
#include "logic/money.h"
#include "logic/tax_number.h"
#include "logic/text_utils.h"

namespace tarvalo {

namespace {

// Throws on every call, so the checks after a refusal may take the refused case as excluded.
[[noreturn]] void refuse(const QString &title, const QString &text, DraftField field, int row = 0) {
    InvoiceSaveError e(title, text, field, row);
    e.as_warning();
    throw e;
}

// Either name is enough if it holds more than blanks; a snapshot with just a tax number does not
// count as a buyer.
bool has_snapshot(const OptJson &snapshot) {
    return !snapshot_text(snapshot, QStringLiteral("name")).trimmed().isEmpty() ||
           !snapshot_text(snapshot, QStringLiteral("company_name")).trimmed().isEmpty();
}

// The buyer's tax number and country: the contractor's, else the stored document's.
struct Buyer {
    bool known = false;
    QString tax_number;
    QString country_code;
};

// The order decides: the chosen contractor, then the stored invoice's snapshot, then the corrected
// invoice's. A snapshot without a name is passed over so that the next source can serve.
Buyer buyer_of(const SaleDocumentContext &c) {
    if (c.contractor) return {true, c.contractor->nip, c.contractor->country_code};
    for (const std::optional<Invoice> *inv : {&c.stored, &c.parent}) {
        if (*inv && has_snapshot((*inv)->buyer_snapshot)) {
            return {true, snapshot_text((*inv)->buyer_snapshot, QStringLiteral("nip")),
                    snapshot_text((*inv)->buyer_snapshot, QStringLiteral("country_code"))};
        }
    }
    return {};
}

}  // namespace

bool is_intra_community_supply_rate(const QString &rate_name) {
    return rate_name.contains(QLatin1String("wdt"), Qt::CaseInsensitive);
}

void check_sale_document(const InvoiceDraft &d, const SaleDocumentContext &c) {
    if (d.category != InvoiceCategory::SALES) return;
    const Buyer buyer = buyer_of(c);
    if (!buyer.known) {
        refuse(QStringLiteral("Brak nabywcy"),
               QStringLiteral("Faktura sprzedaży musi mieć nabywcę. Wybierz kontrahenta przed zapisaniem."),
               DraftField::Contractor);
    }
    // An edited correction keeps its right to negative quantities and totals, though the draft's
    // mode is then not Correction.
    const bool correction = d.mode == DraftMode::Correction || (c.stored && c.stored->type == InvoiceType::KOREKTA);
    int named = 0;
    int first_wdt = 0;
    for (size_t i = 0; i < d.items.size(); ++i) {
        const DraftItem &item = d.items[i];
        // Skipped rows still count in the row number: with a blank first row, the second is
        // reported as 2.
        if (sanitize_text(item.name).isEmpty()) continue;
        ++named;
        const int row = int(i + 1);
        bool ok = false;
        const double quantity = parse_amount(item.quantity, &ok);
        if (ok && quantity < 0 && !correction) {
            refuse(QStringLiteral("Błąd pozycji"),
                   QStringLiteral("Pozycja %1 (\"%2\") ma ujemną ilość %3.\n"
                                  "Ujemna ilość jest dopuszczalna tylko w fakturze korygującej.")
                       .arg(row)
                       .arg(sanitize_text(item.name), item.quantity.trimmed()),
                   DraftField::Items, row);
        }
        if (!first_wdt && is_intra_community_supply_rate(item.vat_rate_name)) first_wdt = row;
    }
    if (named == 0) {
        refuse(QStringLiteral("Brak pozycji"),
               QStringLiteral("Faktura sprzedaży musi mieć co najmniej jedną pozycję z nazwą."), DraftField::Items, 1);
    }
    // Money owed back is a correction's to record: a negative sale (a negative price, say) could never be settled.
    if (const double gross = draft_gross_total(d); !correction && gross < -0.005) {
        // The margin of half a grosz lets rounding noise pass: -0.004 is accepted, -0.01 is
        // refused.
        refuse(QStringLiteral("Błąd kwoty"),
               QStringLiteral("Wartość brutto faktury sprzedaży jest ujemna (%1). Zwrot lub obniżkę ceny wystawia się "
                              "jako fakturę korygującą do faktury pierwotnej.")
                   .arg(format_money(gross)),
               DraftField::Items);
    }
    // Rows start at 1, so 0 in first_wdt means that no named line has a WDT rate.
    if (first_wdt && eu_vat_number(buyer.tax_number, buyer.country_code).isEmpty()) {
        refuse(QStringLiteral("Brak numeru VAT UE"),
               QStringLiteral("Pozycja %1 jest wewnątrzwspólnotową dostawą towarów (WDT), a nabywca nie ma numeru VAT UE "
                              "innego państwa członkowskiego.\nUzupełnij kraj i numer VAT UE kontrahenta albo zmień stawkę.")
                   .arg(first_wdt),
               DraftField::Contractor);
    }
}

}  // namespace tarvalo
