/*
 * Matches contractors by a tax number compared without formatting or country prefix, checks
 * whether a stored number is already used, and inserts new records with a cleaned one.
 */
#include "invoicing/contractor_match.h"

#include "logic/text_utils.h"

namespace tarvalo {

QString normalized_nip(const QString &nip) {
    QString s = clean_nip(nip).toUpper();
    // The prefix is tested after cleaning and upper-casing, so "pl 123-45" ends as "12345".
    if (s.startsWith(QLatin1String("PL"))) s = s.mid(2);
    return s;
}

std::optional<Contractor> find_contractor_by_nip(Session &session, const QString &nip) {
    const QString wanted = normalized_nip(nip);
    if (wanted.isEmpty()) return std::nullopt;
    // Stored numbers may carry blanks, hyphens or the prefix: narrow in SQL by
    // the digits, compare cleaned here.
    for (Contractor &c : session.select<Contractor>(
             QStringLiteral("nip IS NOT NULL AND REPLACE(REPLACE(UPPER(nip), '-', ''), ' ', '') IN (?, ?)"),
             {wanted, QStringLiteral("PL") + wanted})) {
        // The query only narrows the candidates; this comparison decides, and the first match is
        // moved out.
        if (normalized_nip(c.nip) == wanted) return std::move(c);
    }
    return std::nullopt;
}

bool contractor_nip_taken(Session &session, const QString &stored_nip, qint64 own_id) {
    return session
               .scalar(QStringLiteral("SELECT COUNT(*) FROM contractors WHERE nip = ? AND id <> ?"),
                       {stored_nip, own_id})
               .toLongLong() > 0;
}

void insert_new_contractor(Session &session, Contractor &contractor) {
    const QString nip = clean_nip(contractor.nip);
    // QString() is null, unlike "", and so stands for NULL in the column.
    contractor.nip = nip.isEmpty() ? QString() : nip;
    session.insert(contractor);
}

}  // namespace tarvalo
