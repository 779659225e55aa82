#pragma once
// The one place where amounts become text or whole numbers, and the Money type
// every amount is computed in. Rounding happens only here, as Polish law rounds (VAT act
// art. 106e ust. 11, tax ordinance art. 63 § 1): the value is first taken to its
// nearest decimal a few places beyond those shown, so binary noise does not count
// (13.5 × 0.23 is 3.10499999999999998 and counts as 3.105), and half a unit or
// more is then rounded away from zero (3.105 -> 3.11, -3.105 -> -3.11, 2.5 -> 3).
#include <QString>

#include <compare>
#include <optional>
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

// A quantity or unit price as typed: up to `max_places` (6 for a quantity, 8 for
// a price), trailing zeros dropped down to `min_places` ("1.125", "6.189",
// "29.90").
MoneyText exact_text(double value, int max_places, int min_places = 2);
QString format_exact(double value, int max_places, int min_places = 2);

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

// `value` in whole units of 10^-decimals, rounded as round_money rounds
// (0.015 at 2 places is 2, 6.189 at 8 places is 618900000); nullopt for a value
// too large for 64 bits or not finite. The exact decimal a stored quantity,
// price or rate stands for.
std::optional<qint64> scaled_units(double value, int decimals);

// An amount in whole grosze (or cents of the invoice's currency): what every
// line value, sum and total is, computed and stored. Built from a double by the
// law's rounding, half up to the grosz; its double is the one nearest to the
// decimal, so it goes through a REAL column and back unchanged.
class Money {
public:
    constexpr Money() = default;
    static constexpr Money from_grosze(qint64 grosze) { return Money(grosze); }
    static Money from_double(double value);
    static Money from_stored(const std::optional<double> &value) { return from_double(value.value_or(0.0)); }
    // "1 234,56", "1234.56", "-0,5", "" (0); more than two places round half up.
    // nullopt for text that is no number.
    static std::optional<Money> parse(const QString &text);

    constexpr qint64 grosze() const { return grosze_; }
    double to_double() const { return static_cast<double>(grosze_) / 100.0; }
    QString text() const;     // "1234.56", by format_money
    QString text_pl() const;  // "1 234,56", by format_money_pl
    constexpr bool is_zero() const { return grosze_ == 0; }

    constexpr Money operator-() const { return Money(-grosze_); }
    constexpr Money operator+(Money o) const { return Money(grosze_ + o.grosze_); }
    constexpr Money operator-(Money o) const { return Money(grosze_ - o.grosze_); }
    constexpr Money &operator+=(Money o) { grosze_ += o.grosze_; return *this; }
    constexpr Money &operator-=(Money o) { grosze_ -= o.grosze_; return *this; }
    constexpr auto operator<=>(const Money &) const = default;

private:
    constexpr explicit Money(qint64 grosze) : grosze_(grosze) {}
    qint64 grosze_ = 0;
};

}  // namespace tarvalo
