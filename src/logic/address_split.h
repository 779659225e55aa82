#pragma once
// Turning register addresses into the contractor's address, postal code and
// city. The white list gives one line ("street and number, postal code city");
// VIES gives lines separated by line feeds, the last one "postal code city" for
// Poland. An empty postal_code means "leave the postal code field as it is".
#include <QString>
#include <optional>

namespace tarvalo {

struct AddressParts {
    QString address;
    QString postal_code;
    QString city;
};

// "00-916 WARSZAWA" -> ("00-916", "WARSZAWA"): two digits, "-", three digits,
// white space, then the city; nullopt for anything else.
std::optional<std::pair<QString, QString>> match_postal_code_city(const QString &text);

// Contractor form, white-list address: split at the last comma when the part
// after it is a postal code and a city, otherwise the whole text is the address.
AddressParts split_mf_address_for_form(const QString &address);

// Online search, white-list address: the part before the last comma is the
// address; the part after gives postal code and city, or is taken whole as the
// city; without a comma the whole text is the address.
AddressParts split_mf_address_for_search(const QString &address);

// Contractor form, VIES address: for "PL" with two or more lines whose last line
// is a postal code and a city, the other lines joined by ", " are the address;
// otherwise the address with every line feed replaced by ", ".
AddressParts split_vies_address_for_form(const QString &address, const QString &country_code);

// Online search, VIES address: trimmed non-empty lines; with two or more, all
// but the last joined by ", " are the address and the last is the city.
AddressParts split_vies_address_for_search(const QString &address);

}  // namespace tarvalo
