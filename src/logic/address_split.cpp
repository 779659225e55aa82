/*
 * Cuts a register's address text into street part, postal code and city. Each split rests on
 * match_postal_code_city, which builds a regular expression from the country's row in
 * kPostalForms. The white-list splits give it the text after the last comma; the VIES splits go
 * through split_at_postal_line, which tries the last line or, in a single line, the text after a
 * comma. When no code is found, the form variants keep the whole text as the address, while the
 * search variants may still take the last part as the city.
 */
#include "logic/address_split.h"

#include <QRegularExpression>
#include <QStringList>

namespace tarvalo {

namespace {
QStringList non_empty_lines(const QString &text) {
    QStringList out;
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        const QString t = line.trimmed();
        if (!t.isEmpty()) out << t;
    }
    return out;
}

// The pattern is placed inside a larger expression whose groups are read by number, so its own
// groups must be non-capturing, as in LT and NL. A plain group in a code-first row would become
// group 2 and be returned as the city.
struct PostalForm {
    const char *country;
    const char *code;   // the code's pattern
    bool after_city;    // written after the city
};

// Only codes whose shape is certain for the state; letters in capitals as the
// states write them.
const PostalForm kPostalForms[] = {
    {"AT", "\\d{4}", false},         {"BE", "\\d{4}", false},
    {"BG", "\\d{4}", false},         {"CY", "\\d{4}", false},
    {"CZ", "\\d{3} ?\\d{2}", false}, {"DE", "\\d{5}", false},
    {"DK", "\\d{4}", false},         {"EE", "\\d{5}", false},
    {"EL", "\\d{3} ?\\d{2}", false}, {"GR", "\\d{3} ?\\d{2}", false},
    {"ES", "\\d{5}", false},         {"FI", "\\d{5}", false},
    {"FR", "\\d{5}", false},         {"HR", "\\d{5}", false},
    {"HU", "\\d{4}", false},         {"IT", "\\d{5}", false},
    {"LT", "(?:LT-)?\\d{5}", false}, {"LU", "(?:L-)?\\d{4}", false},
    {"LV", "LV-\\d{4}", true},       {"MT", "[A-Z]{3} ?\\d{4}", true},
    {"NL", "\\d{4}(?: ?[A-Z]{2})?", false}, {"PL", "\\d{2}-\\d{3}", false},
    {"PT", "\\d{4}-\\d{3}", false}, {"RO", "\\d{6}", false},
    {"SE", "\\d{3} ?\\d{2}", false}, {"SI", "(?:SI-)?\\d{4}", false},
    {"SK", "\\d{3} ?\\d{2}", false},
};

const PostalForm *postal_form(const QString &country_code) {
    const QString code = country_code.trimmed().toUpper();
    for (const PostalForm &f : kPostalForms)
        if (code == QLatin1String(f.country)) return &f;
    return nullptr;
}

// The address and the postal code line of a VIES answer, when it has one.
std::optional<AddressParts> split_at_postal_line(const QString &address, const QString &country_code) {
    // Blank lines are gone here, so a line feed at the end of the address does not hide the postal
    // line.
    const QStringList lines = non_empty_lines(address);
    if (lines.size() >= 2) {
        const auto pc = match_postal_code_city(lines.last(), country_code);
        if (!pc) return std::nullopt;
        return AddressParts{lines.mid(0, lines.size() - 1).join(QStringLiteral(", ")), pc->first, pc->second};
    }
    // One line: the code and city follow a comma (two commas back where the
    // code comes after the city: "IELA 1, Rīga, LV-1050").
    const QString line = lines.value(0);
    // Walks from the last comma to the left. "IELA 1, Rīga, LV-1050" first tries "LV-1050", which
    // has no city, then "Rīga, LV-1050", which matches and leaves "IELA 1". Stopping at comma > 0
    // also keeps comma - 1 from becoming -1, which lastIndexOf takes as "start from the end" and
    // would make the loop begin again.
    for (qsizetype comma = line.lastIndexOf(QLatin1Char(',')); comma > 0;
         comma = line.lastIndexOf(QLatin1Char(','), comma - 1)) {
        const QString before = line.left(comma).trimmed();
        if (before.isEmpty()) break;
        if (const auto pc = match_postal_code_city(line.mid(comma + 1), country_code))
            return AddressParts{before, pc->first, pc->second};
    }
    return std::nullopt;
}
}  // namespace

std::optional<std::pair<QString, QString>> match_postal_code_city(const QString &text) {
    return match_postal_code_city(text, QStringLiteral("PL"));
}

std::optional<std::pair<QString, QString>> match_postal_code_city(const QString &text, const QString &country_code) {
    // An empty country code counts as Poland; a state missing from the table, such as IE, gives
    // nullopt.
    const PostalForm *form = postal_form(country_code.isEmpty() ? QStringLiteral("PL") : country_code);
    if (!form) return std::nullopt;
    const QString code = QString::fromLatin1(form->code);
    // The anchors make the whole text count. In the city-first form the lazy city group leaves the
    // comma to ",?", so "Rīga, LV-1050" yields "Rīga". In "1012 Amsterdam" the optional NL letters
    // first take "Am", but white space must follow, so the match falls back to "1012".
    const QRegularExpression pattern(form->after_city ? QStringLiteral("^(\\S.*?),?\\s+(%1)$").arg(code)
                                                      : QStringLiteral("^(%1)\\s+(\\S.*)$").arg(code),
                                     QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = pattern.match(text.trimmed());
    if (!m.hasMatch()) return std::nullopt;
    // The groups are swapped here so that callers get the code first whichever order the state
    // writes.
    if (form->after_city) return std::make_pair(m.captured(2), m.captured(1).trimmed());
    return std::make_pair(m.captured(1), m.captured(2).trimmed());
}

AddressParts split_mf_address_for_form(const QString &address) {
    AddressParts parts{address, {}, {}};
    const int comma = address.lastIndexOf(QLatin1Char(','));
    if (comma < 0) return parts;
    // The address is cut only on a match, so a last comma inside the street part leaves the text
    // whole and untrimmed.
    if (const auto pc = match_postal_code_city(address.mid(comma + 1))) {
        parts.address = address.left(comma).trimmed();
        parts.postal_code = pc->first;
        parts.city = pc->second;
    }
    return parts;
}

AddressParts split_mf_address_for_search(const QString &address) {
    const int comma = address.lastIndexOf(QLatin1Char(','));
    if (comma < 0) return {address, {}, {}};
    AddressParts parts{address.left(comma).trimmed(), {}, {}};
    const QString after = address.mid(comma + 1).trimmed();
    if (const auto pc = match_postal_code_city(after)) {
        parts.postal_code = pc->first;
        parts.city = pc->second;
    } else {
        // "00-916 WARSZAWA" fills both fields; "WARSZAWA" alone lands here as the city, with the
        // code left empty.
        parts.city = after;
    }
    return parts;
}

AddressParts split_vies_address_for_form(const QString &address, const QString &country_code) {
    if (auto parts = split_at_postal_line(address, country_code)) return *parts;
    // This works on the raw text: unlike in the search variant, lines are neither trimmed nor
    // dropped when blank.
    QString whole = address;
    whole.replace(QLatin1Char('\n'), QStringLiteral(", "));
    return {whole, {}, {}};
}

AddressParts split_vies_address_for_search(const QString &address, const QString &country_code) {
    if (auto parts = split_at_postal_line(address, country_code)) return *parts;
    const QStringList lines = non_empty_lines(address);
    if (lines.size() >= 2) return {lines.mid(0, lines.size() - 1).join(QStringLiteral(", ")), {}, lines.last()};
    // value(0) gives an empty string when there are no lines, so an empty address yields three
    // empty parts.
    return {lines.value(0), {}, {}};
}

}  // namespace tarvalo
