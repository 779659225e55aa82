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

// The same for a member state's own form of postal code, before the city
// ("75002 PARIS", "10115 Berlin", "1012 AB Amsterdam", "1100-148 Lisboa") or,
// where the state writes it so, after it ("Valletta VLT 1010", "Rīga, LV-1050");
// nullopt for a state without codes (IE) or a text without one.
std::optional<std::pair<QString, QString>> match_postal_code_city(const QString &text, const QString &country_code);

// Contractor form, white-list address: split at the last comma when the part
// after it is a postal code and a city, otherwise the whole text is the address.
AddressParts split_mf_address_for_form(const QString &address);

// Online search, white-list address: the part before the last comma is the
// address; the part after gives postal code and city, or is taken whole as the
// city; without a comma the whole text is the address.
AddressParts split_mf_address_for_search(const QString &address);

// Both VIES splits: with two or more lines whose last is the state's postal code
// and city, the other lines joined by ", " are the address; one line is split
// at its last comma the same way.
// Contractor form, VIES address: otherwise the address with every line feed
// replaced by ", ".
AddressParts split_vies_address_for_form(const QString &address, const QString &country_code);

// Online search, VIES address: otherwise trimmed non-empty lines; with two or
// more, all but the last joined by ", " are the address and the last is the city.
AddressParts split_vies_address_for_search(const QString &address, const QString &country_code);

}  // namespace tarvalo
