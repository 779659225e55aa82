#pragma once
// The seller and buyer snapshot documents. A snapshot made from the company
// names the party under "company_name", one made from a contractor under "name".
#include "database/models.h"

namespace tarvalo {

// The eight keys every writer fills: nip, company_name, address, city,
// postal_code, country_code, bank_account, bank_name.
JsonObject company_snapshot_basic(const CompanyConfig &c);
// The seven keys every writer fills: nip, name, address, city, postal_code,
// country_code, is_person.
JsonObject contractor_snapshot_basic(const Contractor &c);

// Reads a text value of a snapshot; a missing key or null gives a null QString.
QString snapshot_text(const OptJson &snapshot, const QString &key);
// Reads a flag; missing or null gives nullopt.
std::optional<bool> snapshot_flag(const OptJson &snapshot, const QString &key);

}  // namespace tarvalo
