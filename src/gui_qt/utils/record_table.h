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

// A read-only list of records: whole-row single selection, no editing, no row
// numbers; the arrow keys walk the rows and Tab leaves the list instead of
// circling its cells. `accessible_name` names the list for screen readers.
QTableWidget *make_record_table(const QStringList &headers, const QString &object_name,
                                const QString &accessible_name, QWidget *parent = nullptr);

// Replaces the table's rows.
void fill_record_table(QTableWidget *table, const std::vector<RecordRow> &rows);

// The id of the record in `row`, or 0.
qint64 record_id_at(const QTableWidget *table, int row);

}  // namespace tarvalo::gui
