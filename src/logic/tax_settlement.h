#pragma once
// A tax to pay as a payable in the settlements: a purchase document of type
// PODATEK from the tax office, due on the 20th of the following month.
#include "database/session.h"

#include <QString>

namespace tarvalo {

struct TaxSettlementResult {
    QString number;        // "Podatek PPE 03/2026"
    bool created = false;  // false: an entry of that number already existed
};

// The payee's name: the company's tax office from the official list, else "Urząd Skarbowy".
QString tax_office_payee(const QString &tax_office_code);

// Adds the entry unless one of its number exists; creates the office as a
// contractor when needed. Commits its writes in `s`.
TaxSettlementResult upsert_tax_settlement(Session &s, int year, int month, long long amount, const QString &type_code);

}  // namespace tarvalo
