#include "gui_qt/utils/record_table.h"

#include <QHeaderView>

namespace tarvalo::gui {

QTableWidget *make_record_table(const QStringList &headers, const QString &object_name,
                                const QString &accessible_name, QWidget *parent) {
    auto *table = new QTableWidget(0, int(headers.size()), parent);
    table->setObjectName(object_name);
    table->setAccessibleName(accessible_name);
    table->setHorizontalHeaderLabels(headers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setTabKeyNavigation(false);
    table->verticalHeader()->setVisible(false);
    return table;
}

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
