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
}  // namespace

std::optional<std::pair<QString, QString>> match_postal_code_city(const QString &text) {
    static const QRegularExpression pattern(QStringLiteral("^(\\d{2}-\\d{3})\\s+(\\S.*)$"));
    const QRegularExpressionMatch m = pattern.match(text.trimmed());
    if (!m.hasMatch()) return std::nullopt;
    return std::make_pair(m.captured(1), m.captured(2).trimmed());
}

AddressParts split_mf_address_for_form(const QString &address) {
    AddressParts parts{address, {}, {}};
    const int comma = address.lastIndexOf(QLatin1Char(','));
    if (comma < 0) return parts;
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
        parts.city = after;
    }
    return parts;
}

AddressParts split_vies_address_for_form(const QString &address, const QString &country_code) {
    const QStringList lines = non_empty_lines(address);
    if (country_code == QLatin1String("PL") && lines.size() >= 2) {
        if (const auto pc = match_postal_code_city(lines.last())) {
            return {lines.mid(0, lines.size() - 1).join(QStringLiteral(", ")), pc->first, pc->second};
        }
    }
    QString whole = address;
    whole.replace(QLatin1Char('\n'), QStringLiteral(", "));
    return {whole, {}, {}};
}

AddressParts split_vies_address_for_search(const QString &address) {
    const QStringList lines = non_empty_lines(address);
    if (lines.size() >= 2) return {lines.mid(0, lines.size() - 1).join(QStringLiteral(", ")), {}, lines.last()};
    return {lines.value(0), {}, {}};
}

}  // namespace tarvalo
