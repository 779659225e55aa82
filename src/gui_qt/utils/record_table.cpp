/*
 * Builds, fills, searches and sorts the record lists. The filling code stores each record's id as
 * user data in the cell of column 0, where it travels with the item when a sort moves the rows;
 * record_id_at reads it back. The search text lives on the table itself as a dynamic property, so
 * filtering can be repeated without the search field. Hidden rows belong to positions and not to
 * records, which is why the filter runs again after every fill and every layout change of the
 * watched model.
 */
#include "gui_qt/utils/record_table.h"

#include <QCollator>
#include <QHeaderView>
#include <QLineEdit>
#include <QLocale>

namespace tarvalo::gui {

namespace {
const char *const kFilterProperty = "recordFilter";

// A cell that sorts numbers as numbers ("9" before "10", "1 234,50" as 1234.5)
// and words in Polish alphabetical order ("Łódź" after "Lublin", before "Malbork").
class RecordItem : public QTableWidgetItem {
public:
    using QTableWidgetItem::QTableWidgetItem;
    // Both texts must parse for the numeric comparison; a number against a word, or two words, go
    // through the collator, which ignores case.
    bool operator<(const QTableWidgetItem &other) const override {
        bool a_number = false, b_number = false;
        const double a = as_number(text(), &a_number);
        const double b = as_number(other.text(), &b_number);
        if (a_number && b_number) return a < b;
        static const QCollator polish = [] {
            QCollator c(QLocale(QLocale::Polish, QLocale::Poland));
            c.setCaseSensitivity(Qt::CaseInsensitive);
            return c;
        }();
        return polish.compare(text(), other.text()) < 0;
    }

private:
    // Strips plain and no-break spaces and turns the decimal comma into a point: "1 234,50"
    // becomes "1234.50". Empty or other text leaves `ok` false.
    static double as_number(QString t, bool *ok) {
        t.remove(QLatin1Char(' ')).remove(QChar(0x00A0));
        t.replace(QLatin1Char(','), QLatin1Char('.'));
        return t.toDouble(ok);
    }
};
}  // namespace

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
    // A click on a header sorts; until then the rows keep the order they were given.
    table->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    table->horizontalHeader()->setSortIndicatorShown(true);
    // Enabling sorting sorts at once by the header's current indicator, so the indicator has to be
    // cleared to -1 before this call.
    table->setSortingEnabled(true);
    return table;
}

void fill_record_table(QTableWidget *table, const std::vector<RecordRow> &rows) {
    const bool sorting = table->isSortingEnabled();
    table->setSortingEnabled(false);  // rows must not move while their cells are set
    // Going through zero rows deletes the old items, so no stale cell or id survives under a
    // shorter record.
    table->setRowCount(0);
    table->setRowCount(int(rows.size()));
    for (int row = 0; row < int(rows.size()); ++row) {
        const RecordRow &r = rows[size_t(row)];
        for (int col = 0; col < r.cells.size(); ++col) table->setItem(row, col, new RecordItem(r.cells[col]));
        if (QTableWidgetItem *first = table->item(row, 0)) first->setData(Qt::UserRole, r.id);
    }
    table->setSortingEnabled(sorting);
    // Comes after sorting is switched back on, because that may reorder the rows and the filter
    // hides by position.
    reapply_record_filter(table);
}

void reapply_record_filter(QTableView *table) { filter_record_table(table, table->property(kFilterProperty).toString()); }

void filter_record_table(QTableView *table, const QString &text) {
    table->setProperty(kFilterProperty, text);
    const QAbstractItemModel *model = table->model();
    if (!model) return;
    // Surrounding blanks do not count: " abc " searches for "abc", and blanks alone show every
    // row.
    const QString wanted = text.trimmed();
    const int rows = model->rowCount(), columns = model->columnCount();
    for (int row = 0; row < rows; ++row) {
        bool match = wanted.isEmpty();
        for (int col = 0; col < columns && !match; ++col) {
            match = model->index(row, col).data(Qt::DisplayRole).toString().contains(wanted, Qt::CaseInsensitive);
        }
        table->setRowHidden(row, !match);
    }
    const QModelIndex current = table->currentIndex();
    if (current.isValid() && table->isRowHidden(current.row())) {
        table->selectionModel()->clear();  // clears the current index too
    }
}

// Call it once the view has its model, since the layout signal is taken from the model set at that
// moment. The field is created without a parent, so the caller has to place it in a layout.
QLineEdit *make_record_search(QTableView *table) {
    auto *search = new QLineEdit;
    search->setObjectName(table->objectName() + QStringLiteral("Search"));
    search->setPlaceholderText(QStringLiteral("Szukaj…"));
    search->setAccessibleName(QStringLiteral("Szukaj"));
    search->setClearButtonEnabled(true);
    QObject::connect(search, &QLineEdit::textChanged, table, [table](const QString &t) { filter_record_table(table, t); });
    // Rows a sort moved are filtered again (a model need not carry hidden rows along).
    QObject::connect(table->model(), &QAbstractItemModel::layoutChanged, table, [table] { reapply_record_filter(table); });
    return search;
}

// A row out of range or without a first cell gives 0, which callers can treat as no record.
qint64 record_id_at(const QTableWidget *table, int row) {
    const QTableWidgetItem *item = table->item(row, 0);
    return item ? item->data(Qt::UserRole).toLongLong() : 0;
}

}  // namespace tarvalo::gui
