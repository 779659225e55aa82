/*
 * Turns a company or a contractor into a flat JSON record and reads single values back out of such
 * a record. Text fields are written through one helper that keeps null apart from empty. The two
 * readers answer an absent snapshot, or a value of an unsuitable type, with a null result, so
 * callers need no check beforehand.
 */
#include "database/snapshots.h"

namespace tarvalo {

namespace {
// An empty but non-null text stays an empty JSON string; only a null QString becomes JSON null.
QJsonValue text_or_null(const QString &s) {
    return s.isNull() ? QJsonValue(QJsonValue::Null) : QJsonValue(s);
}
}  // namespace

JsonObject company_snapshot_basic(const CompanyConfig &c) {
    JsonObject o;
    o.set(QStringLiteral("nip"), text_or_null(c.nip));
    o.set(QStringLiteral("company_name"), text_or_null(c.company_name));
    o.set(QStringLiteral("address"), text_or_null(c.address));
    o.set(QStringLiteral("city"), text_or_null(c.city));
    o.set(QStringLiteral("postal_code"), text_or_null(c.postal_code));
    o.set(QStringLiteral("country_code"), text_or_null(c.country_code));
    o.set(QStringLiteral("bank_account"), text_or_null(c.bank_account));
    o.set(QStringLiteral("bank_name"), text_or_null(c.bank_name));
    return o;
}

JsonObject contractor_snapshot_basic(const Contractor &c) {
    JsonObject o;
    o.set(QStringLiteral("nip"), text_or_null(c.nip));
    o.set(QStringLiteral("name"), text_or_null(c.name));
    o.set(QStringLiteral("address"), text_or_null(c.address));
    o.set(QStringLiteral("city"), text_or_null(c.city));
    o.set(QStringLiteral("postal_code"), text_or_null(c.postal_code));
    o.set(QStringLiteral("country_code"), text_or_null(c.country_code));
    o.set(QStringLiteral("is_person"), c.is_person);
    return o;
}

QString snapshot_text(const OptJson &snapshot, const QString &key) {
    if (!snapshot) return {};
    const QJsonValue v = snapshot->value(key);
    if (v.isString()) return v.toString();
    // Seventeen significant digits let a double read back unchanged: 1234567890 gives those ten
    // digits, 0.1 gives 0.10000000000000001.
    if (v.isDouble()) return QString::number(v.toDouble(), 'g', 17);
    return {};
}

std::optional<bool> snapshot_flag(const OptJson &snapshot, const QString &key) {
    if (!snapshot) return std::nullopt;
    const QJsonValue v = snapshot->value(key);
    // The number 1 or the text "true" is not taken as a flag and gives nullopt, not false.
    if (v.isBool()) return v.toBool();
    return std::nullopt;
}

}  // namespace tarvalo
