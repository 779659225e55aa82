#pragma once
// The one place where amounts become text or whole numbers. Amounts are kept as
// unrounded doubles; rounding happens only here, as Polish law rounds (VAT act
// art. 106e ust. 11, tax ordinance art. 63 § 1): the value is first taken to its
// nearest decimal a few places beyond those shown, so binary noise does not count
// (13.5 × 0.23 is 3.10499999999999998 and counts as 3.105), and half a unit or
// more is then rounded away from zero (3.105 -> 3.11, -3.105 -> -3.11, 2.5 -> 3).
#include <QString>

#include <string_view>

namespace tarvalo {

// Rounds to `decimals` places: grosze for amounts (2), whole złoty for tax (0).
double round_money(double value, int decimals = 2);

// Whole złoty, the tax and declaration rounding ("1234.50" -> 1235, "1234.49" -> 1234).
long long round_to_whole(double value);

// "1234.50": fixed decimals, a point, no grouping. Negative zero prints as "0.00".
QString format_money(double value, int decimals = 2);

// format_money's text as Latin-1 bytes, for writers of many amounts: no QString,
// no allocation.
struct MoneyText {
    char data[512];
    int size = 0;
    std::string_view view() const { return {data, static_cast<std::size_t>(size)}; }
};
MoneyText money_text(double value, int decimals = 2);

// "1 234,50": Polish display form with a blank between thousands and a decimal comma.
QString format_money_pl(double value, int decimals = 2);

// "4 401,00 zł" for złoty, "1 234,50 EUR" for another currency (its code): the Polish
// display form of an amount with its currency, as lists, forms and the printed page show it.
QString format_amount_pl(double value, const QString &currency = QStringLiteral("PLN"));

// "200,000.00": a comma between thousands and a decimal point (the VAT limit messages).
QString format_money_grouped(double value, int decimals = 2);

// Reads a number typed by a user: comma or point as the separator, blanks ignored,
// empty text reads as 0. `ok` tells whether the text was a number.
double parse_amount(const QString &text, bool *ok = nullptr);

}  // namespace tarvalo
