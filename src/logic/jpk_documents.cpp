#include "logic/jpk_documents.h"

#include "database/relations.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QHash>
#include <QJsonObject>
#include <QSqlRecord>
#include <unordered_set>

namespace tarvalo {

namespace {
// "YYYY-MM-DD HH:MM:SS[.ffffff]" as a wall-clock time. The files compare and
// show these only by their calendar parts, and reading them without the
// local time zone saves a look at the zone file per value.
QDateTime wall_clock(const QVariant &v) {
    if (v.isNull()) return {};
    const QString t = v.toString();
    if (t.size() < 10) return {};
    const QDate d(QStringView(t).mid(0, 4).toInt(), QStringView(t).mid(5, 2).toInt(), QStringView(t).mid(8, 2).toInt());
    QTime time(0, 0);
    if (t.size() >= 19) time = QTime(QStringView(t).mid(11, 2).toInt(), QStringView(t).mid(14, 2).toInt(), QStringView(t).mid(17, 2).toInt());
    return d.isValid() ? QDateTime(d, time.isValid() ? time : QTime(0, 0), Qt::UTC) : QDateTime();
}

// The party keys the files read from a snapshot; a text that is not a JSON
// object is no snapshot. Snapshots repeat (the company's own on every sale, a
// buyer's on each of its invoices), so each distinct text is parsed once per
// load and its copies share it.
class SnapshotCache {
public:
    // `v` holds the stored text's UTF-8 bytes (read as a BLOB: no conversion
    // of the long texts to UTF-16 and back only to find them seen before).
    OptJson party(const QVariant &v) {
        if (v.isNull()) return std::nullopt;
        const QByteArray text = v.toByteArray();
        auto it = parsed_.constFind(text);
        if (it == parsed_.constEnd()) it = parsed_.insert(text, parse(text));
        return *it;
    }

private:
    static OptJson parse(const QByteArray &text) {
        // Bytes that are not UTF-8 (never written by the program) are read
        // with replacement characters, as the text read of them gave.
        const QJsonDocument doc = QJsonDocument::fromJson(text.isValidUtf8() ? text : QString::fromUtf8(text).toUtf8());
        if (!doc.isObject()) return std::nullopt;
        const QJsonObject o = doc.object();
        JsonObject out;
        for (const char *key : {"name", "company_name", "nip", "country_code", "address", "postal_code", "city"}) {
            const QString k = QString::fromLatin1(key);
            if (o.contains(k)) out.set(k, o.value(k));
        }
        return out;
    }

    QHash<QByteArray, OptJson> parsed_;
};

// jpk_invoice_columns() with the snapshots read as their bytes.
const QString &invoice_select() {
    static const QString cols = [] {
        QString c = jpk_invoice_columns();
        for (const char *name : {"seller_snapshot", "buyer_snapshot"}) {
            const QString n = QString::fromLatin1(name);
            c.replace(n, QStringLiteral("CAST(%1 AS BLOB) AS %1").arg(n));
        }
        return c;
    }();
    return cols;
}

std::vector<Invoice> read_invoices(Session &s, const QString &where, const QVariantList &binds, SnapshotCache &snapshots) {
    QSqlQuery q = s.query(QStringLiteral("SELECT %1 FROM invoices WHERE %2 ORDER BY date_issue, id")
                              .arg(invoice_select(), where),
                          binds);
    // Only the selected columns are set, on copies of one record made once.
    const auto &cols = Table<Invoice>::columns();
    const QSqlRecord rec = q.record();
    std::vector<std::pair<const Column<Invoice> *, int>> present;
    for (const auto &c : cols) {
        if (const int pos = rec.indexOf(c.info.name); pos >= 0) present.emplace_back(&c, pos);
    }
    const int buyer_pos = rec.indexOf(QStringLiteral("buyer_snapshot"));
    const int seller_pos = rec.indexOf(QStringLiteral("seller_snapshot"));
    const Invoice blank;
    std::vector<Invoice> out;
    while (q.next()) {
        Invoice inv = blank;
        for (const auto &[c, pos] : present) {
            const QVariant v = q.value(pos);
            if (c->info.kind == ColKind::DateTime) c->set(inv, QVariant(wall_clock(v)));
            else if (c->info.kind != ColKind::Json) c->set(inv, v);
        }
        inv.buyer_snapshot = snapshots.party(q.value(buyer_pos));
        inv.seller_snapshot = snapshots.party(q.value(seller_pos));
        out.push_back(std::move(inv));
    }
    return out;
}

bool earlier(const Invoice &a, const Invoice &b) {
    if (a.date_issue != b.date_issue) return a.date_issue < b.date_issue;
    return a.id < b.id;
}
}  // namespace

const QString &jpk_invoice_columns() {
    static const QString cols = QStringLiteral(
        "id, number, category, type, contractor_id, date_issue, date_sale, price_type, currency, currency_rate, "
        "total_net, total_gross, is_paid, paid_amount, paid_date, parent_id, ksef_number, environment, "
        "is_sent_to_ksef, is_cash_accounting, is_self_billing, is_reverse_charge, is_split_payment, is_fp, is_tp, "
        "is_exempt, exemption_basis_type, exemption_basis, margin_procedure_type, related_invoice_number, correction_reason, seller_snapshot, buyer_snapshot, receipt_date, "
        "is_triangular, is_new_transport_intra, new_vehicle_first_use, new_vehicle_kind, new_vehicle_usage");
    return cols;
}

const JpkDocument *JpkDocumentSet::before(const JpkDocument &correction) const {
    const auto parent_id = correction.invoice.parent_id;
    if (!parent_id) return nullptr;
    const JpkDocument *best = nullptr;
    for (const auto &[id, doc] : chain) {
        const Invoice &c = doc.invoice;
        if (c.type != InvoiceType::KOREKTA || c.parent_id != parent_id || c.id == correction.invoice.id) continue;
        if (!earlier(c, correction.invoice)) continue;
        if (!best || earlier(best->invoice, c)) best = &doc;
    }
    if (best) return best;
    auto it = chain.find(*parent_id);
    return it == chain.end() ? nullptr : &it->second;
}

JpkDocumentSet load_jpk_documents(Session &s, const QString &where, const QVariantList &binds,
                                  const std::function<bool(const JpkDocument &)> &keep) {
    JpkDocumentSet set;
    std::vector<qint64> contractor_ids;
    std::unordered_set<qint64> seen_contractors;
    SnapshotCache snapshots;
    for (Invoice &inv : read_invoices(s, where, binds, snapshots)) {
        if (inv.contractor_id && seen_contractors.insert(*inv.contractor_id).second) contractor_ids.push_back(*inv.contractor_id);
        set.documents.push_back({std::move(inv), {}, std::nullopt});
    }
    if (!contractor_ids.empty()) {
        std::unordered_map<qint64, Contractor> contractors;
        for (Contractor &c : s.select<Contractor>(QStringLiteral("id %1").arg(kIdsIn), {id_list(contractor_ids)})) {
            const qint64 id = c.id;
            contractors.emplace(id, std::move(c));
        }
        for (auto &d : set.documents) {
            if (!d.invoice.contractor_id) continue;
            if (auto c = contractors.find(*d.invoice.contractor_id); c != contractors.end()) d.contractor = c->second;
        }
    }
    // What the caller leaves out needs neither its items nor its chain.
    if (keep) std::erase_if(set.documents, [&keep](const JpkDocument &d) { return !keep(d); });

    std::vector<qint64> ids, parent_ids;
    std::unordered_set<qint64> seen_parents;
    for (const auto &d : set.documents) {
        const Invoice &inv = d.invoice;
        ids.push_back(inv.id);
        if (inv.type == InvoiceType::KOREKTA && inv.parent_id && seen_parents.insert(*inv.parent_id).second)
            parent_ids.push_back(*inv.parent_id);
    }

    // The corrected invoices and every correction of them: enough to find the
    // document before each correction of the set.
    std::vector<qint64> chain_ids;
    if (!parent_ids.empty()) {
        const QString list = id_list(parent_ids);
        for (Invoice &inv : read_invoices(s,
                                          QStringLiteral("id %1 OR (type = 'KOREKTA' AND parent_id %1)").arg(kIdsIn),
                                          {list, list}, snapshots)) {
            chain_ids.push_back(inv.id);
            const qint64 id = inv.id;
            set.chain.emplace(id, JpkDocument{std::move(inv), {}, std::nullopt});
        }
    }

    std::unordered_map<qint64, JpkDocument *> by_id;
    for (auto &d : set.documents) by_id.emplace(d.invoice.id, &d);
    std::vector<qint64> item_owner_ids = ids;
    item_owner_ids.insert(item_owner_ids.end(), chain_ids.begin(), chain_ids.end());
    if (!item_owner_ids.empty()) {
        for (InvoiceItem &item : s.select<InvoiceItem>(QStringLiteral("invoice_id %1").arg(kIdsIn),
                                                       {id_list(item_owner_ids)},
                                                       QStringLiteral("invoice_id, \"index\", id"))) {
            const qint64 owner = item.invoice_id.value_or(0);
            if (auto c = set.chain.find(owner); c != set.chain.end()) c->second.items.push_back(item);
            if (auto d = by_id.find(owner); d != by_id.end()) d->second->items.push_back(std::move(item));
        }
    }
    return set;
}

}  // namespace tarvalo
