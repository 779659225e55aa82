/*
 * Merges the answers of two registers into one record. VIES is asked first and may write name and
 * address; for "PL" the white list then replaces the name, adds its own fields and fills the
 * address only when the record has none. The order matters, because a later insert replaces the
 * earlier value under the same key.
 */
#include "logic/contractor_prefill.h"

#include "logic/address_split.h"
#include "mf_whitelist/client.h"
#include "vies/client.h"

namespace tarvalo {

bool prefill_from_registers(QVariantMap &record, const QString &country_code, const QString &number,
                            const ViesClient &vies, const MfWhitelistClient &mf) {
    const bool poland = country_code == QLatin1String("PL");
    bool found = false;
    const ViesResult v = vies.check_vat(country_code, number);
    if (v.success && v.valid) {
        found = true;
        if (!v.name.isEmpty()) record.insert(QStringLiteral("name"), v.name);
        if (!v.address.isEmpty()) {
            const AddressParts parts = split_vies_address_for_form(v.address, country_code);
            record.insert(QStringLiteral("address"), parts.address);
            // Code and city are written together or not at all; without a code the keys stay
            // untouched and the address holds the whole text.
            if (!parts.postal_code.isEmpty()) {
                record.insert(QStringLiteral("postal_code"), parts.postal_code);
                record.insert(QStringLiteral("city"), parts.city);
            }
        }
        record.insert(QStringLiteral("is_vat_ue"), true);
        record.insert(QStringLiteral("country_code"), country_code);
    }
    if (poland) {
        const MfWhitelistResult m = mf.check_nip(number);
        if (m.success) {
            // A white-list answer without a name leaves `found` as VIES set it, though the VAT
            // fields below are still written.
            if (!m.name.isEmpty()) {
                record.insert(QStringLiteral("name"), m.name);
                found = true;
            }
            record.insert(QStringLiteral("is_vat_payer"), m.active);
            if (!m.status.isEmpty()) record.insert(QStringLiteral("mf_status"), m.status);
            if (!m.regon.isEmpty()) record.insert(QStringLiteral("regon"), m.regon);
            // Tests the key, not its value, so an address the caller put in the record also keeps
            // the white list's out.
            if (!record.contains(QStringLiteral("address")) && !m.residence_address.isEmpty()) {
                const qsizetype comma = m.residence_address.lastIndexOf(QLatin1Char(','));
                if (comma < 0) {
                    record.insert(QStringLiteral("address"), m.residence_address.trimmed());
                } else {
                    record.insert(QStringLiteral("address"), m.residence_address.left(comma).trimmed());
                    if (const auto pc = match_postal_code_city(m.residence_address.mid(comma + 1).trimmed())) {
                        record.insert(QStringLiteral("postal_code"), pc->first);
                        record.insert(QStringLiteral("city"), pc->second);
                    }
                }
            }
        }
    } else {
        // Set for a foreign number even when VIES did not confirm it; it does not count as found.
        record.insert(QStringLiteral("country"), QStringLiteral("Zagranica"));
    }
    return found;
}

}  // namespace tarvalo
