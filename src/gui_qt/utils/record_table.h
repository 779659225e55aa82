#pragma once
// Lists of records in a QTableWidget: one row per record, the record's id kept
// in the first cell, so actions find the record of a row.
#include <QStringList>
#include <QTableWidget>

class QLineEdit;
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

// Replaces the table's rows; the search typed so far still applies.
void fill_record_table(QTableWidget *table, const std::vector<RecordRow> &rows);

// Shows only the rows with `text` in some cell's shown text (any case); all rows
// for an empty text. Works on any table view (a record table or a model's view);
// a current row the filter hides stops being current, so no key acts on it.
void filter_record_table(QTableView *table, const QString &text);

// Filters the table's rows again by the text searched last (after a model reset).
void reapply_record_filter(QTableView *table);

// A search field that filters the table as the user types, also after a sort;
// fill_record_table (or reapply_record_filter) keeps it after new rows.
QLineEdit *make_record_search(QTableView *table);

// The id of the record in `row`, or 0.
qint64 record_id_at(const QTableWidget *table, int row);

}  // namespace tarvalo::gui
