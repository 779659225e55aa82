/*
 * Normalises typed tax numbers, adds EU country prefixes and checks the Polish NIP. Cleaning
 * strips a country prefix that eu_vat_number then puts back in its VIES form, so input with or
 * without the prefix gives the same result. polish_nip_problem cleans nothing itself and expects a
 * number that has been through clean_tax_number.
 */
#include "logic/tax_number.h"

#include "logic/eu_countries.h"

#include <array>

namespace tarvalo {

bool is_polish_country(const QString &country_code) {
    const QString code = country_code.trimmed().toUpper();
    return code.isEmpty() || code == QLatin1String("PL");
}

QString clean_tax_number(const QString &typed, const QString &country_code) {
    QString out;
    for (const QChar c : typed) {
        if (c.isSpace() || c == QLatin1Char('-') || c == QLatin1Char('.')) continue;
        out += c.toUpper();
    }
    const QString country = is_polish_country(country_code) ? QStringLiteral("PL") : country_code.trimmed().toUpper();
    // A Greek number carries "EL" in VIES though the country code is "GR".
    for (const QString &prefix : {country, country == QLatin1String("GR") ? QStringLiteral("EL") : QString()}) {
        // The prefix goes only when something follows it, so a bare "PL" stays "PL". At most one
        // is removed: "GREL094259216" loses "GR" and keeps "EL".
        if (!prefix.isEmpty() && out.startsWith(prefix) && out.size() > prefix.size()) return out.mid(prefix.size());
    }
    return out;
}

QString eu_vat_number(const QString &tax_number, const QString &country_code) {
    const QString country = country_code.trimmed().toUpper();
    if (is_polish_country(country) || eu_country_name(country).isEmpty()) return {};
    const QString number = clean_tax_number(tax_number, country);
    if (number.isEmpty()) return {};
    // VIES prefixes Greek numbers with EL and Northern Irish ones with XI.
    const QString prefix = country == QLatin1String("GR") ? QStringLiteral("EL") : country;
    // Cleaning can leave the prefix in place, as in the "GREL" case, and it must not be doubled.
    return number.startsWith(prefix) ? number : prefix + number;
}

QString polish_nip_problem(const QString &nip) {
    bool digits_only = !nip.isEmpty();
    for (const QChar c : nip) digits_only = digits_only && c >= QLatin1Char('0') && c <= QLatin1Char('9');
    if (!digits_only || nip.size() != 10)
        return QStringLiteral("NIP „%1” jest nieprawidłowy: polski NIP ma dokładnie 10 cyfr.").arg(nip);
    static constexpr std::array<int, 9> kWeights = {6, 5, 7, 2, 3, 4, 5, 6, 7};
    int sum = 0;
    for (int i = 0; i < 9; ++i) sum += kWeights[static_cast<size_t>(i)] * nip[i].digitValue();
    // For 5260250274 the weighted sum is 169, and 169 % 11 = 4 matches the last digit. A remainder
    // of 10 equals no digit, so such a number is always refused.
    if (sum % 11 != nip[9].digitValue())
        return QStringLiteral("NIP „%1” jest nieprawidłowy: cyfra kontrolna się nie zgadza. Sprawdź, czy nie ma literówki.")
            .arg(nip);
    return {};
}

}  // namespace tarvalo
