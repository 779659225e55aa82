/*
 * Checks the company's identifiers and contact data, each function returning a Polish reason or an
 * empty text. The field checks here share one pattern: trim, accept an empty value, then test the
 * form and quote the trimmed value in the message. company_problems runs them over a whole row,
 * adds the account check and one rule that spans several fields, and returns the refusals with
 * their column names.
 */
#include "logic/company_checks.h"

#include "logic/bank_account.h"
#include "logic/tax_number.h"

#include <QRegularExpression>

namespace tarvalo {

namespace {
// Refuses the empty text explicitly, because std::all_of is true for an empty range.
bool all_digits(const QString &s) {
    return !s.isEmpty() && std::all_of(s.begin(), s.end(), [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
}

// A weighted sum modulo 11, where 10 counts as 0 (the REGON check digit).
int check_digit(const QString &digits, std::initializer_list<int> weights) {
    // Reads one digit per weight from the left, so `digits` must be at least as long as the list.
    // For 123456785 the eight products add up to 192, and 192 % 11 = 5 matches the ninth digit.
    int sum = 0, i = 0;
    for (const int w : weights) sum += w * digits[i++].digitValue();
    return sum % 11 % 10;
}
}  // namespace

QString regon_problem(const QString &typed) {
    const QString t = typed.trimmed();
    if (t.isEmpty()) return {};
    // The length test must come before the check digits, which index positions 8 and 13.
    if (!all_digits(t) || (t.size() != 9 && t.size() != 14))
        return QStringLiteral("REGON „%1” ma 9 albo 14 cyfr.").arg(t);
    // Applied to 14-digit numbers as well, whose first nine digits must hold on their own.
    // 12345678512347 passes both: its second sum is 260, and 260 % 11 = 7 is the last digit.
    const bool first_nine = check_digit(t, {8, 9, 2, 3, 4, 5, 6, 7}) == t[8].digitValue();
    const bool all_fourteen =
        t.size() == 9 || check_digit(t, {2, 4, 8, 5, 0, 9, 7, 3, 6, 1, 2, 4, 8}) == t[13].digitValue();
    // A 14-digit REGON (a local unit) begins with the 9-digit REGON of its entity.
    if (!first_nine || !all_fourteen)
        return QStringLiteral("REGON „%1” ma błędną cyfrę kontrolną (sprawdź przepisane cyfry).").arg(t);
    return {};
}

QString postal_code_problem(const QString &typed, const QString &country_code) {
    const QString t = typed.trimmed();
    // An address outside Poland is accepted with whatever postal code it has.
    if (t.isEmpty() || !is_polish_country(country_code.trimmed())) return {};
    static const QRegularExpression polish(QStringLiteral("^\\d{2}-\\d{3}$"));
    if (!polish.match(t).hasMatch())
        return QStringLiteral("Kod pocztowy „%1” nie ma polskiej postaci NN-NNN (np. 00-950).").arg(t);
    return {};
}

QString email_problem(const QString &typed) {
    const QString t = typed.trimmed();
    if (t.isEmpty()) return {};
    // One "@", something before it, a domain with a dot and no empty label after it, no blanks.
    static const QRegularExpression address(
        QStringLiteral("^[^\\s@]+@[^\\s@.]+(\\.[^\\s@.]+)+$"));
    // "biuro@firma" fails for want of a dot in the domain and "biuro@firma..pl" for an empty label
    // between dots. The length limit is 255 characters after trimming.
    if (!address.match(t).hasMatch() || t.size() > 255)
        return QStringLiteral("Adres e-mail „%1” jest nieprawidłowy (np. biuro@firma.pl).").arg(t);
    return {};
}

QString krs_problem(const QString &typed) {
    const QString t = typed.trimmed();
    if (t.isEmpty()) return {};
    // The length is exact, so a number typed without its leading zeros is refused, not padded.
    if (!all_digits(t) || t.size() != 10)
        return QStringLiteral("Numer KRS „%1” ma 10 cyfr (z zerami na początku, np. 0000012345).").arg(t);
    return {};
}

QString bdo_problem(const QString &typed) {
    const QString t = typed.trimmed();
    if (t.isEmpty()) return {};
    if (!all_digits(t) || t.size() > 9)
        return QStringLiteral("Numer BDO „%1” ma najwyżej 9 cyfr.").arg(t);
    return {};
}

std::vector<FieldProblem> company_problems(const CompanyConfig &c) {
    // All checks run, so the user sees every refused field at once. The order of this table is the
    // order of the result; the first element must be the column name, since it goes out as
    // FieldProblem::column.
    const std::pair<const char *, QString> checks[] = {
        {"regon", regon_problem(c.regon)},
        {"email", email_problem(c.email)},
        {"bdo", bdo_problem(c.bdo)},
        {"postal_code", postal_code_problem(c.postal_code, c.country_code)},
        {"bank_account", bank_account_problem(c.bank_account)},
        {"krs", krs_problem(c.krs)},
    };
    std::vector<FieldProblem> out;
    for (const auto &[column, text] : checks)
        if (!text.isEmpty()) out.push_back({QString::fromLatin1(column), text});
    // A cash-method taxpayer files quarterly (art. 99 ust. 3).
    if (c.is_vat_payer && c.is_cash_method && c.vat_settlement_method != QLatin1String("QUARTERLY")) {
        out.push_back({QStringLiteral("vat_settlement_method"),
                       QStringLiteral("Metoda kasowa wymaga kwartalnego rozliczania VAT (art. 99 ust. 3 ustawy o VAT). "
                                      "Wybierz rozliczenie kwartalne albo wyłącz metodę kasową.")});
    }
    return out;
}

}  // namespace tarvalo
