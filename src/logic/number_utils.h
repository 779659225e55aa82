#pragma once
// Amounts written in Polish words, as printed on invoices ("słownie").
#include <QString>

namespace tarvalo {

// Words of a whole number ("zero", "tysiąc jeden", "jeden milion ...", up to the
// trylion group of the long scale: bilion 10^12, biliard 10^15, trylion 10^18).
QString number_to_words_pl(unsigned long long number);

// "dwa tysiące trzysta czterdzieści pięć złotych 67/100". The currency word is
// always złoty; the grosze are those of the printed amount (format_money). Never
// fails: an amount that cannot be read, or of 9·10^18 and more, gives the input
// followed by " PLN" and a message on standard error.
QString amount_to_words(double amount);
// The same in the invoice's currency: its Polish name in the form the number asks
// for ("sto euro 14/100", "dwie korony czeskie 00/100", "jeden dolar amerykański
// 50/100"), the ISO code for a currency without one; an empty code is złoty.
QString amount_to_words(double amount, const QString &currency);
// Whether amount_to_words can write the amount (finite and within its range).
bool amount_in_words_range(double amount);
// The text form: a comma may stand for the decimal point.
QString amount_to_words(const QString &amount);

}  // namespace tarvalo
