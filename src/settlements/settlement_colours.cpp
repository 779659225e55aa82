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

QColor settlement_type_colour(const Invoice &root) {
    if (root.type == InvoiceType::PODATEK) return QColor(QStringLiteral("magenta"));
    if (root.type == InvoiceType::INNE) return QColor(QStringLiteral("darkCyan"));
    if (root.category == InvoiceCategory::SALES) return QColor(QStringLiteral("blue"));
    return QColor(QStringLiteral("orange"));
}

}  // namespace tarvalo
