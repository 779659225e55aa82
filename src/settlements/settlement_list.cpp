#include "settlements/settlement_list.h"

#include "database/values.h"
#include "settlements/thread_layout.h"

#include "database/row_cursor.h"

#include <algorithm>

namespace tarvalo {

namespace {
using namespace settlement_detail;

// What a row needs of one document (the root's texts only matter for roots).
struct Doc {
    QString number;
    std::optional<InvoiceCategory> category;
    std::optional<InvoiceType> type;
    OptInt contractor_id;
    QString currency;
    OptReal gross;
    OptReal paid;
    QDate deadline;
};

const QString kColumns = QStringLiteral(
    "SELECT id, number, category, type, contractor_id, currency, total_gross, paid_amount, payment_deadline "
    "FROM invoices WHERE %1");

bool same(QByteArrayView a, const QByteArray &b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

template <class E> std::optional<E> enum_of(const RowCursor &row, int column) {
    if (row.is_null(column)) return std::nullopt;
    const QByteArrayView text = row.text(column);
    const QStringList &names = EnumNames<E>::names();
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (names[i] == QLatin1StringView(text.data(), text.size())) return static_cast<E>(i);
    }
    return std::nullopt;
}

OptReal real_of(const RowCursor &row, int column) {
    if (row.is_null(column)) return std::nullopt;
    return row.real(column);
}

// The documents' rows stepped as SQLite holds them: tens of thousands of rows
// without a value object per column. Texts that repeat (currencies, deadlines)
// are converted once each, through the same conversions as a record's.
class DocReader {
public:
    explicit DocReader(qsizetype expected) {
        docs.reserve(size_t(expected));
        index.reserve(expected);
    }

    // Reads the rows of `sql`, keeping their ids in `order` when given.
    void read(Session &s, const QString &sql, const QVariantList &binds, QList<qint64> *order = nullptr) {
        s.each_row(sql, binds, [&](const RowCursor &row) {
            const qint64 id = row.integer(0);
            if (index.contains(id)) return;
            Doc d;
            d.number = QString::fromUtf8(row.text(1));
            d.category = enum_of<InvoiceCategory>(row, 2);
            d.type = enum_of<InvoiceType>(row, 3);
            if (!row.is_null(4)) d.contractor_id = row.integer(4);
            d.currency = currency(row);
            d.gross = real_of(row, 6);
            d.paid = real_of(row, 7);
            d.deadline = deadline(row);
            index.insert(id, docs.size());
            docs.push_back(std::move(d));
            if (order) *order << id;
        });
    }
    const Doc &at(qint64 id) const { return docs[index.value(id)]; }

    std::vector<Doc> docs;
    QHash<qint64, size_t> index;

private:
    // One copy of each currency code for all rows.
    QString currency(const RowCursor &row) {
        if (row.is_null(5)) return QString();
        const QByteArrayView text = row.text(5);
        for (const auto &[bytes, code] : currencies_)
            if (same(text, bytes)) return code;
        currencies_.emplace_back(text.toByteArray(), QString::fromUtf8(text));
        return currencies_.back().second;
    }
    // The date of a stored deadline, as a record reads it, once per distinct text.
    QDate deadline(const RowCursor &row) {
        if (row.is_null(8)) return QDate();
        const QByteArrayView text = row.text(8);
        const QByteArray key = QByteArray::fromRawData(text.data(), text.size());
        auto it = deadlines_.constFind(key);
        if (it == deadlines_.cend()) {
            const QDateTime at = datetime_from_db(QVariant(QString::fromUtf8(text)));
            it = deadlines_.insert(text.toByteArray(), at.isValid() ? at.date() : QDate());
        }
        return *it;
    }
    std::vector<std::pair<QByteArray, QString>> currencies_;
    QHash<QByteArray, QDate> deadlines_;
};

QHash<qint64, QString> contractor_names(Session &s, const QList<qint64> &ids) {
    QHash<qint64, QString> out;
    out.reserve(ids.size());
    for (const auto &[where, binds] : id_conditions(ids)) {
        s.each_row(QStringLiteral("SELECT id, name FROM contractors WHERE %1").arg(where), binds,
                   [&](const RowCursor &row) { out.insert(row.integer(0), QString::fromUtf8(row.text(1))); });
    }
    return out;
}
}  // namespace

std::vector<SettlementRow> load_settlement_rows(Session &s, const SettlementFilter &filter) {
    QVariantList binds;
    const QString where = filter_condition(filter, binds);
    DocReader reader(4096);
    QList<qint64> selected;
    reader.read(s, kColumns.arg(where) + QStringLiteral(" ORDER BY date_issue DESC, id DESC"), binds, &selected);
    const ParentLinks links = read_all_parent_links(s);
    for (const auto &[ids, id_binds] : id_conditions(related_ids(selected, links))) reader.read(s, kColumns.arg(ids), id_binds);
    const std::vector<ThreadLayout> layout =
        lay_out_threads(selected, links, [&reader](qint64 id) { return reader.index.contains(id); });

    QSet<qint64> contractor_ids;
    for (const ThreadLayout &t : layout) {
        if (const OptInt c = reader.at(t.root).contractor_id) contractor_ids.insert(*c);
    }
    const QHash<qint64, QString> names = contractor_names(s, contractor_ids.values());

    std::vector<SettlementRow> out;
    out.reserve(layout.size());
    for (const ThreadLayout &t : layout) {
        const Doc &root = reader.at(t.root);
        SettlementRow r;
        r.root_id = t.root;
        r.number = root.number;
        r.corrections = int(t.members.size()) - 1;
        r.category = root.category;
        r.type = root.type;
        if (root.contractor_id) {
            const auto name = names.constFind(*root.contractor_id);
            if (name != names.cend()) r.contractor = *name;
        }
        r.deadline = root.deadline;
        r.currency = root.currency;
        r.due = reader.at(t.members.back()).gross.value_or(0.0);
        for (qint64 m : t.members) r.paid += reader.at(m).paid.value_or(0.0);
        r.status = settlement_status(r.due, r.paid);
        if (status_passes(filter.status, r.status)) out.push_back(std::move(r));
    }
    return out;
}

}  // namespace tarvalo
