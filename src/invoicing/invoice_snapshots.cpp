/*
 * Builds the JSON copies of company and contractor data that an invoice keeps. Each builder sets
 * its keys one by one on a fresh object and reads nothing but its argument, so later edits to the
 * source record don't reach a snapshot already made.
 */
#include "invoicing/invoice_snapshots.h"

#include "logic/text_utils.h"

namespace tarvalo {

namespace {
// Gives a JSON string even when nothing is left after cleaning, so these keys don't turn into
// null.
QJsonValue cleaned(const QString &s) { return sanitize_text(s); }
// Keeps the difference between a null string, stored as JSON null, and an empty one, stored as "".
// The text itself goes in uncleaned.
QJsonValue raw(const QString &s) { return s.isNull() ? QJsonValue(QJsonValue::Null) : QJsonValue(s); }
}  // namespace

JsonObject editor_company_snapshot(const CompanyConfig &c) {
    JsonObject o;
    o.set(QStringLiteral("nip"), cleaned(c.nip));
    o.set(QStringLiteral("company_name"), cleaned(c.company_name));
    o.set(QStringLiteral("address"), cleaned(c.address));
    o.set(QStringLiteral("city"), cleaned(c.city));
    o.set(QStringLiteral("postal_code"), cleaned(c.postal_code));
    o.set(QStringLiteral("country_code"), cleaned(c.country_code));
    o.set(QStringLiteral("bank_account"), cleaned(c.bank_account));
    o.set(QStringLiteral("bank_name"), cleaned(c.bank_name));
    o.set(QStringLiteral("krs"), raw(c.krs));
    o.set(QStringLiteral("bdo"), raw(c.bdo));
    o.set(QStringLiteral("court_info"), raw(c.court_info));
    return o;
}

JsonObject editor_contractor_snapshot(const Contractor &c) {
    JsonObject o;
    o.set(QStringLiteral("nip"), cleaned(c.nip));
    o.set(QStringLiteral("regon"), raw(c.regon));
    o.set(QStringLiteral("name"), cleaned(c.name));
    o.set(QStringLiteral("address"), cleaned(c.address));
    o.set(QStringLiteral("city"), cleaned(c.city));
    o.set(QStringLiteral("postal_code"), cleaned(c.postal_code));
    o.set(QStringLiteral("country"), raw(c.country));
    o.set(QStringLiteral("country_code"), cleaned(c.country_code));
    o.set(QStringLiteral("is_vat_payer"), c.is_vat_payer);
    o.set(QStringLiteral("is_vat_ue"), c.is_vat_ue);
    o.set(QStringLiteral("is_person"), c.is_person);
    return o;
}

}  // namespace tarvalo
