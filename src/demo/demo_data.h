#pragma once
// Demo data: a whole company's file (company, contractors, products, sales and
// purchase invoices over several years with corrections, payments and manual
// settlement entries), the same for the same seed. Invoices are made as the
// editor makes them (drafts stored through saving's own record builder) and
// written through reused statements in one transaction.
#include "database/session.h"
#include "demo/demo_parties.h"
#include "logic/clock.h"

#include <QDate>
#include <QString>

namespace tarvalo::demo {

struct DemoOptions {
    int invoices = 2000;      // sales and purchase invoices, corrections included
    quint64 seed = 1;
    CompanyKind kind = CompanyKind::VatPayer;
    // The last day of the data; the first is 1 January three years before. A
    // fixed day, so that a seed makes the same file whenever it is run.
    QDate end_date = tarvalo::clock::today();
    QString admin_user = QStringLiteral("admin");
    QString admin_password;   // empty: no user (the login screen's first start creates one)
};

struct DemoSummary {
    int sales = 0;
    int purchases = 0;
    int corrections = 0;       // of both, corrections of corrections included
    int manual_entries = 0;
    int payments = 0;          // payments and refunds booked on settlement threads
    int contractors = 0;
    int products = 0;
    QDate first_day;
    QDate last_day;
};

// Why the file may not receive demo data, in Polish; empty when it may (no
// company data, contractors, products or invoices yet).
QString demo_data_refusal(Session &s);

// Writes the demo data into the session's database (checked empty) and
// commits once. Throws DatabaseError or std::runtime_error; nothing is stored then.
DemoSummary write_demo_data(Session &s, const DemoOptions &options);

}  // namespace tarvalo::demo
