#pragma once
// What the invoice lists show: the invoices of one category issued within a
// range of days, newest record first, with their contractors and payment parts
// read in one query each (never one per row), and the texts of the columns.
// Manual settlement entries (INNE) and tax entries (PODATEK) are no invoices
// and never listed.
#include "database/models.h"
#include "database/session.h"

#include <QDate>
#include <functional>
#include <optional>
#include <vector>

namespace tarvalo {

// What a row adds to the list's amount columns: an invoice's totals; for a
// correction the change it makes to the invoice it corrects (-615.00, not its
// totals after the change), so that a column of amounts adds up.
struct ListedAmounts {
    double net = 0.0;
    double gross = 0.0;
};

struct ListedInvoice {
    Invoice invoice;
    ListedAmounts amounts;
    std::optional<Contractor> contractor;
    std::vector<InvoicePaymentBreakdown> payment_breakdowns;  // in stored order
};

// Invoices of `category` issued from the start of `from` to the end of `to`
// (both days included), ordered by id, highest first.
std::vector<ListedInvoice> load_invoice_list(Session &s, InvoiceCategory category, const QDate &from,
                                             const QDate &to);

// A row of an invoice list on screen: of the invoice only the columns the
// list shows or decides its menu by (the rest stay null), and the other party
// as counterparty_name names it.
struct ShownInvoice {
    Invoice invoice;
    QString counterparty;
    ListedAmounts amounts;
};

// The rows of load_invoice_list, in its order, reading only what they show:
// no payment parts, a contractor only where the snapshot has no name.
std::vector<ShownInvoice> load_shown_invoice_list(Session &s, InvoiceCategory category, const QDate &from,
                                                  const QDate &to);
// The same rows in the same order, each handed to `row` as soon as its slice is
// read: `slice` rows are held at a time, however many the range has.
void each_shown_invoice(Session &s, InvoiceCategory category, const QDate &from, const QDate &to,
                        const std::function<void(ShownInvoice &&)> &row, std::size_t slice = 1000);

// The SQL condition on `invoices` that load_invoice_list reads by, with its
// bound values (kept public so that its query plan can be checked).
struct InvoiceListFilter {
    QString where;
    QVariantList binds;
};
InvoiceListFilter invoice_list_filter(InvoiceCategory category, const QDate &from, const QDate &to);

// Column texts: "Korekta", "Sprzedaż", "Zakup" or "-".
QString invoice_type_text(const Invoice &invoice);
// The other party: the buyer of a sale, the seller of a purchase, from the
// snapshot, else the contractor's name, else "Brak".
QString counterparty_name(const Invoice &invoice, const std::optional<Contractor> &contractor);
// "Pobrana z KSeF"/"Ręczna" for purchases; "Wysłana i Potwierdzona",
// "Wysłano (Czekam na UPO)", "W kolejce" or "Nie wysłano" for sales.
QString ksef_status_text(const Invoice &invoice);

}  // namespace tarvalo
