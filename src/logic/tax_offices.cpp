/*
 * Compiles the office rows into a constant array and finds a code in it by binary search. The
 * included rows must therefore stay in strcmp order of their codes.
 */
#include "logic/tax_offices.h"

#include <algorithm>
#include <cstring>

namespace tarvalo {

namespace {
constexpr TaxOffice kOffices[] = {
#include "tax_offices_rows.inc"
};
}  // namespace

const std::span<const TaxOffice> TAX_OFFICES{kOffices};

QString TaxOffice::label() const {
    return code_text() + QStringLiteral(" - ") + display_name();
}

const TaxOffice *find_tax_office(const QString &code) {
    const QByteArray key = code.toLatin1();
    // The list is ordered by code.
    const auto it = std::lower_bound(std::begin(kOffices), std::end(kOffices), key, [](const TaxOffice &o, const QByteArray &k) {
        return std::strcmp(o.code, k.constData()) < 0;
    });
    // For an unknown code lower_bound stops at the next higher one, or at the end, hence both
    // tests.
    if (it == std::end(kOffices) || key != it->code) return nullptr;
    return it;
}

QString tax_office_name(const QString &code) {
    const TaxOffice *office = find_tax_office(code);
    return office ? office->display_name() : QString();
}

}  // namespace tarvalo
