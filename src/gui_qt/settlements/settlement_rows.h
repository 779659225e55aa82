#pragma once
// The cells of one settlement thread's row in the settlements list.
#include "settlements/settlement_thread.h"

#include <QTableWidgetItem>

class QTableWidget;

namespace tarvalo::gui {

inline constexpr int kSettlementColumns = 10;
inline constexpr int kActionsColumn = 9;
// Roles of the "Numer" cell: the thread's root id and remaining amount.
inline constexpr int kRootIdRole = Qt::UserRole;
inline constexpr int kRemainingRole = Qt::UserRole + 1;

// Sorts by the number its text stands for (spaces dropped); as text when
// either side is no number.
class AmountItem : public QTableWidgetItem {
public:
    using QTableWidgetItem::QTableWidgetItem;
    bool operator<(const QTableWidgetItem &other) const override;
};

// Fills `row` (already inserted) from the thread, all but the actions cell.
void fill_settlement_row(QTableWidget *table, int row, const SettlementThread &thread);

}  // namespace tarvalo::gui
