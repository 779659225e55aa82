/*
 * Builds the rows of the settlement list, one per thread of a root document and its related
 * documents. The filter first selects documents, then the parent links bring in the relatives it
 * left out, and lay_out_threads groups them all. Each row takes its descriptive fields from the
 * root and its amounts from the members. The status filter comes last, because it needs those
 * computed amounts.
 */
#include "settlements/settlement_list.h"

#include "database/values.h"
#include "settlements/thread_layout.h"

#include <QSqlQuery>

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
    QVariant deadline;  // read into a date for roots only
};

// DocReader::read picks the columns by position, 0 to 8, so a change of order here must be matched
// there; %1 takes the condition.
const QString kColumns = QStringLiteral(
    "SELECT id, number, category, type, contractor_id, currency, total_gross, paid_amount, payment_deadline "
    "FROM invoices WHERE %1");

// Collects documents over several reads into one map by id; a document read twice simply replaces
// its earlier copy.
class DocReader {
public:
    // Reads the rows of `sql`, keeping their ids in `order` when given.
    void read(Session &s, const QString &sql, const QVariantList &binds, QList<qint64> *order = nullptr) {
        QSqlQuery q = s.query(sql, binds);
        while (q.next()) {
            const qint64 id = q.value(0).toLongLong();
            Doc d;
            from_db(q.value(1), d.number);
            from_db(q.value(2), d.category);
            from_db(q.value(3), d.type);
            from_db(q.value(4), d.contractor_id);
            from_db(q.value(5), d.currency);
            // QString shares its data implicitly, so rows with the same code then point to one
            // buffer instead of each keeping its own.
            d.currency = shared(d.currency);
            from_db(q.value(6), d.gross);
            from_db(q.value(7), d.paid);
            d.deadline = q.value(8);
            docs.insert(id, std::move(d));
            if (order) *order << id;
        }
    }

    QHash<qint64, Doc> docs;

private:
    // One copy of each currency code for all rows.
    QString shared(const QString &text) {
        auto it = texts_.constFind(text);
        if (it == texts_.cend()) it = texts_.insert(text, text);
        return *it;
    }
    QHash<QString, QString> texts_;
};

// Runs one query for each condition that id_conditions yields and merges the results; an id
// without a contractor row is absent from the map.
QHash<qint64, QString> contractor_names(Session &s, const QList<qint64> &ids) {
    QHash<qint64, QString> out;
    for (const auto &[where, binds] : id_conditions(ids)) {
        QSqlQuery q = s.query(QStringLiteral("SELECT id, name FROM contractors WHERE %1").arg(where), binds);
        while (q.next()) {
            QString name;
            from_db(q.value(1), name);
            out.insert(q.value(0).toLongLong(), name);
        }
    }
    return out;
}
}  // namespace

std::vector<SettlementRow> load_settlement_rows(Session &s, const SettlementFilter &filter) {
    QVariantList binds;
    const QString where = filter_condition(filter, binds);
    DocReader reader;
    QList<qint64> selected;
    // Only this read records the order, newest issue date first and higher id first on a tie; the
    // relatives read below go into docs alone.
    reader.read(s, kColumns.arg(where) + QStringLiteral(" ORDER BY date_issue DESC, id DESC"), binds, &selected);
    const ParentLinks links = read_all_parent_links(s);
    // A thread may reach beyond the filter, for instance when only its correction matches, so the
    // related documents are loaded whatever the filter says.
    for (const auto &[ids, id_binds] : id_conditions(related_ids(selected, links))) reader.read(s, kColumns.arg(ids), id_binds);
    const std::vector<ThreadLayout> layout =
        lay_out_threads(selected, links, QSet<qint64>(reader.docs.keyBegin(), reader.docs.keyEnd()));

    QSet<qint64> contractor_ids;
    for (const ThreadLayout &t : layout) {
        // Only roots show a contractor, so only their ids are collected, each once.
        if (const OptInt c = reader.docs.value(t.root).contractor_id) contractor_ids.insert(*c);
    }
    const QHash<qint64, QString> names = contractor_names(s, contractor_ids.values());

    std::vector<SettlementRow> out;
    out.reserve(layout.size());
    for (const ThreadLayout &t : layout) {
        // This reference holds only while docs gains no entries. operator[] inserts an unknown id,
        // so every member of the layout must already be loaded.
        const Doc &root = reader.docs[t.root];
        SettlementRow r;
        r.root_id = t.root;
        r.number = root.number;
        // The members include the root, hence the minus one: three members mean two corrections.
        r.corrections = int(t.members.size()) - 1;
        r.category = root.category;
        r.type = root.type;
        if (root.contractor_id) {
            const auto name = names.constFind(*root.contractor_id);
            if (name != names.cend()) r.contractor = *name;
        }
        const QDateTime deadline = datetime_from_db(root.deadline);
        if (deadline.isValid()) r.deadline = deadline.date();
        r.currency = root.currency;
        // The amount due is the last member's gross, not a sum, while payments add up over all
        // members. A root of 1000 with 500 paid and a last correction of 800 with 300 paid give
        // due 800 and paid 800.
        r.due = reader.docs[t.members.back()].gross.value_or(0.0);
        for (qint64 m : t.members) r.paid += reader.docs[m].paid.value_or(0.0);
        r.status = settlement_status(r.due, r.paid);
        // Skipping a row here keeps the remaining ones in layout order.
        if (status_passes(filter.status, r.status)) out.push_back(std::move(r));
    }
    return out;
}

}  // namespace tarvalo
