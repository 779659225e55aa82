#pragma once
// Lists of records in a QTableWidget: one row per record, the record's id kept
// in the first cell, so actions find the record of a row.
#include <QStringList>
#include <QTableWidget>
#include <utility>
#include <vector>

namespace tarvalo::gui {

struct RecordRow {
    qint64 id;
    QStringList cells;
};

// Replaces the table's rows.
void fill_record_table(QTableWidget *table, const std::vector<RecordRow> &rows);

// The id of the record in `row`, or 0.
qint64 record_id_at(const QTableWidget *table, int row);

}  // namespace tarvalo::gui
