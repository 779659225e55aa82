#pragma once
// The NBP table A service as the tests know it: EUR tables on the working days
// of early January 2026 (the 6th, a Tuesday, is a holiday), nothing for other
// currencies, 404 for a range without any table.
#include "support/scripted_http_server.h"

namespace tarvalo::test {

// GET /api/exchangerates/rates/A/{code}/{from}/{to}/
ScriptedReply nbp_stand_in(const ScriptedRequest &req);

}  // namespace tarvalo::test
