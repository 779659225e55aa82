#pragma once
// The people and firms of the demo data: Polish firms with valid NIP and REGON
// check digits, private persons, firms of other EU states, and the company's
// own data for each kind of taxpayer.
#include "database/models.h"
#include "demo/demo_random.h"

#include <QString>
#include <vector>

namespace tarvalo::demo {

enum class CompanyKind { VatPayer, LumpSum, Exempt };

// Ten digits with a valid check digit (the first three those of a tax office).
QString polish_nip(DemoRandom &r);
// Nine digits with a valid check digit.
QString polish_regon(DemoRandom &r);
// A Polish bank account number (26 digits) with valid IBAN check digits.
QString polish_account(DemoRandom &r);

struct PolishPlace {
    QString city;
    QString postal_code;
    QString street_address;  // "ul. Długa 12/4"
};
PolishPlace polish_place(DemoRandom &r);

// A Polish firm (VAT payer unless `small`), a private person, or a firm of an EU state.
Contractor polish_firm(DemoRandom &r);
Contractor polish_person(DemoRandom &r);
Contractor eu_firm(DemoRandom &r);

// The company the file belongs to (the first company_config row).
CompanyConfig demo_company(CompanyKind kind, DemoRandom &r, const QDate &activity_start);

}  // namespace tarvalo::demo
