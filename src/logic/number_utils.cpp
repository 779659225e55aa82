/*
 * Spells amounts in Polish words, ending in a currency and the hundredths as a fraction. A whole
 * number is cut into groups of three digits, largest first, and each group's words are joined with
 * its scale word in the form the count asks for. The text overload parses its input and hands a
 * double to the PLN overload, which passes it on to the one taking a currency, where the sentence
 * is built. Unreadable or out-of-range input does not throw: it is echoed with a currency code
 * after a message on standard error.
 */
#include "logic/number_utils.h"

#include "logic/currency_names.h"
#include "logic/money.h"

#include <QStringList>
#include <cmath>
#include <cstdio>

namespace tarvalo {

namespace {
// Indexed by the digit itself; the empty entry for 0 only keeps the positions aligned, since
// count_words skips zero digits.
const char *const kUnits[] = {"", "jeden", "dwa", "trzy", "cztery", "pięć", "sześć", "siedem", "osiem", "dziewięć"};
const char *const kTeens[] = {"dziesięć", "jedenaście", "dwanaście", "trzynaście", "czternaście",
                              "piętnaście", "szesnaście", "siedemnaście", "osiemnaście", "dziewiętnaście"};
const char *const kTens[] = {"", "dziesięć", "dwadzieścia", "trzydzieści", "czterdzieści",
                             "pięćdziesiąt", "sześćdziesiąt", "siedemdziesiąt", "osiemdziesiąt", "dziewięćdziesiąt"};
const char *const kHundreds[] = {"", "sto", "dwieście", "trzysta", "czterysta",
                                 "pięćset", "sześćset", "siedemset", "osiemset", "dziewięćset"};

struct Group {
    unsigned long long value;
    const char *one;
    const char *few;
    const char *many;
};
// Must stay in descending order, as the words are appended in loop order. The null names mark the
// last group, which has no scale word.
const Group kGroups[] = {
    {1000000000000000000ULL, "trylion", "tryliony", "trylionów"},
    {1000000000000000ULL, "biliard", "biliardy", "biliardów"},
    {1000000000000ULL, "bilion", "biliony", "bilionów"},
    {1000000000ULL, "miliard", "miliardy", "miliardów"},
    {1000000ULL, "milion", "miliony", "milionów"},
    {1000ULL, "tysiąc", "tysiące", "tysięcy"},
    {1ULL, nullptr, nullptr, nullptr},
};

// Expects 0 to 999. A tens digit of 1 takes the units digit with it: 215 gives "dwieście
// piętnaście"; 0 gives an empty text.
QString count_words(int count) {
    QStringList words;
    const int hundreds = count / 100;
    const int tens = (count / 10) % 10;
    const int units = count % 10;
    if (hundreds) words << QString::fromUtf8(kHundreds[hundreds]);
    if (tens == 1) {
        words << QString::fromUtf8(kTeens[units]);
    } else {
        if (tens) words << QString::fromUtf8(kTens[tens]);
        if (units) words << QString::fromUtf8(kUnits[units]);
    }
    return words.join(QLatin1Char(' '));
}

// The singular is for exactly 1, so 21 takes `many`. Counts ending in 2 to 4 take `few` except the
// teens: 22 is "tysiące", 12 is "tysięcy".
const char *group_form(const Group &g, int count) {
    if (count == 1) return g.one;
    const int last = count % 10;
    const int last_two = count % 100;
    if (last >= 2 && last <= 4 && (last_two < 10 || last_two >= 20)) return g.few;
    return g.many;
}

// The words of a whole count of a currency, in the gender of its name: "jedna"
// korona and "dwie" korony (also "dwadzieścia dwie"), "jedno" euro.
QString count_in_gender(unsigned long long count, NounGender gender) {
    QString words = number_to_words_pl(count);
    if (count == 1 && gender != NounGender::Masculine)
        return gender == NounGender::Feminine ? QStringLiteral("jedna") : QStringLiteral("jedno");
    // 12 ends in the digit 2 but is written "dwanaście", so the teens are left out.
    const bool ends_in_two = count % 10 == 2 && (count / 10) % 10 != 1;
    if (gender == NounGender::Feminine && ends_in_two && words.endsWith(QLatin1String("dwa")))
        words.replace(words.size() - 3, 3, QStringLiteral("dwie"));
    return words;
}

// Above this the whole part no longer fits the integer the words are made from.
constexpr double kLargestAmount = 9.0e18;
}  // namespace

QString number_to_words_pl(unsigned long long number) {
    if (number == 0) return QStringLiteral("zero");
    QStringList parts;
    for (const Group &g : kGroups) {
        if (g.value > number) continue;
        // The division drops the lower groups and the remainder the higher ones: for 1234567 the
        // thousands give 1234 % 1000 = 234.
        const int count = static_cast<int>((number / g.value) % 1000);
        if (count == 0) continue;
        if (!g.one) {
            // A lone thousand is written without its count, "tysiąc", while a million keeps it,
            // "jeden milion".
            parts << count_words(count);
        } else if (count == 1 && g.value == 1000ULL) {
            parts << QString::fromUtf8(g.one);
        } else {
            parts << count_words(count) + QLatin1Char(' ') + QString::fromUtf8(group_form(g, count));
        }
    }
    return parts.join(QLatin1Char(' ')).trimmed();
}

bool amount_in_words_range(double amount) {
    return std::isfinite(amount) && std::fabs(amount) < kLargestAmount;
}

QString amount_to_words(double amount) { return amount_to_words(amount, QStringLiteral("PLN")); }

QString amount_to_words(double amount, const QString &currency) {
    const QString code = currency.trimmed().isEmpty() ? QStringLiteral("PLN") : currency.trimmed().toUpper();
    if (!amount_in_words_range(amount)) {
        // The diagnostic goes to standard error: standard output carries the words.
        std::fprintf(stderr, "Błąd konwersji: kwota poza zakresem (%g)\n", amount);
        return QString::number(amount) + QLatin1Char(' ') + code;
    }
    // Whole units and hundredths from the printed amount, so the words never disagree
    // with it (1.115 is printed 1.12 and written "jeden złoty 12/100"; -0.001 prints 0.00).
    QString printed = format_money(amount);
    // The sign comes off before the split because the whole part is read as unsigned.
    const bool negative = printed.startsWith(QLatin1Char('-'));
    if (negative) printed.remove(0, 1);
    const int point = printed.indexOf(QLatin1Char('.'));
    const unsigned long long whole = printed.left(point).toULongLong();
    const int hundredths = printed.mid(point + 1).toInt();
    const std::optional<CurrencyName> name = currency_name(code);
    const QString count = count_in_gender(whole, name ? name->gender : NounGender::Masculine);
    // The hundredths are padded to two digits, so 5 is written "05/100".
    return QStringLiteral("%1%2 %3 %4/100")
        .arg(negative ? QStringLiteral("minus ") : QString())
        .arg(count, name ? currency_form(*name, whole) : code)
        .arg(hundredths, 2, 10, QLatin1Char('0'));
}

QString amount_to_words(const QString &amount) {
    QString text = amount;
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value)) {
        std::fprintf(stderr, "Błąd konwersji: nie można odczytać liczby z tekstu '%s'\n", text.toUtf8().constData());
        return text + QStringLiteral(" PLN");
    }
    return amount_to_words(value);
}

}  // namespace tarvalo
