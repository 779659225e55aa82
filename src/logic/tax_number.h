#pragma once
// Tax numbers as typed by people ("PL 526-025-02-74") made ready for a register
// look-up or for saving, and the Polish NIP check.
#include <QString>

namespace tarvalo {

// Blanks, hyphens and dots removed, letters in capitals, and the leading country
// prefix dropped when it is the contractor's own (an empty code means Poland).
QString clean_tax_number(const QString &typed, const QString &country_code);

// Why a cleaned Polish NIP is refused, in Polish; empty when it is a valid NIP
// (ten digits with the right check digit).
QString polish_nip_problem(const QString &nip);

// True when the country code means a Polish contractor (empty or "PL").
bool is_polish_country(const QString &country_code);

// The EU VAT number with its country prefix ("DE123456789", "EL094259216" for
// Greece) of a contractor of another member state; empty for a Polish or non-EU
// contractor or one without a number.
QString eu_vat_number(const QString &tax_number, const QString &country_code);

}  // namespace tarvalo
