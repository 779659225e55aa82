/*
 * Converts enumeration members to the names kept in the database and back. Position links the two:
 * a member's numeric value is its index in the matching names list, so both must be changed
 * together and in the same order. Renaming an entry makes rows stored under the old name unknown
 * to enum_from_name.
 */
#pragma once
// Enumerations of the data model. A column stores the member's NAME.
#include <QString>
#include <QStringList>
#include <optional>

namespace tarvalo {

enum class InvoiceType { VAT, MARZA, RYCZALT, KOREKTA, ZALICZKA, PODATEK, INNE };
enum class InvoiceCategory { SALES, PURCHASE };
enum class TaxSystem { VAT, RYCZALT, ZWOLNIONY };
enum class TaxationForm { SCALE, LINEAR, RYCZALT };
enum class PeriodType { YEARLY, MONTHLY };

// Left undefined, so using an enumeration without a names list fails to compile.
template <class E> struct EnumNames;
template <> struct EnumNames<InvoiceType> {
    static const QStringList &names() { static const QStringList n{"VAT", "MARZA", "RYCZALT", "KOREKTA", "ZALICZKA", "PODATEK", "INNE"}; return n; }
};
template <> struct EnumNames<InvoiceCategory> {
    static const QStringList &names() { static const QStringList n{"SALES", "PURCHASE"}; return n; }
};
template <> struct EnumNames<TaxSystem> {
    static const QStringList &names() { static const QStringList n{"VAT", "RYCZALT", "ZWOLNIONY"}; return n; }
};
template <> struct EnumNames<TaxationForm> {
    static const QStringList &names() { static const QStringList n{"SCALE", "LINEAR", "RYCZALT"}; return n; }
};
template <> struct EnumNames<PeriodType> {
    static const QStringList &names() { static const QStringList n{"YEARLY", "MONTHLY"}; return n; }
};

template <class E> QString enum_name(E value) {
    // value() gives an empty string for an index outside the list instead of asserting.
    return EnumNames<E>::names().value(static_cast<int>(value));
}

template <class E> std::optional<E> enum_from_name(const QString &name) {
    // The match is case-sensitive: "PURCHASE" gives index 1, "purchase" gives nullopt.
    const int i = EnumNames<E>::names().indexOf(name);
    if (i < 0) return std::nullopt;
    return static_cast<E>(i);
}

// Width of the VARCHAR that stores the enumeration: its longest name.
template <class E> int enum_width() {
    // For InvoiceCategory, "SALES" has 5 characters and "PURCHASE" 8, so the width is 8.
    int w = 0;
    for (const auto &n : EnumNames<E>::names()) w = std::max(w, static_cast<int>(n.size()));
    return w;
}

// Display values where they differ from the names.
inline QString category_label(InvoiceCategory c) {
    return c == InvoiceCategory::SALES ? QStringLiteral("Sprzedaż") : QStringLiteral("Zakup");
}

}  // namespace tarvalo
