/*
 * Fills a session's database with a company, four contractors, five sales invoices, one purchase
 * invoice and one payment, and hands the invoice ids back in a BankFixture. Contractors go in
 * before the invoices because each invoice is linked to its contractor by row id.
 */
#include "support/bank_fixture.h"

#include "settlements/payments.h"
#include "settlements/settlement_thread.h"
#include "support/fixtures.h"
#include "support/invoice_fixtures.h"

namespace tarvalo::test {
namespace {

qint64 contractor(Session &s, const QString &name, const QString &nip) {
    Contractor c = domestic_contractor();
    c.name = name;
    c.nip = nip;
    return insert_contractor(s, c).id;
}

// The buyer is linked by an UPDATE after add_invoice, so only contractor_id changes; other columns
// stay as add_invoice wrote them.
qint64 sale(Session &s, const char *number, double net, qint64 buyer) {
    NewInvoice inv;
    inv.date_issue = day(2026, 12, 2);
    NewItem line;
    line.net_price = net;
    const qint64 id = add_invoice(s, inv, {line}, QString::fromLatin1(number));
    s.exec(QStringLiteral("UPDATE invoices SET contractor_id = ? WHERE id = ?"), {buyer, id});
    return id;
}

}  // namespace

BankFixture add_bank_fixture(Session &s) {
    insert_company(s);
    const qint64 alfa = contractor(s, QStringLiteral("Alfa Sp. z o.o."), QStringLiteral("5260250274"));
    const qint64 beta = contractor(s, QStringLiteral("Beta Jan Kowalski"), QStringLiteral("5213017228"));
    // The null NIP leaves this buyer identifiable by name only.
    const qint64 delta = contractor(s, QStringLiteral("Delta Sławomir Żółw"), QString());
    const qint64 gamma = contractor(s, QStringLiteral("Hurtownia Gamma"), QStringLiteral("7740001454"));
    BankFixture f;
    f.fv1 = sale(s, "FV/1/2026", 1000.0, alfa);
    f.fv2 = sale(s, "FV/2/2026", 500.0, alfa);
    f.fv3 = sale(s, "FV/3/2026", 200.0, beta);
    f.fv4 = sale(s, "FV/4/2026", 100.0, delta);
    // Same buyer and net price as FV/2, so amount and contractor alone cannot tell the two apart;
    // the number must.
    f.fv5 = sale(s, "FV/5/2026", 500.0, alfa);
    NewInvoice bought;
    bought.category = InvoiceCategory::PURCHASE;
    bought.date_issue = day(2026, 12, 1);
    NewItem paper;
    paper.net_price = 406.5;
    // Gross is set explicitly: 406.50 plus 23% is 499.995, half a grosz short of the round 500.00.
    paper.gross_value = 500.0;
    f.fz77 = add_invoice(s, bought, {paper}, QStringLiteral("FZ/77/2026"));
    s.exec(QStringLiteral("UPDATE invoices SET contractor_id = ?, bank_account_number = ? WHERE id = ?"),
           {gamma, QStringLiteral("10 1050 0099 7603 1234 5678 9123"), f.fz77});
    // FV/4 was paid twice over: 100.00 goes back to the buyer.
    Payment twice;
    twice.invoice_id = f.fv4;
    twice.payment_date = day(2026, 12, 5);
    twice.amount = 223.0;
    add_payment(s, twice);
    return f;
}

QString bank_file(const char *name) { return QStringLiteral(TARVALO_TEST_DATA "/bank/") + QString::fromLatin1(name); }

// The loaded thread is dereferenced unchecked, so id must belong to a stored invoice.
double thread_remaining(Session &s, qint64 id) { return load_settlement_thread(s, id)->status().remaining; }

}  // namespace tarvalo::test
