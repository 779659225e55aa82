// The settlement list's colours, apart from the rules: only what shows them
// needs Qt Gui (the command line reads the threads without it).
#include "settlements/settlement_thread.h"

namespace tarvalo {

QColor SettlementStatus::colour() const {
    switch (state) {
    case SettlementState::Settled: return QColor(QStringLiteral("green"));
    case SettlementState::Partial: return QColor(QStringLiteral("orange"));
    case SettlementState::Refund: return QColor(QStringLiteral("blue"));
    case SettlementState::Unpaid: break;
    }
    return QColor(QStringLiteral("red"));
}

QColor settlement_type_colour(const std::optional<InvoiceCategory> &category, const std::optional<InvoiceType> &type) {
    if (type == InvoiceType::PODATEK) return QColor(QStringLiteral("magenta"));
    if (type == InvoiceType::INNE) return QColor(QStringLiteral("darkCyan"));
    if (category == InvoiceCategory::SALES) return QColor(QStringLiteral("blue"));
    return QColor(QStringLiteral("orange"));
}

QColor settlement_type_colour(const Invoice &root) { return settlement_type_colour(root.category, root.type); }

}  // namespace tarvalo
