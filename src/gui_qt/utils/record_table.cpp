#include "gui_qt/utils/record_table.h"

namespace tarvalo::gui {

void fill_record_table(QTableWidget *table, const std::vector<RecordRow> &rows) {
    table->setRowCount(0);
    table->setRowCount(int(rows.size()));
    for (int row = 0; row < int(rows.size()); ++row) {
        const RecordRow &r = rows[size_t(row)];
        for (int col = 0; col < r.cells.size(); ++col) table->setItem(row, col, new QTableWidgetItem(r.cells[col]));
        if (QTableWidgetItem *first = table->item(row, 0)) first->setData(Qt::UserRole, r.id);
    }
}

qint64 record_id_at(const QTableWidget *table, int row) {
    const QTableWidgetItem *item = table->item(row, 0);
    return item ? item->data(Qt::UserRole).toLongLong() : 0;
}

}  // namespace tarvalo::gui
