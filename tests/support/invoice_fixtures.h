#pragma once
// Small builders for invoices stored straight into a test database.
#include "database/models.h"
#include "database/session.h"

#include <QDateTime>
#include <initializer_list>
#include <optional>

namespace tarvalo::test {

struct NewItem {
    double net_price = 0.0;
    double quantity = 1.0;
    std::optional<double> vat_rate = 0.23;
    std::optional<double> lump_sum_rate;
    // Stored gross value; by default net × quantity × (1 + VAT rate).
    std::optional<double> gross_value;
};

struct NewInvoice {
    InvoiceCategory category = InvoiceCategory::SALES;
    InvoiceType type = InvoiceType::VAT;
    QDateTime date_issue;
    std::optional<qint64> parent_id;
    // Stored totals; by default the sums of the items (or 0 without items).
    std::optional<double> total_net;
    std::optional<double> total_gross;
    // Numbering position, when the invoice was numbered by the editor.
    std::optional<qint64> sequence_number;
    std::optional<qint64> sequence_month;
};

// A date-time at noon of the given day.
QDateTime day(int year, int month, int d);

// Stores the invoice and its items (not committed) and returns its id. The
// number is unique per call unless given.
qint64 add_invoice(Session &s, const NewInvoice &fields, std::initializer_list<NewItem> items = {},
                   const QString &number = {});

}  // namespace tarvalo::test
