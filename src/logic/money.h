#pragma once
// The one place where amounts become text or whole numbers. Amounts are kept as
// unrounded doubles; rounding happens only here, to the nearest value with ties
// to even decided on the exact binary value (2.675 is 2.67499999... and gives
// 2.67; 0.125 is exact and gives 0.12).
#include <QString>

namespace tarvalo {

// Rounds to `decimals` places, ties to even on the exact binary value.
double round_half_even(double value, int decimals = 2);

// Whole złoty, ties to even ("2.5" -> 2, "3.5" -> 4).
long long round_to_whole(double value);

// "1234.50": fixed decimals, a point, no grouping. Negative zero prints as "0.00".
QString format_money(double value, int decimals = 2);

// "1 234,50": Polish display form with a blank between thousands and a decimal comma.
QString format_money_pl(double value, int decimals = 2);

// "200,000.00": a comma between thousands and a decimal point (the VAT limit messages).
QString format_money_grouped(double value, int decimals = 2);

// Reads a number typed by a user: comma or point as the separator, blanks ignored,
// empty text reads as 0. `ok` tells whether the text was a number.
double parse_amount(const QString &text, bool *ok = nullptr);

}  // namespace tarvalo
