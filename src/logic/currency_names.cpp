/*
 * Gives the Polish names of currencies and picks the form that agrees with a number. A caller
 * first looks up the code, which yields three forms and a grammatical gender, then passes that
 * record with a count to currency_form.
 */
#include "logic/currency_names.h"

#include <QHash>

namespace tarvalo {

// An unknown code gives nullopt, so the caller has to decide what to print instead. The record is
// returned by value and does not depend on the table.
std::optional<CurrencyName> currency_name(const QString &code) {
    using G = NounGender;
    // Each entry holds the form for 1, the form for 2 to 4, the form for the other counts, then
    // the gender. Words that do not decline, such as "euro", repeat the same text so that
    // currency_form needs no special case.
    static const QHash<QString, CurrencyName> kNames = {
        {"PLN", {"złoty", "złote", "złotych", G::Masculine}},
        {"EUR", {"euro", "euro", "euro", G::Neuter}},
        {"USD", {"dolar amerykański", "dolary amerykańskie", "dolarów amerykańskich", G::Masculine}},
        {"AUD", {"dolar australijski", "dolary australijskie", "dolarów australijskich", G::Masculine}},
        {"CAD", {"dolar kanadyjski", "dolary kanadyjskie", "dolarów kanadyjskich", G::Masculine}},
        {"NZD", {"dolar nowozelandzki", "dolary nowozelandzkie", "dolarów nowozelandzkich", G::Masculine}},
        {"SGD", {"dolar singapurski", "dolary singapurskie", "dolarów singapurskich", G::Masculine}},
        {"HKD", {"dolar Hongkongu", "dolary Hongkongu", "dolarów Hongkongu", G::Masculine}},
        {"CHF", {"frank szwajcarski", "franki szwajcarskie", "franków szwajcarskich", G::Masculine}},
        {"GBP", {"funt szterling", "funty szterlingi", "funtów szterlingów", G::Masculine}},
        {"HUF", {"forint", "forinty", "forintów", G::Masculine}},
        {"JPY", {"jen", "jeny", "jenów", G::Masculine}},
        {"RON", {"lej rumuński", "leje rumuńskie", "lejów rumuńskich", G::Masculine}},
        {"BGN", {"lew", "lewy", "lewów", G::Masculine}},
        {"ILS", {"nowy izraelski szekel", "nowe izraelskie szekle", "nowych izraelskich szekli", G::Masculine}},
        {"ZAR", {"rand", "randy", "randów", G::Masculine}},
        {"BRL", {"real", "reale", "reali", G::Masculine}},
        {"MYR", {"ringgit", "ringgity", "ringgitów", G::Masculine}},
        {"KRW", {"won południowokoreański", "wony południowokoreańskie", "wonów południowokoreańskich", G::Masculine}},
        {"CNY", {"yuan renminbi", "yuany renminbi", "yuanów renminbi", G::Masculine}},
        {"THB", {"bat", "baty", "batów", G::Masculine}},
        {"CZK", {"korona czeska", "korony czeskie", "koron czeskich", G::Feminine}},
        {"DKK", {"korona duńska", "korony duńskie", "koron duńskich", G::Feminine}},
        {"ISK", {"korona islandzka", "korony islandzkie", "koron islandzkich", G::Feminine}},
        {"NOK", {"korona norweska", "korony norweskie", "koron norweskich", G::Feminine}},
        {"SEK", {"korona szwedzka", "korony szwedzkie", "koron szwedzkich", G::Feminine}},
        {"UAH", {"hrywna", "hrywny", "hrywien", G::Feminine}},
        {"TRY", {"lira turecka", "liry tureckie", "lir tureckich", G::Feminine}},
        {"IDR", {"rupia indonezyjska", "rupie indonezyjskie", "rupii indonezyjskich", G::Feminine}},
        {"INR", {"rupia indyjska", "rupie indyjskie", "rupii indyjskich", G::Feminine}},
        {"CLP", {"peso chilijskie", "peso chilijskie", "peso chilijskich", G::Neuter}},
        {"MXN", {"peso meksykańskie", "peso meksykańskie", "peso meksykańskich", G::Neuter}},
        {"PHP", {"peso filipińskie", "peso filipińskie", "peso filipińskich", G::Neuter}},
    };
    // Keys are upper-case without blanks, so " eur " finds EUR.
    const auto it = kNames.constFind(code.trimmed().toUpper());
    if (it == kNames.constEnd()) return std::nullopt;
    return *it;
}

// The result refers to a string inside `name`, so `name` must outlive its use.
const QString &currency_form(const CurrencyName &name, unsigned long long count) {
    // Just the number 1 itself takes this form: 21 and 101 also end in 1 but fall through to
    // `many`, as in "21 złotych".
    if (count == 1) return name.one;
    const unsigned long long last_two = count % 100;
    const unsigned long long last = count % 10;
    // The last digit decides, except in the teens: 22 and 104 take `few` ("22 złote"), while 12
    // and 112 end in 12 and take `many` ("12 złotych"). Zero and the endings 5 to 9 go to `many`
    // as well.
    if (last >= 2 && last <= 4 && (last_two < 12 || last_two > 14)) return name.few;
    return name.many;
}

}  // namespace tarvalo
