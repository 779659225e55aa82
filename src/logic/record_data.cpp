/*
 * Copies values between stored contractor and product records and maps keyed by field name. The
 * apply functions pass each field to a small setter that acts only when its key is present, so a
 * partial record changes just the fields it names. contractor_to_data goes the other way, and the
 * key lists name what a form's result holds.
 */
#include "logic/record_data.h"

#include "logic/text_utils.h"

namespace tarvalo {

namespace {
// Looks the key up with constFind rather than value(), because an absent key must leave the field
// alone, while a present but empty one is still written.
void set_text(const QVariantMap &data, const char *key, QString &field) {
    const auto it = data.constFind(QLatin1String(key));
    if (it != data.constEnd()) field = sanitize_text(it->toString());
}
void set_flag(const QVariantMap &data, const char *key, bool &field) {
    const auto it = data.constFind(QLatin1String(key));
    if (it != data.constEnd()) field = it->toBool();
}
void set_real(const QVariantMap &data, const char *key, double &field) {
    const auto it = data.constFind(QLatin1String(key));
    if (it != data.constEnd()) field = it->toDouble();
}
// Overload for numbers that may be unset. A present key stores a number, so an unset field stays
// unset only when its key is absent.
void set_real(const QVariantMap &data, const char *key, OptReal &field) {
    const auto it = data.constFind(QLatin1String(key));
    if (it != data.constEnd()) field = it->toDouble();
}
}  // namespace

// Built once on the first call; the returned reference stays valid for the rest of the program. A
// new field needs its key here, in contractor_to_data and in apply_contractor_data.
const QStringList &contractor_data_keys() {
    static const QStringList keys{"nip",   "name",    "address", "city",         "postal_code",  "phone",
                                  "email", "country", "country_code", "is_vat_payer", "is_vat_ue", "is_person",
                                  "mf_status"};
    return keys;
}

QVariantMap contractor_to_data(const Contractor &c) {
    return {{"id", c.id},
            {"nip", c.nip},
            {"name", c.name},
            {"address", c.address},
            {"city", c.city},
            {"postal_code", c.postal_code},
            {"phone", c.phone},
            {"email", c.email},
            {"country", c.country},
            {"country_code", c.country_code},
            {"is_vat_payer", c.is_vat_payer},
            {"is_vat_ue", c.is_vat_ue},
            {"is_person", c.is_person},
            {"mf_status", c.mf_status}};
}

// "id" is not read, so applying a record made by contractor_to_data cannot change which contractor
// it belongs to.
void apply_contractor_data(Contractor &c, const QVariantMap &data) {
    set_text(data, "nip", c.nip);
    set_text(data, "name", c.name);
    set_text(data, "address", c.address);
    set_text(data, "city", c.city);
    set_text(data, "postal_code", c.postal_code);
    set_text(data, "phone", c.phone);
    set_text(data, "email", c.email);
    set_text(data, "country", c.country);
    set_text(data, "country_code", c.country_code);
    // This key is in neither contractor_data_keys nor contractor_to_data, so a record built from
    // those leaves the stored value as it is.
    set_text(data, "regon", c.regon);
    set_flag(data, "is_vat_payer", c.is_vat_payer);
    set_flag(data, "is_vat_ue", c.is_vat_ue);
    set_flag(data, "is_person", c.is_person);
    set_text(data, "mf_status", c.mf_status);
}

const QStringList &product_data_keys() {
    static const QStringList keys{"name",      "sku",      "pkwiu",     "gtu",         "unit",
                                  "purchase_net_price", "vat_rate", "vat_rate_name", "net_price", "gross_price",
                                  "is_gross_mode"};
    return keys;
}

// Prices and rates are stored as given; nothing is recalculated. A record with only "net_price"
// leaves gross_price and vat_rate unchanged, so a caller that changes one amount must also send
// those that depend on it.
void apply_product_data(Product &p, const QVariantMap &data) {
    set_text(data, "name", p.name);
    set_text(data, "sku", p.sku);
    set_text(data, "pkwiu", p.pkwiu);
    set_text(data, "gtu", p.gtu);
    set_text(data, "unit", p.unit);
    set_real(data, "purchase_net_price", p.purchase_net_price);
    set_real(data, "vat_rate", p.vat_rate);
    set_text(data, "vat_rate_name", p.vat_rate_name);
    set_real(data, "net_price", p.net_price);
    set_real(data, "gross_price", p.gross_price);
    set_flag(data, "is_gross_mode", p.is_gross_mode);
}

}  // namespace tarvalo
