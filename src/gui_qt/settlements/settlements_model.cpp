/*
 * Serves the settlements list to a table view without moving the loaded rows. rows_ keeps the
 * loaded order, and order_ maps each shown row to an index in rows_; sorting rearranges only
 * order_, and every cell lookup goes through row_at(). Both set_rows() and sort() end up in
 * apply_sort(), which uses the remembered column and direction, so a reloaded list keeps its
 * sorting. Columns without a key of their own sort by the same display_text() the cells show.
 */
#include "gui_qt/settlements/settlements_model.h"

#include "logic/date_text.h"

#include "gui_qt/status_colors.h"
#include "logic/money.h"

#include <QBrush>
#include <QFont>
#include <QGuiApplication>
#include <QHash>
#include <algorithm>
#include <numeric>

namespace tarvalo::gui {

namespace {
// The order must follow the Column enum, because headerData() indexes this array by section.
const char *const kHeaders[SettlementsModel::kColumnCount] = {
    "Typ", "Numer", "Kontrahent", "Termin", "Waluta", "Kwota Brutto", "Zapłacono", "Pozostało", "Status", "Akcje"};

// The place of each row's text among the texts of the column in the locale's
// order (equal texts share a place): a sort compares each distinct text a few
// times instead of every pair of rows.
std::vector<int> text_ranks(const std::vector<SettlementRow> &rows, int column) {
    // For the texts B, A, B the distinct list is B, A and text_of is 0, 1, 0. Sorting the distinct
    // texts gives by_text 1, 0, so A gets rank 0 and B rank 1, and the result is 1, 0, 1.
    QHash<QString, int> place;
    std::vector<int> text_of(rows.size());
    QStringList texts;
    for (size_t i = 0; i < rows.size(); ++i) {
        const QString t = SettlementsModel::display_text(rows[i], column);
        auto it = place.constFind(t);
        if (it == place.cend()) {
            it = place.insert(t, int(texts.size()));
            texts << t;
        }
        text_of[i] = *it;
    }
    std::vector<int> by_text(size_t(texts.size()));
    std::iota(by_text.begin(), by_text.end(), 0);
    std::sort(by_text.begin(), by_text.end(),
              [&](int a, int b) { return QString::localeAwareCompare(texts[a], texts[b]) < 0; });
    std::vector<int> rank_of_text(by_text.size());
    int rank = 0;
    for (size_t k = 0; k < by_text.size(); ++k) {
        // The rank grows only where neighbours compare as different, so distinct strings the
        // locale treats as equal share a rank and the stable sort leaves their rows in place.
        if (k > 0 && QString::localeAwareCompare(texts[by_text[k - 1]], texts[by_text[k]]) != 0) ++rank;
        rank_of_text[size_t(by_text[k])] = rank;
    }
    std::vector<int> out(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) out[i] = rank_of_text[size_t(text_of[i])];
    return out;
}
}  // namespace

SettlementsModel::SettlementsModel(QObject *parent) : QAbstractTableModel(parent) {}

void SettlementsModel::set_rows(std::vector<SettlementRow> rows) {
    beginResetModel();
    rows_ = std::move(rows);
    order_.resize(rows_.size());
    // Starting from the loaded order makes rows with equal keys appear in that order after a
    // reload.
    std::iota(order_.begin(), order_.end(), 0);
    apply_sort();
    endResetModel();
}

const SettlementRow *SettlementsModel::row_at(int row) const {
    if (row < 0 || row >= int(order_.size())) return nullptr;
    return &rows_[size_t(order_[size_t(row)])];
}

// A valid parent is a cell, and cells of a flat table have no children.
int SettlementsModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(order_.size()); }

int SettlementsModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : kColumnCount; }

QString SettlementsModel::display_text(const SettlementRow &r, int column) {
    switch (column) {
    case kType: return settlement_type_text(r.category, r.type);
    case kNumber:
        // A number X with two corrections reads "X (+2 kor.)"; this is also the text the column is
        // sorted by.
        return r.corrections > 0 ? r.number + QStringLiteral(" (+%1 kor.)").arg(r.corrections) : r.number;
    case kCounterparty: return r.contractor ? *r.contractor : QStringLiteral("Brak");
    case kDeadline: return format_date_pl(r.deadline);
    case kCurrency: return r.currency;
    case kDue: return format_money_pl(r.due);
    case kPaid: return format_money_pl(r.paid);
    case kRemaining: return format_money_pl(r.status.remaining);
    case kStatus: return r.status.text();
    default: return QString();
    }
}

QVariant SettlementsModel::data(const QModelIndex &index, int role) const {
    // An invalid index or a row out of range yields an empty value for every role.
    const SettlementRow *r = index.isValid() ? row_at(index.row()) : nullptr;
    if (!r) return {};
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
        return display_text(*r, column);
    case Qt::ForegroundRole:
        // The palette is read on each request, so the text colour is worked out against the
        // application's current colours.
        if (column == kType) return QBrush(text_colour_on(settlement_type_colour(r->category, r->type), QGuiApplication::palette()));
        if (column == kRemaining) return QBrush(text_colour_on(r->status.colour(), QGuiApplication::palette()));
        // On the status colour itself: black on orange, white on the others.
        if (column == kStatus)
            return QBrush(QColor(r->status.state == SettlementState::Partial ? Qt::black : Qt::white));
        return {};
    case Qt::BackgroundRole:
        if (column == kStatus) return QBrush(r->status.colour());
        return {};
    case Qt::FontRole:
        if (column == kRemaining) {
            QFont bold;
            bold.setBold(true);
            return bold;
        }
        return {};
    case Qt::TextAlignmentRole:
        if (column == kStatus) return int(Qt::AlignCenter);
        return {};
    default:
        return {};
    }
}

QVariant SettlementsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Row headers, other roles and sections out of range are left to the base class.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= kColumnCount)
        return QAbstractTableModel::headerData(section, orientation, role);
    return QString::fromUtf8(kHeaders[section]);
}

void SettlementsModel::sort(int column, Qt::SortOrder order) {
    // Views may create persistent indexes in response to this signal, so it has to come before the
    // list of them is taken.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // The rows' buttons and the selection move with their threads.
    const QModelIndexList before = persistentIndexList();
    std::vector<int> loaded_at;
    loaded_at.reserve(size_t(before.size()));
    // Remembers the rows_ index behind each persistent index, as that is what stays fixed while
    // order_ changes. With order_ 2, 0, 1 an index at row 0 stands for 2; if sorting gives 0, 1,
    // 2, then row_of[2] is 2 and the index moves to row 2.
    for (const QModelIndex &i : before) loaded_at.push_back(order_[size_t(i.row())]);
    sort_column_ = column;
    sort_order_ = order;
    // Only a negative column restores the loaded order. Otherwise sorting starts from the present
    // one, so sorting by number and then by counterparty leaves each counterparty's rows ordered
    // by number.
    if (column < 0) std::iota(order_.begin(), order_.end(), 0);
    apply_sort();
    std::vector<int> row_of(order_.size());
    for (size_t row = 0; row < order_.size(); ++row) row_of[size_t(order_[row])] = int(row);
    QModelIndexList after;
    after.reserve(before.size());
    for (qsizetype k = 0; k < before.size(); ++k)
        after << index(row_of[size_t(loaded_at[size_t(k)])], before[k].column());
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void SettlementsModel::apply_sort() {
    // Neither the loaded order nor the actions column has a key, so order_ is left as it stands.
    if (sort_column_ < 0 || sort_column_ >= kActions) return;
    const auto by = [this](auto key) {
        const auto less = [&](int a, int b) { return key(a) < key(b); };
        // Descending swaps the arguments instead of reversing the result, which would also turn
        // round the rows with equal keys.
        if (sort_order_ == Qt::AscendingOrder) std::stable_sort(order_.begin(), order_.end(), less);
        else std::stable_sort(order_.begin(), order_.end(), [&](int a, int b) { return less(b, a); });
    };
    const auto row = [this](int i) -> const SettlementRow & { return rows_[size_t(i)]; };
    switch (sort_column_) {
    case kDeadline:  // no deadline first, as its empty text did
        by([&](int i) { return row(i).deadline.isValid() ? row(i).deadline.toJulianDay() : INT64_MIN; });
        break;
    case kDue: by([&](int i) { return row(i).due; }); break;
    case kPaid: by([&](int i) { return row(i).paid; }); break;
    case kRemaining: by([&](int i) { return row(i).status.remaining; }); break;
    default: {
        // Ranks are computed over rows_, so they are looked up by the indexes that order_ holds,
        // not by shown row.
        const std::vector<int> rank = text_ranks(rows_, sort_column_);
        by([&](int i) { return rank[size_t(i)]; });
    }
    }
}

}  // namespace tarvalo::gui
