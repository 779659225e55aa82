/*
 * Writes one invoice row first and then a row per item that refers to it, so the invoice id has to
 * exist before the second loop. Totals and item values share one gross formula unless the caller
 * overrides them, which lets stored totals and item sums differ.
 */
#include "support/invoice_fixtures.h"

#include <atomic>

namespace tarvalo::test {

QDateTime day(int year, int month, int d) { return QDateTime(QDate(year, month, d), QTime(12, 0)); }

qint64 add_invoice(Session &s, const NewInvoice &fields, std::initializer_list<NewItem> items, const QString &number) {
    // Lives as long as the process, so generated numbers run on from one test database to the
    // next. A given number does not advance it.
    static std::atomic<int> counter{0};
    Invoice inv;
    inv.number = number.isEmpty() ? QStringLiteral("T/%1").arg(++counter) : number;
    inv.category = fields.category;
    inv.type = fields.type;
    inv.date_issue = fields.date_issue.isValid() ? fields.date_issue : day(2026, 1, 15);
    inv.parent_id = fields.parent_id;
    // Without a sequence number the year and month stay unset too, even if the caller gave a
    // month.
    if (fields.sequence_number) {
        inv.sequence_number = fields.sequence_number;
        inv.sequence_year = inv.date_issue.date().year();
        inv.sequence_month = fields.sequence_month;
    }
    double net = 0.0, gross = 0.0;
    for (const NewItem &it : items) {
        net += it.net_price * it.quantity;
        // Two pieces at 100.00 with rate 0.23 add 246.00. An item with no VAT rate counts as 0 %,
        // so its gross equals its net.
        gross += it.gross_value.value_or(it.net_price * it.quantity * (1.0 + it.vat_rate.value_or(0.0)));
    }
    inv.total_net = fields.total_net.value_or(net);
    inv.total_gross = fields.total_gross.value_or(gross);
    s.insert(inv);
    int index = 0;
    for (const NewItem &it : items) {
        InvoiceItem item;
        item.invoice_id = inv.id;
        item.index = ++index;
        item.product_name = QStringLiteral("Pozycja %1").arg(index);
        item.net_price = it.net_price;
        item.quantity = it.quantity;
        item.vat_rate = it.vat_rate;
        item.lump_sum_rate = it.lump_sum_rate;
        item.gross_value = it.gross_value.value_or(it.net_price * it.quantity * (1.0 + it.vat_rate.value_or(0.0)));
        s.insert(item);
    }
    return inv.id;
}

}  // namespace tarvalo::test
