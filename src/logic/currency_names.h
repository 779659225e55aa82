#pragma once
// Polish names of the currencies of the NBP table A, in the three forms a number
// asks for (1 dolar, 2 dolary, 5 dolarów) and the gender the number words follow
// (jedna korona, dwie korony; jedno euro).
#include <QString>
#include <optional>

namespace tarvalo {

enum class NounGender { Masculine, Feminine, Neuter };

struct CurrencyName {
    QString one;   // 1
    QString few;   // 2-4, 22-24, ... (not 12-14)
    QString many;  // 0, 5-21, 25-31, ...
    NounGender gender = NounGender::Masculine;
};

// The name of the currency of that ISO code (any case); nullopt for a currency
// the NBP table A does not list.
std::optional<CurrencyName> currency_name(const QString &code);

// The form a whole count asks for.
const QString &currency_form(const CurrencyName &name, unsigned long long count);

}  // namespace tarvalo
