#include "settlements/settlement_thread.h"

#include "database/relations.h"
#include "database/row_cursor.h"
#include "database/values.h"
#include "settlements/thread_layout.h"

#include <QHash>
#include <QSet>
#include <QSqlQuery>
#include <cmath>

namespace tarvalo {

QString SettlementStatus::text() const {
    switch (state) {
    case SettlementState::Settled: return QStringLiteral("Rozliczona");
    case SettlementState::Partial: return QStringLiteral("Częściowo");
    case SettlementState::Refund: return QStringLiteral("Do zwrotu");
    case SettlementState::Unpaid: break;
    }
    return QStringLiteral("Nierozliczona");
}

// remaining keeps its sign and its fractions outside the tolerance. Due 100 with 60 paid is
// Partial with 40 left; 130 paid is Refund with -30; nothing due and nothing paid is Settled.
SettlementStatus settlement_status(double due, double paid) {
    SettlementStatus s;
    s.remaining = due - paid;
    // One rule for the list, the filters, the paid flag and the bank code:
    // a remainder below the payment tolerance is no debt (100.01 paid on 100.0113).
    if (std::fabs(s.remaining) < kSettlementTolerance) {
        s.state = SettlementState::Settled;
        s.remaining = 0.0;
        return s;
    }
    // A negative remainder is tested first, so an overpaid thread is not taken for a partly paid
    // one. A paid sum of up to 0.01 still leaves the thread Unpaid.
    if (s.remaining < 0) s.state = SettlementState::Refund;
    else if (paid > 0.01) s.state = SettlementState::Partial;
    return s;
}

// A later document replaces the earlier total and is not added to it: an invoice of 100 followed
// by a correction to 80 owes 80. documents must not be empty, as latest() takes its last element.
double SettlementThread::due() const { return latest().total_gross.value_or(0.0); }

// Unlike due(), this adds up all documents, so money booked on an earlier one still counts after a
// correction.
double SettlementThread::paid() const {
    double sum = 0.0;
    for (const Invoice &d : documents) sum += d.paid_amount.value_or(0.0);
    return sum;
}

QString settlement_type_text(const Invoice &root) { return settlement_type_text(root.category, root.type); }

QString settlement_type_text(const std::optional<InvoiceCategory> &category, const std::optional<InvoiceType> &type) {
    // The type is tested before the category, so a tax document filed under purchases reads
    // "Podatek" and not "Zakup". A root without a category ends as "Zakup" unless its type
    // decides.
    if (type == InvoiceType::PODATEK) return QStringLiteral("Podatek");
    if (type == InvoiceType::INNE) return QStringLiteral("Inne");
    if (category == InvoiceCategory::SALES) return QStringLiteral("Sprzedaż");
    return QStringLiteral("Zakup");
}

namespace settlement_detail {

QString filter_condition(const SettlementFilter &filter, QVariantList &binds) {
    QString where;
    // An unknown type text selects everything, as "Wszystkie" does. "1 = 1" keeps the condition
    // valid when the date bounds are appended with AND.
    if (filter.type == u"Sprzedaż") where = QStringLiteral("category = 'SALES'");
    else if (filter.type == QLatin1String("Zakup")) where = QStringLiteral("category = 'PURCHASE' AND type NOT IN ('PODATEK', 'INNE')");
    else if (filter.type == QLatin1String("Podatek")) where = QStringLiteral("category = 'PURCHASE' AND type = 'PODATEK'");
    else if (filter.type == QLatin1String("Inne")) where = QStringLiteral("type = 'INNE'");
    else where = QStringLiteral("1 = 1");
    // The values are bound by position, so each one must be added in the order its "?" appears:
    // from, then to.
    if (filter.from.isValid()) {
        where += QStringLiteral(" AND date_issue >= ?");
        binds << datetime_to_db(QDateTime(filter.from, QTime(0, 0)));
    }
    if (filter.to.isValid()) {
        where += QStringLiteral(" AND date_issue < ?");
        // The upper bound is the next midnight, exclusive, so documents with a time of day on the
        // last day stay in: up to 31 January means before 1 February 00:00.
        binds << datetime_to_db(QDateTime(filter.to.addDays(1), QTime(0, 0)));
    }
    return where;
}

// An overpaid thread is listed among the paid ones. Any other filter text lets every status
// through.
bool status_passes(const QString &filter, const SettlementStatus &s) {
    if (filter == u"Opłacone") return s.state == SettlementState::Settled || s.state == SettlementState::Refund;
    if (filter == u"Nieopłacone") return s.state == SettlementState::Unpaid;
    if (filter == u"Częściowo") return s.state == SettlementState::Partial;
    return true;
}

}  // namespace settlement_detail

namespace {
using namespace settlement_detail;

// What the command line's list shows of a thread's documents: thousands of
// threads are read without their stored documents, snapshots and notes.
const QStringList kListedColumns{QStringLiteral("id"),           QStringLiteral("number"),
                                 QStringLiteral("category"),     QStringLiteral("type"),
                                 QStringLiteral("parent_id"),    QStringLiteral("contractor_id"),
                                 QStringLiteral("currency"),     QStringLiteral("total_gross"),
                                 QStringLiteral("paid_amount"),  QStringLiteral("payment_deadline")};

std::vector<Invoice> read_invoices(Session &s, const QStringList &columns, const QString &where,
                                   const QVariantList &binds, const QString &order_by) {
    return columns.isEmpty() ? s.select<Invoice>(where, binds, order_by)
                             : s.select_columns<Invoice>(columns, where, binds, order_by);
}

// The threads laid out in `layout`, their documents in `docs` (a member not
// there does not exist), the roots' contractors read whole.
std::vector<SettlementThread> threads_from(Session &s, const std::vector<ThreadLayout> &layout, QHash<qint64, Invoice> &docs) {
    QList<qint64> contractor_ids;
    for (const ThreadLayout &t : layout) {
        if (const auto c = docs.value(t.root).contractor_id) contractor_ids << *c;
    }
    QHash<qint64, Contractor> contractors;
    for (const auto &[where, binds] : id_conditions(QSet<qint64>(contractor_ids.begin(), contractor_ids.end()).values())) {
        for (Contractor &c : s.select<Contractor>(where, binds)) contractors.insert(c.id, std::move(c));
    }
    std::vector<SettlementThread> out;
    out.reserve(layout.size());
    for (const ThreadLayout &l : layout) {
        SettlementThread t;
        t.root = docs.value(l.root);
        // Each document is a member of one thread only: moved, not copied.
        for (qint64 m : l.members) t.documents.push_back(docs.take(m));
        if (t.root.contractor_id && contractors.contains(*t.root.contractor_id)) t.contractor = contractors.value(*t.root.contractor_id);
        out.push_back(std::move(t));
    }
    return out;
}

// The threads of the `selected` documents (newest first): their related
// documents read by id with the same `columns` (empty: everything).
std::vector<SettlementThread> threads_of(Session &s, std::vector<Invoice> selected_docs, const ParentLinks &links,
                                         const ChildLinks &children, const QStringList &columns) {
    QHash<qint64, Invoice> docs;
    QList<qint64> selected;
    selected.reserve(qsizetype(selected_docs.size()));
    for (Invoice &d : selected_docs) {
        selected << d.id;
        docs.insert(d.id, std::move(d));
    }
    for (const auto &[where, binds] : id_conditions(related_ids(selected, links, children))) {
        for (Invoice &d : read_invoices(s, columns, where, binds, {})) docs.insert(d.id, std::move(d));
    }
    const std::vector<ThreadLayout> layout =
        lay_out_threads(selected, links, children, [&docs](qint64 id) { return docs.contains(id); });
    return threads_from(s, layout, docs);
}
}  // namespace

void each_settlement_thread(Session &s, const SettlementFilter &filter,
                            const std::function<void(SettlementThread &&)> &thread, std::size_t slice_size) {
    QVariantList binds;
    const QString where = filter_condition(filter, binds);
    const ParentLinks links = read_all_parent_links(s);
    const ChildLinks children = children_of(links);
    // The threads are laid out over the whole selection first (which documents
    // are roots decides where the others belong), from ids alone: newest first,
    // as the list shows them, each root once, at its newest document.
    QList<qint64> selected;
    s.each_row(QStringLiteral("SELECT id FROM invoices WHERE %1 ORDER BY date_issue DESC, id DESC").arg(where), binds,
               [&selected](const RowCursor &row) { selected << row.integer(0); });
    // Which documents a chain reaches exist (a parent may have been deleted);
    // a document without links is a thread of its own and never asked about.
    QSet<qint64> present;
    for (const qint64 id : selected) {
        if (links.contains(id) || children.contains(id)) present.insert(id);
    }
    const QList<qint64> related = related_ids(selected, links, children);
    s.each_row(QStringLiteral("SELECT id FROM invoices WHERE id ") + kIdsIn,
               {id_list(std::vector<qint64>(related.begin(), related.end()))},
               [&present](const RowCursor &row) { present.insert(row.integer(0)); });
    const std::vector<ThreadLayout> layout =
        lay_out_threads(selected, links, children, [&present](qint64 id) { return present.contains(id); });
    selected.clear();
    selected.squeeze();

    // Then a slice of threads at a time: their documents read by id, handed over, let go.
    for (std::size_t start = 0; start < layout.size(); start += slice_size) {
        const std::vector<ThreadLayout> part(layout.begin() + qsizetype(start),
                                             layout.begin() + qsizetype(std::min(layout.size(), start + slice_size)));
        std::vector<qint64> member_ids;
        for (const ThreadLayout &l : part) member_ids.insert(member_ids.end(), l.members.begin(), l.members.end());
        QHash<qint64, Invoice> docs;
        for (Invoice &d : read_invoices(s, kListedColumns, QStringLiteral("id ") + kIdsIn, {id_list(member_ids)}, {})) {
            docs.insert(d.id, std::move(d));
        }
        for (SettlementThread &t : threads_from(s, part, docs)) {
            if (!t.documents.empty() && status_passes(filter.status, t.status())) thread(std::move(t));
        }
    }
}

std::vector<SettlementThread> load_settlement_threads(Session &s, const SettlementFilter &filter) {
    std::vector<SettlementThread> out;
    each_settlement_thread(s, filter, [&out](SettlementThread &&t) { out.push_back(std::move(t)); });
    return out;
}

std::optional<SettlementThread> load_settlement_thread(Session &s, qint64 invoice_id) {
    std::vector<Invoice> selected = s.select<Invoice>(QStringLiteral("id = ?"), {invoice_id});
    if (selected.empty()) return std::nullopt;
    const ParentLinks links = read_parent_links_around(s, invoice_id);
    std::vector<SettlementThread> t = threads_of(s, std::move(selected), links, children_of(links), QStringList());
    if (t.empty() || t.front().documents.empty()) return std::nullopt;
    return std::move(t.front());
}

}  // namespace tarvalo
