#pragma once
// Amounts written in Polish words, as printed on invoices ("słownie").
#include <QString>

namespace tarvalo {

// Words of a whole number ("zero", "tysiąc jeden", "jeden milion ..."). Counts of
// 10^12 and more keep only the last three digits of the billions.
QString number_to_words_pl(unsigned long long number);

// "dwa tysiące trzysta czterdzieści pięć złotych 67/100". The currency word is
// always złoty. Never fails: an amount that cannot be read gives the input
// followed by " PLN".
QString amount_to_words(double amount);
// The text form: a comma may stand for the decimal point.
QString amount_to_words(const QString &amount);

}  // namespace tarvalo
