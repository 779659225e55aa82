/*
 * Enters a tax due as an unpaid purchase document with the tax office as its contractor. The
 * number made of type, month and year guards against a second entry, so it is looked up before
 * anything is written. The payee is then found or created, and committed before the document
 * itself.
 */
#include "logic/tax_settlement.h"

#include "database/models.h"
#include "database/values.h"
#include "logic/tax_offices.h"

#include <QRandomGenerator>

namespace tarvalo {

QString tax_office_payee(const QString &tax_office_code) {
    const QString name = tax_office_name(tax_office_code.trimmed());
    return name.isEmpty() ? QStringLiteral("Urząd Skarbowy") : name;
}

namespace {
qint64 payee_id(Session &s, const QString &name) {
    if (auto c = s.first<Contractor>(QStringLiteral("name = ?"), {name})) return c->id;
    Contractor office;
    office.name = name;
    office.nip = QStringLiteral("0000000000");
    // The NIP only has to be free; an office needs no real one here.
    while (s.first<Contractor>(QStringLiteral("nip = ?"), {office.nip})) {
        // The upper bound is exclusive, so each draw has exactly ten digits; drawing goes on until
        // no contractor holds the number.
        office.nip = QString::number(QRandomGenerator::global()->bounded(1000000000LL, 10000000000LL));
    }
    s.insert(office);
    s.commit();
    return office.id;
}
}  // namespace

TaxSettlementResult upsert_tax_settlement(Session &s, int year, int month, long long amount, const QString &type_code) {
    TaxSettlementResult r;
    r.number = QStringLiteral("Podatek %1 %2/%3").arg(type_code).arg(month, 2, 10, QLatin1Char('0')).arg(year);
    if (s.first<Invoice>(QStringLiteral("category = 'PURCHASE' AND number = ?"), {r.number})) return r;

    const auto company = s.first<CompanyConfig>();
    const qint64 office = payee_id(s, tax_office_payee(company ? company->tax_office_code : QString()));
    Invoice inv;
    inv.category = InvoiceCategory::PURCHASE;
    inv.type = InvoiceType::PODATEK;
    inv.contractor_id = office;
    inv.number = r.number;
    inv.date_issue = inv.date_sale = now_local();
    // Every month has a 20th, so addMonths never has to shorten the day; month 12 of 2025 gives 20
    // January 2026.
    inv.payment_deadline = QDateTime(QDate(year, month, 20).addMonths(1), QTime(0, 0));
    inv.total_net = inv.total_gross = double(amount);
    inv.is_paid = false;
    inv.currency = QStringLiteral("PLN");
    inv.notes = QStringLiteral("Automatyczny wpis z modułu Deklaracje (%1)").arg(type_code);
    s.insert(inv);
    s.commit();
    r.created = true;
    return r;
}

}  // namespace tarvalo
