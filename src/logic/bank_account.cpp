/*
 * Reads, checks and formats bank account numbers. Reading first compacts the text to upper-case
 * letters and digits, then takes all-digit text as a Polish number and anything else as an IBAN,
 * checking form, country, length and check digits in that order, so the message names the first
 * thing wrong. Both routes share one modulo 97 test, for which a Polish number gets its "PL" back.
 * Formatting for a field being typed is separate: it groups what is there without judging it,
 * while the tax micro-account is computed from a NIP with the same arithmetic.
 */
#include "logic/bank_account.h"

#include "logic/tax_number.h"

#include <QHash>

namespace tarvalo {

namespace {
constexpr int kNrbDigits = 26;
// Caps what format_bank_account shows. Validation uses the exact length per country instead, the
// longest in the table being 33.
constexpr int kLongestIban = 34;

// ASCII alone, unlike QChar::isDigit, which accepts digits of other scripts: the checksum
// subtracts '0' or 'A' from the code and would get wrong values from those.
bool ascii_digit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }
bool ascii_letter(QChar c) { return c >= QLatin1Char('A') && c <= QLatin1Char('Z'); }

// IBAN lengths by country (the IBAN registry of ISO 13616).
const QHash<QString, int> &iban_lengths() {
    // Built on first use and then shared. Keys are upper-case, which fits the output of compact; a
    // country not listed is refused by read_bank_account.
    static const QHash<QString, int> lengths = {
        {"AD", 24}, {"AE", 23}, {"AL", 28}, {"AT", 20}, {"AZ", 28}, {"BA", 20}, {"BE", 16}, {"BG", 22},
        {"BH", 22}, {"BI", 27}, {"BR", 29}, {"BY", 28}, {"CH", 21}, {"CR", 22}, {"CY", 28}, {"CZ", 24},
        {"DE", 22}, {"DJ", 27}, {"DK", 18}, {"DO", 28}, {"EE", 20}, {"EG", 29}, {"ES", 24}, {"FI", 18},
        {"FK", 18}, {"FO", 18}, {"FR", 27}, {"GB", 22}, {"GE", 22}, {"GI", 23}, {"GL", 18}, {"GR", 27},
        {"GT", 28}, {"HR", 21}, {"HU", 28}, {"IE", 22}, {"IL", 23}, {"IQ", 23}, {"IS", 26}, {"IT", 27},
        {"JO", 30}, {"KW", 30}, {"KZ", 20}, {"LB", 28}, {"LC", 32}, {"LI", 21}, {"LT", 20}, {"LU", 20},
        {"LV", 21}, {"LY", 25}, {"MC", 27}, {"MD", 24}, {"ME", 22}, {"MK", 19}, {"MN", 20}, {"MR", 27},
        {"MT", 31}, {"MU", 30}, {"NI", 28}, {"NL", 18}, {"NO", 15}, {"OM", 23}, {"PK", 24}, {"PL", 28},
        {"PS", 29}, {"PT", 25}, {"QA", 29}, {"RO", 24}, {"RS", 22}, {"RU", 33}, {"SA", 24}, {"SC", 31},
        {"SD", 18}, {"SE", 24}, {"SI", 19}, {"SK", 24}, {"SM", 27}, {"SO", 23}, {"ST", 25}, {"SV", 28},
        {"TL", 23}, {"TN", 24}, {"TR", 26}, {"UA", 29}, {"VA", 22}, {"VG", 24}, {"XK", 20}, {"YE", 30},
    };
    return lengths;
}

// ISO 7064 mod 97-10 over an IBAN: its first four characters moved to the end,
// letters as 10..35; a correct number leaves 1.
bool iban_checksum_holds(const QString &iban) {
    // Needs at least four characters, all of them ASCII digits or upper-case letters;
    // read_bank_account makes sure of both before calling.
    const QString moved = iban.mid(4) + iban.left(4);
    int rest = 0;
    for (const QChar c : moved) {
        const int value = ascii_digit(c) ? c.unicode() - '0' : c.unicode() - 'A' + 10;
        // A letter stands for two decimal digits, so it shifts the remainder by 100. With a
        // remainder of 3, "P" (25) gives 325, which leaves 34. Reducing at each step keeps the
        // value below 10 000, so a long IBAN cannot overflow an int.
        rest = (value >= 10 ? rest * 100 : rest * 10) + value;
        rest %= 97;
    }
    return rest == 1;
}

// The first number of the text, separators removed, letters upper-cased; a
// character that belongs in no account number makes `bad` true.
QString compact(const QString &text, bool &bad) {
    // Cuts at the first ";" and then at the first "(", so what follows either cannot make `bad`
    // true.
    QString first = text.section(QLatin1Char(';'), 0, 0);
    const qsizetype bracket = first.indexOf(QLatin1Char('('));
    if (bracket >= 0) first.truncate(bracket);
    QString out;
    bad = false;
    for (const QChar raw : first) {
        const QChar c = raw.toUpper();
        if (ascii_digit(c) || ascii_letter(c)) out += c;
        else if (!(c.isSpace() || c == QLatin1Char('-') || c == QLatin1Char('.'))) bad = true;
    }
    return out;
}

BankAccount invalid(const QString &number, const QString &why) {
    return {AccountKind::Invalid, number, QStringLiteral("Nieprawidłowy numer konta: %1").arg(why)};
}

// The first group takes `first_group` characters and the rest go in fours, the last group possibly
// shorter: 26 digits with a first group of 2 give 2 and six fours, 22 characters with 4 give five
// fours and a 2.
QString in_groups(const QString &s, qsizetype first_group) {
    QString out = s.left(first_group);
    for (qsizetype i = first_group; i < s.size(); i += 4) out += QLatin1Char(' ') + s.mid(i, 4);
    return out;
}
}  // namespace

QString BankAccount::grouped() const {
    if (kind == AccountKind::Polish) return in_groups(number, 2);
    if (kind == AccountKind::Foreign) return in_groups(number, 4);
    return number;
}

// `number` holds the compacted text for a refused account too, so a caller can still show it.
// `problem` stays empty for None, Polish and Foreign.
BankAccount read_bank_account(const QString &text) {
    bool bad = false;
    const QString n = compact(text, bad);
    // Text of separators alone, such as "- -", counts as nothing typed and is not an error.
    if (n.isEmpty() && !bad) return {};
    if (bad) return invalid(n, QStringLiteral("dozwolone są tylko litery, cyfry, spacje i myślniki."));
    const bool all_digits = std::all_of(n.begin(), n.end(), ascii_digit);
    if (all_digits) {
        if (n.size() != kNrbDigits) return {AccountKind::Invalid, n, QStringLiteral("Nieprawidłowy numer konta (wymagane 26 cyfr).")};
        // An NRB is a Polish IBAN without its country code, so its first two digits are the check
        // digits that the test moves to the end.
        if (!iban_checksum_holds(QStringLiteral("PL") + n))
            return invalid(n, QStringLiteral("cyfra kontrolna się nie zgadza (sprawdź przepisane cyfry)."));
        return {AccountKind::Polish, n, {}};
    }
    // The size test comes first because the indexing after it needs four characters.
    if (n.size() < 4 || !ascii_letter(n[0]) || !ascii_letter(n[1]) || !ascii_digit(n[2]) || !ascii_digit(n[3]))
        return invalid(n, QStringLiteral("numer IBAN zaczyna się od kodu kraju i dwóch cyfr kontrolnych (np. DE89 ...)."));
    const QString country = n.left(2);
    const auto length = iban_lengths().constFind(country);
    if (length == iban_lengths().constEnd())
        return invalid(n, QStringLiteral("nieznany kod kraju numeru IBAN: %1.").arg(country));
    if (n.size() != *length)
        return invalid(n, QStringLiteral("numer IBAN kraju %1 ma %2 znaków, wpisano %3.").arg(country).arg(*length).arg(n.size()));
    // The checksum would accept letters too, but the result is promised as 26 digits.
    if (country == QLatin1String("PL") && !std::all_of(n.begin() + 2, n.end(), ascii_digit))
        return invalid(n, QStringLiteral("polski numer rachunku ma po \"PL\" same cyfry."));
    if (!iban_checksum_holds(n))
        return invalid(n, QStringLiteral("cyfry kontrolne się nie zgadzają (sprawdź przepisane znaki)."));
    // Dropping "PL" makes the account come out the same whether it was typed with the prefix or
    // without.
    if (country == QLatin1String("PL")) return {AccountKind::Polish, n.mid(2), {}};
    return {AccountKind::Foreign, n, {}};
}

QString bank_account_problem(const QString &text) { return read_bank_account(text).problem; }

QString tax_micro_account(const QString &nip) {
    const QString n = clean_tax_number(nip, QStringLiteral("PL"));
    if (n.isEmpty() || !polish_nip_problem(n).isEmpty()) return {};
    // 12 fixed digits, the 10 of the NIP and 2 zeros make 24; the two check digits put in front
    // bring the number to 26.
    const QString body = QStringLiteral("101000712222") + n + QStringLiteral("00");
    // The check digits that make "PL" + check + body leave 1 modulo 97.
    int rest = 0;
    // The appended "252100" is P = 25, L = 21 and check digits still at 00, placed at the end as
    // the IBAN test would place them.
    for (const QChar c : body + QStringLiteral("252100")) rest = (rest * 10 + c.digitValue()) % 97;
    // The remainder lies in 0..96, so the check digits lie in 02..98; a remainder of 95 gives 3,
    // padded to "03".
    return QStringLiteral("%1").arg(98 - rest, 2, 10, QLatin1Char('0')) + body;
}

QString format_bank_account(const QString &text) {
    QString n;
    for (const QChar raw : text) {
        const QChar c = raw.toUpper();
        if (ascii_digit(c) || ascii_letter(c)) n += c;
    }
    // A Polish number is shown as Polish forms print it, without the country code.
    if (n.startsWith(QLatin1String("PL")) && (n.size() == 2 || ascii_digit(n[2]))) n.remove(0, 2);
    if (n.isEmpty()) return {};
    // Text starting with a digit is treated as a Polish number: letters further on are dropped, as
    // are digits past the 26th.
    if (ascii_digit(n[0])) {
        QString digits;
        for (const QChar c : n)
            if (ascii_digit(c) && digits.size() < kNrbDigits) digits += c;
        return in_groups(digits, 2);
    }
    return in_groups(n.left(kLongestIban), 4);
}

}  // namespace tarvalo
