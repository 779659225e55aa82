#pragma once
// The fragments of the invoice page, each built from the page data; every
// stored value is escaped before it enters the HTML.
#include "logic/invoice_amounts.h"
#include "presentation/invoice_page.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace tarvalo::presentation::fragments {

// Formatting shared by the fragments.
QString html_text(const QString &value);       // escaped, line breaks as <br>
QString date_text(const QDateTime &value);     // "05.01.2027", empty when absent
QString money(double value, const QString &currency);  // "1 234,50 zł", "1 234,50 EUR"
QString amount(double value);                          // "1 234,50"
QString quantity_text(double value);           // shortest text, always with a fraction
QString currency_of(const Invoice &invoice);   // "PLN" when empty
bool is_sale(const Invoice &invoice);

// The rate column's text of an item: "23%", "ZW", "np.", "odwrotne obciążenie",
// "marża".
QString rate_text(const InvoiceItem &item, const Invoice &invoice);

struct RateSum {
    QString rate;
    double net = 0.0, vat = 0.0, gross = 0.0;  // whole grosze, by the one computation
    double vat_pln = 0.0;                      // the VAT in złoty at the invoice's rate
};
// Sums per rate text in the order the rates first occur; the last entry is the total.
std::vector<RateSum> rate_sums(const std::vector<InvoiceItem> &items, const Invoice &invoice);
// Each item's values by the one computation, in the order given.
std::vector<LineAmounts> line_amounts(const std::vector<InvoiceItem> &items, const Invoice &invoice);

QString title(const Invoice &invoice);
QString method_label(const Invoice &invoice);
QString dates_table(const InvoicePageData &data);
QString ksef_block(const InvoicePageData &data);
QString company_block(const InvoicePageData &data);
QString counterparty_block(const InvoicePageData &data);
QString items_rows(const InvoicePageData &data);
QString vat_rows(const InvoicePageData &data);
QString tax_notes(const InvoicePageData &data);
QString correction_table(const InvoicePageData &data);
// `codes_html`: the QR area (possibly empty).
QString payment_block(const InvoicePageData &data, const QString &codes_html);
QString footer_block(const InvoicePageData &data);
QString annotations_page(const Invoice &invoice);

}  // namespace tarvalo::presentation::fragments
