#pragma once
// What the invoice lists show: a period's invoices of one category with their
// contractors and payment parts, read in three queries, and the display texts
// of the list's columns.
#include "database/models.h"
#include "database/session.h"

#include <QDate>
#include <optional>
#include <vector>

namespace tarvalo {

struct InvoiceListEntry {
    Invoice invoice;
    std::optional<Contractor> contractor;
    std::vector<InvoicePaymentBreakdown> payment_breakdowns;
};

// Invoices of `category` issued from `from` 00:00 to `to` 23:59:59.999999, the
// newest record first. Tax entries (PODATEK) and manual settlement entries
// (INNE) are left out: they are not invoices.
std::vector<InvoiceListEntry> load_invoice_list(Session &session, InvoiceCategory category, const QDate &from,
                                                const QDate &to);

// "Korekta", "Sprzedaż", "Zakup" or "-".
QString invoice_type_label(const Invoice &invoice);
// The buyer of a sale, the supplier of a purchase: snapshot name, else the
// contractor's name, else "Brak".
QString counterparty_name(const Invoice &invoice, const std::optional<Contractor> &contractor);
// "Pobrana z KSeF"/"Ręczna" for purchases; "Wysłana i Potwierdzona",
// "Wysłano (Czekam na UPO)", "W kolejce" or "Nie wysłano" for sales.
QString ksef_status_text(const Invoice &invoice);

}  // namespace tarvalo
