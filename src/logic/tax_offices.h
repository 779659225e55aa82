#pragma once
// The tax offices (urzędy skarbowe) by their four-digit code, as the Ministry of
// Finance publishes them for the JPK files (compiled in from
// resources/tax_offices.tsv). A JPK file with a code outside this list is
// refused by the tax administration.
#include <QString>
#include <span>

namespace tarvalo {

struct TaxOffice {
    const char *code;           // "0202"
    const char *official_name;  // "URZĄD SKARBOWY W BOLESŁAWCU", as in the official list
    const char *name;           // "Urząd Skarbowy w Bolesławcu", for display

    QString code_text() const { return QString::fromLatin1(code); }
    QString display_name() const { return QString::fromUtf8(name); }
    // "0202 - Urząd Skarbowy w Bolesławcu": the label of the office choice.
    QString label() const;
};

// Every office, ordered by code.
extern const std::span<const TaxOffice> TAX_OFFICES;

// The office of `code`, or nullptr when the code is not on the list.
const TaxOffice *find_tax_office(const QString &code);
// The display name of `code`, or an empty text when the code is not on the list.
QString tax_office_name(const QString &code);

}  // namespace tarvalo
