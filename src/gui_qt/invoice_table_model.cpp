/*
 * Serves a list of invoices to a table view and sorts it without moving the loaded rows. The
 * invoices stay in loaded_ in their original order, while order_ holds the row numbers after
 * sorting; entry() translates between the two, and the other row lookups go through it. Both
 * update_data() and sort() end in apply_sort(), which rebuilds order_ from the remembered column
 * and direction. What the cells show comes from memory, but get_invoice() goes back to the
 * database.
 */
#include "gui_qt/invoice_table_model.h"

#include "logic/date_text.h"

#include "database/database.h"
#include "gui_qt/status_colors.h"
#include "logic/money.h"

#include <QBrush>
#include <QCollator>
#include <QColor>
#include <QGuiApplication>
#include <QLocale>
#include <algorithm>
#include <numeric>

namespace tarvalo::gui {

const QString InvoiceTableModel::kCorrectionColor = QStringLiteral("#E65100");

namespace {
// Listed in the order of the Column enum, which indexes this array; a column added or moved there
// must be changed here too.
const char *const kHeaders[InvoiceTableModel::kColumnCount] = {
    "Typ", "Numer", "KSeF Numer", "Data", "Kontrahent", "Netto", "Brutto", "Status KSeF", "Akcje"};
}  // namespace

InvoiceTableModel::InvoiceTableModel(QObject *parent) : QAbstractTableModel(parent) {}

void InvoiceTableModel::update_data(std::vector<ShownInvoice> invoices) {
    // order_ still describes the old list until apply_sort() has run, so both are replaced inside
    // one reset. A view reading in between could follow an index past the end of a shorter new
    // list.
    beginResetModel();
    loaded_ = std::move(invoices);
    apply_sort();
    endResetModel();
}

const ShownInvoice *InvoiceTableModel::entry(int row) const {
    if (row < 0 || row >= int(order_.size())) return nullptr;
    // With order_ = {2, 0, 1}, row 0 shows loaded_[2]. The pointer leads into loaded_ and is good
    // only until the next update_data().
    return &loaded_[size_t(order_[size_t(row)])];
}

std::optional<Invoice> InvoiceTableModel::get_invoice(int row) const {
    const ShownInvoice *e = entry(row);
    if (!e) return std::nullopt;
    try {
        Session s = get_db();
        return s.get<Invoice>(e->invoice.id);
    } catch (const std::exception &) {
        return std::nullopt;  // the file cannot be read: the action has nothing to work on
    }
}

int InvoiceTableModel::rowCount(const QModelIndex &parent) const {
    // A flat table: cells have no children, so any valid parent gets zero rows and zero columns.
    return parent.isValid() ? 0 : int(order_.size());
}

int InvoiceTableModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : kColumnCount; }

QString InvoiceTableModel::display_text(const ShownInvoice &row, int column) {
    const Invoice &inv = row.invoice;
    switch (column) {
    case kType: return invoice_type_text(inv);
    case kNumber: return inv.number;
    case kKsefNumber: return inv.ksef_number.isEmpty() ? QStringLiteral("-") : inv.ksef_number;
    case kDate: return format_date_pl(inv.date_issue);
    case kCounterparty: return row.counterparty;
    case kNet: return format_money_pl(row.amounts.net);
    case kGross: return format_money_pl(row.amounts.gross);
    case kKsefStatus: return ksef_status_text(inv);
    default: return QString();
    }
}

QVariant InvoiceTableModel::data(const QModelIndex &index, int role) const {
    const ShownInvoice *e = index.isValid() ? entry(index.row()) : nullptr;
    if (!e) return {};
    switch (role) {
    case Qt::DisplayRole:
        return display_text(*e, index.column());
    case Qt::ForegroundRole:
        if (e->invoice.type == InvoiceType::KOREKTA) {
            return QBrush(text_colour_on(QColor(kCorrectionColor), QGuiApplication::palette()));
        }
        return {};
    case Qt::TextAlignmentRole:
        if (index.column() == kNet || index.column() == kGross) return int(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    default:
        return {};
    }
}

QVariant InvoiceTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= kColumnCount) {
        // The base class answers the rest, such as the row numbers of a vertical header.
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    return QString::fromUtf8(kHeaders[section]);
}

void InvoiceTableModel::sort(int column, Qt::SortOrder order) {
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Remembered so that a later update_data() sorts the new list the same way.
    sort_column_ = column;
    sort_order_ = order;
    apply_sort();
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void InvoiceTableModel::apply_sort() {
    order_.resize(loaded_.size());
    std::iota(order_.begin(), order_.end(), 0);
    // Columns 0 to 7 sort. For -1 or the actions column the identity order from iota stays, which
    // is the loaded order.
    if (sort_column_ < 0 || sort_column_ >= kActions) return;

    // Ascending comparison of two loaded rows; ties keep the loaded order.
    QCollator collator{QLocale(QLocale::Polish, QLocale::Poland)};
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    const int column = sort_column_;
    auto less = [&](int a, int b) {
        const ShownInvoice &x = loaded_[size_t(a)];
        const ShownInvoice &y = loaded_[size_t(b)];
        // Date and amounts compare by their stored values, other columns by the text on screen. An
        // empty KSeF number therefore sorts as the "-" it is shown as.
        switch (column) {
        case kDate: return x.invoice.date_issue < y.invoice.date_issue;
        case kNet: return x.amounts.net < y.amounts.net;
        case kGross: return x.amounts.gross < y.amounts.gross;
        default: return collator.compare(display_text(x, column), display_text(y, column)) < 0;
        }
    };
    if (sort_order_ == Qt::AscendingOrder) {
        std::stable_sort(order_.begin(), order_.end(), less);
    } else {
        // Swapping the arguments keeps ties in loaded order here as well: two invoices A, B of
        // equal net amount stay A, B in both directions. Reversing the ascending result would give
        // B, A, and negating less would call equal rows smaller than each other, which stable_sort
        // does not allow.
        std::stable_sort(order_.begin(), order_.end(), [&](int a, int b) { return less(b, a); });
    }
}

}  // namespace tarvalo::gui
