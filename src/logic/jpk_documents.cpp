#include "logic/jpk_documents.h"

#include "database/relations.h"
#include "database/row_cursor.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QHash>
#include <QJsonObject>
#include <algorithm>
#include <cstring>
#include <unordered_set>

namespace tarvalo {

namespace {
// "YYYY-MM-DD HH:MM:SS[.ffffff]" as a wall-clock time. The files compare and
// show these only by their calendar parts, and reading them without the
// local time zone saves a look at the zone file per value.
// The number of `n` characters from `from`: plain digits read directly, anything else as toInt reads it.
int number_at(QStringView t, qsizetype from, qsizetype n) {
    int value = 0;
    for (qsizetype i = from; i < from + n; ++i) {
        const char16_t c = t[i].unicode();
        if (c < u'0' || c > u'9') return t.mid(from, n).toInt();
        value = value * 10 + (c - u'0');
    }
    return value;
}

QDateTime wall_clock(const QVariant &v) {
    if (v.isNull()) return {};
    const QString t = v.toString();
    if (t.size() < 10) return {};
    const QDate d(number_at(t, 0, 4), number_at(t, 5, 2), number_at(t, 8, 2));
    QTime time(0, 0);
    if (t.size() >= 19) time = QTime(number_at(t, 11, 2), number_at(t, 14, 2), number_at(t, 17, 2));
    return d.isValid() ? QDateTime(d, time.isValid() ? time : QTime(0, 0), Qt::UTC) : QDateTime();
}

// The party keys the files read from a snapshot; a text that is not a JSON
// object is no snapshot. Snapshots repeat (the company's own on every sale, a
// buyer's on each of its invoices), so each distinct text is parsed once per
// load and its copies share it.
class SnapshotCache {
public:
    // Looked up by the stored UTF-8 bytes: the long texts are neither copied
    // nor converted only to be found seen before.
    OptJson party(const RowCursor &row, int column) {
        if (row.is_null(column)) return std::nullopt;
        const QByteArrayView text = row.text(column);
        auto it = parsed_.constFind(QByteArray::fromRawData(text.data(), text.size()));
        if (it == parsed_.constEnd()) {
            const QByteArray stored = text.toByteArray();
            // Bytes SQLite reads otherwise (never written by the program) are read as it reads them.
            it = parsed_.insert(stored, parse(reads_as_utf8(stored) ? stored : row.value(column).toString().toUtf8()));
        }
        return *it;
    }

private:
    static OptJson parse(const QByteArray &text) {
        const QJsonDocument doc = QJsonDocument::fromJson(text);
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

// The declared column of R for each of `names`, in that order (nullptr for a
// name R does not declare).
template <class R> std::vector<const Column<R> *> columns_named(const QString &names) {
    std::vector<const Column<R> *> out;
    for (const QString &name : names.split(QStringLiteral(", "))) {
        const Column<R> *found = nullptr;
        for (const auto &c : Table<R>::columns()) {
            if (c.info.name == name) found = &c;
        }
        out.push_back(found);
    }
    return out;
}

// Sets the columns of `record` from a row read in the order of `columns`:
// times as wall-clock times, JSON columns left to the caller.
template <class R> void read_row(const RowCursor &row, const std::vector<const Column<R> *> &columns, R &record) {
    for (int i = 0; i < int(columns.size()); ++i) {
        const Column<R> *c = columns[size_t(i)];
        if (!c || c->info.kind == ColKind::Json) continue;
        if (c->info.kind == ColKind::DateTime) c->set(record, QVariant(wall_clock(row.value(i))));
        else c->set(record, row.value(i));
    }
}

// Where a row falls in ORDER BY date_issue, id, as SQLite orders the stored
// values: NULL first, then numbers, then texts by their bytes, then blobs.
struct IssueOrder {
    int storage = 0;
    double number = 0.0;
    qint64 integer = 0;
    bool is_integer = false;
    QByteArray bytes;
    qint64 id = 0;

    static IssueOrder of(const RowCursor &row, int column, qint64 id) {
        IssueOrder k;
        k.id = id;
        if (row.is_null(column)) return k;
        const QVariant v = row.value(column);
        if (v.typeId() == QMetaType::LongLong) {
            k.storage = 1;
            k.is_integer = true;
            k.integer = v.toLongLong();
            k.number = double(k.integer);
        } else if (v.typeId() == QMetaType::Double) {
            k.storage = 1;
            k.number = v.toDouble();
        } else if (v.typeId() == QMetaType::QByteArray) {
            k.storage = 3;
            k.bytes = v.toByteArray();
        } else {
            k.storage = 2;
            k.bytes = row.text(column).toByteArray();
        }
        return k;
    }
    bool operator<(const IssueOrder &o) const {
        if (storage != o.storage) return storage < o.storage;
        if (storage == 1) {
            if (is_integer && o.is_integer) {
                if (integer != o.integer) return integer < o.integer;
            } else if (number != o.number) {
                return number < o.number;
            }
        } else if (storage > 1) {
            if (const int c = std::memcmp(bytes.constData(), o.bytes.constData(), size_t(std::min(bytes.size(), o.bytes.size()))))
                return c < 0;
            if (bytes.size() != o.bytes.size()) return bytes.size() < o.bytes.size();
        }
        return id < o.id;
    }
};

std::vector<Invoice> read_invoices(Session &s, const QString &where, const QVariantList &binds, SnapshotCache &snapshots) {
    static const auto columns = columns_named<Invoice>(jpk_invoice_columns());
    static const QStringList names = jpk_invoice_columns().split(QStringLiteral(", "));
    static const int buyer_pos = int(names.indexOf(QStringLiteral("buyer_snapshot")));
    static const int seller_pos = int(names.indexOf(QStringLiteral("seller_snapshot")));
    static const int issue_pos = int(names.indexOf(QStringLiteral("date_issue")));
    static const int id_pos = int(names.indexOf(QStringLiteral("id")));
    // Only the selected columns are set, on copies of one record made once.
    const Invoice blank;
    std::vector<Invoice> read;
    std::vector<IssueOrder> keys;
    // Sorted here rather than by the query: where no index gives the order
    // (the register's three ranges), SQLite would sort the wide rows themselves.
    s.each_row(QStringLiteral("SELECT %1 FROM invoices WHERE %2").arg(jpk_invoice_columns(), where), binds,
               [&](const RowCursor &row) {
                   Invoice inv = blank;
                   read_row(row, columns, inv);
                   inv.buyer_snapshot = snapshots.party(row, buyer_pos);
                   inv.seller_snapshot = snapshots.party(row, seller_pos);
                   keys.push_back(IssueOrder::of(row, issue_pos, row.integer(id_pos)));
                   read.push_back(std::move(inv));
               });
    std::vector<std::size_t> order(read.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&keys](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
    std::vector<Invoice> out;
    out.reserve(read.size());
    for (std::size_t i : order) out.push_back(std::move(read[i]));
    return out;
}

// The item columns the files read.
const QString &item_columns() {
    static const QString cols = QStringLiteral(
        "id, invoice_id, index, product_name, pkwiu, gtu, quantity, unit, net_price, vat_rate, vat_rate_name, gross_value, "
        "vat_rate_kind, gross_price");
    return cols;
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
        "is_triangular, is_new_transport_intra, new_vehicle_first_use, new_vehicle_kind, new_vehicle_usage, "
        "correction_effect, correction_effect_date, tax_point_date");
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
        // Only the columns the files read: the rest of a contractor is not looked at.
        static const QString contractor_columns =
            QStringLiteral("id, name, address, postal_code, city, nip, country_code, is_vat_payer");
        static const auto columns = columns_named<Contractor>(contractor_columns);
        std::unordered_map<qint64, Contractor> contractors;
        const Contractor blank;
        s.each_row(QStringLiteral("SELECT %1 FROM contractors WHERE id %2").arg(contractor_columns, kIdsIn), {id_list(contractor_ids)},
                   [&](const RowCursor &row) {
                       Contractor c = blank;
                       read_row(row, columns, c);
                       const qint64 id = c.id;
                       contractors.emplace(id, std::move(c));
                   });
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
        static const auto columns = columns_named<InvoiceItem>(item_columns());
        static const QString select = [] {
            QStringList quoted;
            for (const QString &name : item_columns().split(QStringLiteral(", "))) quoted << quote_ident(name);
            return QStringLiteral("SELECT %1 FROM invoice_items WHERE invoice_id %2 ORDER BY invoice_id, \"index\", id")
                .arg(quoted.join(QStringLiteral(", ")), kIdsIn);
        }();
        s.each_row(select, {id_list(item_owner_ids)}, [&](const RowCursor &row) {
            InvoiceItem item;
            read_row(row, columns, item);
            const qint64 owner = item.invoice_id.value_or(0);
            if (auto c = set.chain.find(owner); c != set.chain.end()) c->second.items.push_back(item);
            if (auto d = by_id.find(owner); d != by_id.end()) d->second->items.push_back(std::move(item));
        });
    }
    return set;
}

}  // namespace tarvalo
