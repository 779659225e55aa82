#pragma once
// The rows of an invoice list: one listed invoice (the columns it shows, and
// the other party's name) a row, nine columns, the last left to ActionsDelegate.
// Corrections are drawn in "#E65100". Sorting by a column orders amounts and
// dates as such and texts in Polish order with numbers inside them as numbers
// ("FV/9" before "FV/10"); column -1 returns to the loaded order.
#include "logic/invoice_list.h"

#include <QAbstractTableModel>
#include <optional>
#include <vector>

namespace tarvalo::gui {

class InvoiceTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { kType, kNumber, kKsefNumber, kDate, kCounterparty, kNet, kGross, kKsefStatus, kActions, kColumnCount };
    static const QString kCorrectionColor;  // "#E65100"

    explicit InvoiceTableModel(QObject *parent = nullptr);

    // Replaces the whole list (a model reset), kept in the current sort order.
    void update_data(std::vector<ShownInvoice> invoices);
    // The invoice of a row, read whole from the file (the list holds only what
    // it shows); nullopt when the row is out of range or the invoice is gone.
    std::optional<Invoice> get_invoice(int row) const;
    const ShownInvoice *entry(int row) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    // The text a cell shows.
    static QString display_text(const ShownInvoice &row, int column);

private:
    void apply_sort();

    std::vector<ShownInvoice> loaded_;  // in the order loaded
    std::vector<int> order_;             // row -> index into loaded_
    int sort_column_ = -1;
    Qt::SortOrder sort_order_ = Qt::AscendingOrder;
};

}  // namespace tarvalo::gui
