// Back-fill of seller and buyer snapshots for invoices stored before snapshots
// existed. Progress goes to the console.
#include "database/database.h"
#include "database/models.h"
#include "database/snapshots.h"
#include "logic/console.h"

#include <QSqlError>

namespace tarvalo {

namespace {
// Treats a missing snapshot and an object without keys alike, so both get filled.
bool absent_or_empty(const OptJson &j) { return !j || j->isEmpty(); }

struct OneSided {
    qint64 id = 0;
    std::optional<InvoiceCategory> category;
    OptInt contractor_id;
    OptJson seller;
    OptJson buyer;
};

// Invoices that kept one side: the kept text decides (an empty or unreadable
// one is filled too), so each is looked at here. There are few of them.
int fill_one_sided(Session &s, const QHash<qint64, JsonObject> &contractors, const QString &company_snapshot) {
    std::vector<OneSided> rows;
    // Comparing the two IS NULL results with <> selects rows where exactly one side is NULL; rows
    // missing both are left to the bulk UPDATE in migrate_snapshots.
    QSqlQuery q = s.query(QStringLiteral("SELECT id, category, contractor_id, seller_snapshot, buyer_snapshot FROM invoices "
                                         "WHERE (seller_snapshot IS NULL) <> (buyer_snapshot IS NULL)"));
    while (q.next()) {
        OneSided r;
        r.id = q.value(0).toLongLong();
        from_db(q.value(1), r.category);
        from_db(q.value(2), r.contractor_id);
        from_db(q.value(3), r.seller);
        from_db(q.value(4), r.buyer);
        rows.push_back(std::move(r));
    }
    // Ends the SELECT before the loop below updates the same table.
    q.finish();
    const auto company = JsonObject::from_json(company_snapshot);
    int changed = 0;
    for (OneSided &r : rows) {
        // In a purchase the contractor is the seller and the own company the buyer; otherwise it
        // is the other way round. A row without a category compares unequal and is handled like a
        // sale.
        const bool purchase = r.category == InvoiceCategory::PURCHASE;
        OptJson &contractor_side = purchase ? r.seller : r.buyer;
        OptJson &company_side = purchase ? r.buyer : r.seller;
        bool filled = false;
        if (absent_or_empty(contractor_side) && r.contractor_id && contractors.contains(*r.contractor_id)) {
            contractor_side = contractors.value(*r.contractor_id);
            filled = true;
        }
        if (absent_or_empty(company_side) && company) {
            company_side = company;
            filled = true;
        }
        // Rows that gained nothing are neither written nor counted, for example when the
        // contractor no longer exists.
        if (!filled) continue;
        s.exec(QStringLiteral("UPDATE invoices SET seller_snapshot = ?, buyer_snapshot = ? WHERE id = ?"),
               {to_db(r.seller), to_db(r.buyer), r.id});
        ++changed;
    }
    return changed;
}
}  // namespace

// Returns the number of invoices that gained at least one side. Nothing here calls commit, so that
// is left to the caller.
int migrate_snapshots(Session &s) {
    print_stdout_line(QStringLiteral("Migrating existing invoices to snapshots..."));
    // Each party's document is made once, by the same code as ever, and the
    // rows take them in one statement.
    const std::optional<CompanyConfig> company = s.first<CompanyConfig>();
    const QString company_snapshot = company ? company_snapshot_basic(*company).to_json() : QString();
    // A temporary table lives as long as its connection, so one left by an earlier run that failed
    // midway must go first.
    s.exec(QStringLiteral("DROP TABLE IF EXISTS temp.backfill_contractors"));
    s.exec(QStringLiteral("CREATE TEMP TABLE backfill_contractors (id INTEGER PRIMARY KEY, snapshot TEXT NOT NULL)"));
    QSqlQuery add(s.connection());
    add.prepare(QStringLiteral("INSERT INTO temp.backfill_contractors (id, snapshot) VALUES (?, ?)"));
    QHash<qint64, JsonObject> contractors;
    for (const Contractor &c : s.select<Contractor>(QStringLiteral(
             "id IN (SELECT contractor_id FROM invoices WHERE buyer_snapshot IS NULL OR seller_snapshot IS NULL)"))) {
        const JsonObject snapshot = contractor_snapshot_basic(c);
        contractors.insert(c.id, snapshot);
        add.addBindValue(c.id);
        add.addBindValue(snapshot.to_json());
        if (!add.exec()) throw DatabaseError(QStringLiteral("Błąd zapytania do bazy danych: %1").arg(add.lastError().text()));
    }

    // Runs before the bulk UPDATE, which can itself leave rows with one side; those need not be
    // read again.
    int changed = fill_one_sided(s, contractors, company_snapshot);
    // Without a company this is a typed NULL, which makes the `? IS NOT NULL` test below false.
    const QVariant company_value = company ? QVariant(company_snapshot) : QVariant(QMetaType::fromType<QString>());
    const QString contractor_of_row =
        QStringLiteral("(SELECT snapshot FROM temp.backfill_contractors b WHERE b.id = invoices.contractor_id)");
    // The same company value fills all three placeholders. A sale with contractor 7 gets the
    // company as seller and contractor 7's document as buyer. A NULL category falls to ELSE,
    // matching fill_one_sided. The last condition skips rows for which neither party is known,
    // which keeps numRowsAffected a true count.
    QSqlQuery both = s.exec(
        QStringLiteral("UPDATE invoices SET "
                       "seller_snapshot = CASE WHEN category = 'PURCHASE' THEN %1 ELSE ? END, "
                       "buyer_snapshot = CASE WHEN category = 'PURCHASE' THEN ? ELSE %1 END "
                       "WHERE seller_snapshot IS NULL AND buyer_snapshot IS NULL "
                       "AND (? IS NOT NULL OR contractor_id IN (SELECT id FROM temp.backfill_contractors))")
            .arg(contractor_of_row),
        {company_value, company_value, company_value});
    changed += both.numRowsAffected();
    // The statement must be finished before the drop, since SQLite refuses to drop a table that a
    // running statement still uses.
    both.finish();
    s.exec(QStringLiteral("DROP TABLE temp.backfill_contractors"));
    print_stdout_line(QStringLiteral("Migrated %1 invoices.").arg(changed));
    return changed;
}

}  // namespace tarvalo
