#pragma once
// The documents of the demo data in the order of their days: sales and
// purchases, their corrections (and corrections of those), each built as the
// editor builds it and stored through saving's record builder, with the
// payments and refunds booked as the settlements screen books them.
#include "database/models.h"
#include "database/session.h"
#include "demo/demo_data.h"
#include "demo/demo_random.h"

#include <QHash>
#include <vector>

namespace tarvalo::demo {

// What the invoices are made from (already stored).
struct DemoWorld {
    CompanyKind kind = CompanyKind::VatPayer;
    CompanyConfig company;
    std::vector<Contractor> firms;      // Polish firms buying from the company
    std::vector<Contractor> persons;    // private persons buying from it
    std::vector<Contractor> eu_firms;   // EU firms buying from it
    std::vector<Contractor> suppliers;  // Polish firms selling to it
    std::vector<Contractor> eu_suppliers;
    QDate first_day;
    QDate last_day;
};

// Writes `count` documents (corrections included) between the world's first
// and last day, in the session's transaction.
void write_demo_invoices(Session &s, const DemoWorld &world, DemoRandom &random, int count, DemoSummary &summary);

// The NBP table A rate of the euro published for `day` (a fixed curve of the
// day, so a day always has the same rate) and the table's number.
struct DemoRate {
    QDate table_day;   // the last working day before the sale
    double rate = 0.0;
    QString table;     // "123/A/NBP/2026"
};
DemoRate demo_eur_rate(const QDate &sale_day);

}  // namespace tarvalo::demo
