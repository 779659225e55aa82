#pragma once
// What the registers know about a new contractor, as a pre-fill record for the
// contractor form: VIES for every country, the MF white list for Polish numbers
// (its name wins over VIES). Keys are the contractor's column names plus
// "mf_status"; only what was found is present.
#include <QString>
#include <QVariantMap>

namespace tarvalo {

class MfWhitelistClient;
class ViesClient;

// Adds to `record` (which already holds "nip" and "country_code") what the
// registers answer; true when VIES found the number valid or the white list
// gave a name. A failure that the clients do not report in their answers
// propagates, leaving in `record` what was gathered before it.
bool prefill_from_registers(QVariantMap &record, const QString &country_code, const QString &number,
                            const ViesClient &vies, const MfWhitelistClient &mf);

}  // namespace tarvalo
