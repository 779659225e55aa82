#pragma once
// The snapshots the invoice editor freezes into an invoice: the company's and
// the contractor's eleven keys, texts cleaned, a missing cleaned text as "".
#include "database/models.h"

namespace tarvalo {

JsonObject editor_company_snapshot(const CompanyConfig &c);
JsonObject editor_contractor_snapshot(const Contractor &c);

}  // namespace tarvalo
