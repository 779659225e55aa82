#include "settlements/settlement_thread.h"

#include "database/values.h"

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
    if (s.remaining < 0) s.state = SettlementState::Refund;
    else if (paid > 0.01) s.state = SettlementState::Partial;
    return s;
}

double SettlementThread::due() const { return latest().total_gross.value_or(0.0); }

double SettlementThread::paid() const {
    double sum = 0.0;
    for (const Invoice &d : documents) sum += d.paid_amount.value_or(0.0);
    return sum;
}

QString settlement_type_text(const Invoice &root) {
    if (root.type == InvoiceType::PODATEK) return QStringLiteral("Podatek");
    if (root.type == InvoiceType::INNE) return QStringLiteral("Inne");
    if (root.category == InvoiceCategory::SALES) return QStringLiteral("Sprzedaż");
    return QStringLiteral("Zakup");
}

namespace {
// What a list row shows of a thread's documents: a year's thousands of
// threads are read without their stored documents, snapshots and notes.
const QStringList kListedColumns{QStringLiteral("id"),           QStringLiteral("number"),
                                 QStringLiteral("category"),     QStringLiteral("type"),
                                 QStringLiteral("parent_id"),    QStringLiteral("contractor_id"),
                                 QStringLiteral("currency"),     QStringLiteral("total_gross"),
                                 QStringLiteral("paid_amount"),  QStringLiteral("payment_deadline")};

QString type_condition(const QString &type) {
    if (type == u"Sprzedaż") return QStringLiteral("category = 'SALES'");
    if (type == QLatin1String("Zakup")) return QStringLiteral("category = 'PURCHASE' AND type NOT IN ('PODATEK', 'INNE')");
    if (type == QLatin1String("Podatek")) return QStringLiteral("category = 'PURCHASE' AND type = 'PODATEK'");
    if (type == QLatin1String("Inne")) return QStringLiteral("type = 'INNE'");
    return QStringLiteral("1 = 1");
}

bool status_passes(const QString &filter, const SettlementStatus &s) {
    if (filter == u"Opłacone") return s.state == SettlementState::Settled || s.state == SettlementState::Refund;
    if (filter == u"Nieopłacone") return s.state == SettlementState::Unpaid;
    if (filter == u"Częściowo") return s.state == SettlementState::Partial;
    return true;
}

// Threads of the given roots: members, root contractors and item counts read
// in three queries.
// `root_sql` selects the root ids (with `binds`); `roots` gives their order.
// `columns`: what is read of each document (empty: everything).
std::vector<SettlementThread> threads_of_roots(Session &s, const QList<qint64> &roots, const QString &root_sql,
                                               const QVariantList &binds, const QStringList &columns = {}) {
    std::vector<SettlementThread> out;
    if (roots.isEmpty()) return out;
    const QSet<qint64> root_set(roots.begin(), roots.end());
    const QString root_list = root_sql;
    // Every descendant, with the root it belongs to (a chain is at most ten links long).
    const QString member_sql =
        QStringLiteral("id IN (WITH RECURSIVE t(id, depth) AS (SELECT id, 0 FROM invoices WHERE id IN (%1) "
                       "UNION SELECT i.id, t.depth + 1 FROM invoices i JOIN t ON i.parent_id = t.id WHERE t.depth < 10) "
                       "SELECT id FROM t)")
            .arg(root_list);
    const std::vector<Invoice> members = columns.isEmpty()
                                             ? s.select<Invoice>(member_sql, binds, QStringLiteral("id"))
                                             : s.select_columns<Invoice>(columns, member_sql, binds, QStringLiteral("id"));
    QHash<qint64, const Invoice *> by_id;
    for (const Invoice &m : members) by_id.insert(m.id, &m);
    QHash<qint64, qint64> root_of;
    for (const Invoice &m : members) {
        qint64 id = m.id;
        for (int step = 0; step <= 10 && by_id.contains(id); ++step) {
            const Invoice *cur = by_id.value(id);
            if (root_set.contains(cur->id)) break;
            if (!cur->parent_id) break;
            id = *cur->parent_id;
        }
        root_of.insert(m.id, id);
    }
    QHash<qint64, int> items;
    QSqlQuery q = s.query(QStringLiteral("SELECT invoice_id, COUNT(*) FROM invoice_items WHERE invoice_id IN (%1) GROUP BY invoice_id")
                              .arg(root_list),
                          binds);
    while (q.next()) items.insert(q.value(0).toLongLong(), q.value(1).toInt());
    QHash<qint64, Contractor> contractors;
    for (Contractor &c : s.select<Contractor>(
             QStringLiteral("id IN (SELECT contractor_id FROM invoices WHERE id IN (%1))").arg(root_list), binds))
        contractors.insert(c.id, c);
    QHash<qint64, size_t> position;
    out.reserve(size_t(roots.size()));
    for (qint64 r : roots) {
        if (!by_id.contains(r)) continue;
        SettlementThread t;
        t.root = *by_id.value(r);
        t.items_of_root = items.value(r);
        if (t.root.contractor_id && contractors.contains(*t.root.contractor_id)) t.contractor = contractors.value(*t.root.contractor_id);
        position.insert(r, out.size());
        out.push_back(std::move(t));
    }
    for (const Invoice &m : members) {  // in id order
        const qint64 r = root_of.value(m.id);
        if (position.contains(r)) out[position.value(r)].documents.push_back(m);
    }
    return out;
}

// The roots of the invoices matching `where`: parent links followed up to ten
// steps; `columns` is what is selected per invoice ("start, id" or "id").
QString roots_sql(const QString &where, const QString &columns) {
    return QStringLiteral("WITH RECURSIVE up(start, id, parent, depth) AS ("
                          "SELECT id, id, parent_id, 0 FROM invoices WHERE %1 "
                          "UNION ALL SELECT up.start, i.id, i.parent_id, up.depth + 1 FROM invoices i JOIN up ON i.id = up.parent "
                          "WHERE up.depth < 10) "
                          "SELECT %2 FROM up u WHERE parent IS NULL OR depth = 10 OR NOT EXISTS "
                          "(SELECT 1 FROM invoices p WHERE p.id = u.parent)")
        .arg(where, columns);
}

QHash<qint64, qint64> roots_of(Session &s, const QString &where, const QVariantList &binds) {
    QHash<qint64, qint64> out;
    QSqlQuery q = s.query(roots_sql(where, QStringLiteral("start, id")), binds);
    while (q.next()) out.insert(q.value(0).toLongLong(), q.value(1).toLongLong());
    return out;
}
}  // namespace

std::vector<SettlementThread> load_settlement_threads(Session &s, const SettlementFilter &filter) {
    QString where = type_condition(filter.type);
    QVariantList binds;
    if (filter.from.isValid()) {
        where += QStringLiteral(" AND date_issue >= ?");
        binds << datetime_to_db(QDateTime(filter.from, QTime(0, 0)));
    }
    if (filter.to.isValid()) {
        where += QStringLiteral(" AND date_issue < ?");
        binds << datetime_to_db(QDateTime(filter.to.addDays(1), QTime(0, 0)));
    }
    // Newest first, as the list shows them; each root once, at its newest document.
    QList<qint64> selected;
    QSqlQuery q = s.query(QStringLiteral("SELECT id FROM invoices WHERE %1 ORDER BY date_issue DESC, id DESC").arg(where), binds);
    while (q.next()) selected << q.value(0).toLongLong();
    const QHash<qint64, qint64> root = roots_of(s, where, binds);
    QList<qint64> roots;
    QSet<qint64> seen;
    for (qint64 id : selected) {
        const qint64 r = root.value(id, id);
        if (seen.contains(r)) continue;
        seen.insert(r);
        roots << r;
    }
    std::vector<SettlementThread> threads =
        threads_of_roots(s, roots, roots_sql(where, QStringLiteral("id")), binds, kListedColumns);
    std::vector<SettlementThread> out;
    out.reserve(threads.size());
    for (SettlementThread &t : threads) {
        if (!t.documents.empty() && status_passes(filter.status, t.status())) out.push_back(std::move(t));
    }
    return out;
}

std::optional<SettlementThread> load_settlement_thread(Session &s, qint64 invoice_id) {
    const QHash<qint64, qint64> root = roots_of(s, QStringLiteral("id = ?"), {invoice_id});
    if (!root.contains(invoice_id)) return std::nullopt;
    std::vector<SettlementThread> t = threads_of_roots(s, {root.value(invoice_id)}, QStringLiteral("?"), {root.value(invoice_id)});
    if (t.empty() || t.front().documents.empty()) return std::nullopt;
    return std::move(t.front());
}

}  // namespace tarvalo
