#pragma once
// The rows of the settlements list: one compact thread row each, ten columns,
// the last left to the row's buttons. Texts, colours and fonts are made when a
// cell is asked for, so a year of threads costs its rows and nothing per cell.
// Sorting keeps the order of equal rows; amounts and the deadline sort by
// value, texts as the locale orders them; column -1 returns to the loaded
// order (newest first).
#include "settlements/settlement_list.h"

#include <QAbstractTableModel>
#include <vector>

namespace tarvalo::gui {

class SettlementsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { kType, kNumber, kCounterparty, kDeadline, kCurrency, kDue, kPaid, kRemaining, kStatus, kActions,
                  kColumnCount };

    explicit SettlementsModel(QObject *parent = nullptr);

    // Replaces the whole list (a model reset), kept in the current sort order.
    void set_rows(std::vector<SettlementRow> rows);
    // The thread of a row, or nullptr out of range.
    const SettlementRow *row_at(int row) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    // The text a cell shows.
    static QString display_text(const SettlementRow &row, int column);

private:
    // Sorts `order_` as it stands (equal rows keep their places).
    void apply_sort();

    std::vector<SettlementRow> rows_;  // in the order loaded
    std::vector<int> order_;           // row -> index into rows_
    int sort_column_ = -1;
    Qt::SortOrder sort_order_ = Qt::AscendingOrder;
};

}  // namespace tarvalo::gui
