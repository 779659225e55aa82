// Back-fill of seller and buyer snapshots for invoices stored before snapshots
// existed. Progress goes to standard output.
#include "database/database.h"
#include "database/models.h"
#include "database/snapshots.h"
#include "logic/console.h"

#include <QSqlRecord>

namespace tarvalo {

namespace {
void print_line(const QString &s) { print_stdout_line(s); }

bool absent_or_empty(const OptJson &j) { return !j || j->isEmpty(); }
}  // namespace

void migrate_snapshots() {
    Session s = get_db();
    print_line(QStringLiteral("Checking for missing snapshot columns..."));
    const QSqlRecord cols = s.connection().record(QStringLiteral("invoices"));
    if (cols.indexOf(QStringLiteral("seller_snapshot")) < 0) {
        print_line(QStringLiteral("Adding seller_snapshot column..."));
        s.exec(QStringLiteral("ALTER TABLE invoices ADD COLUMN seller_snapshot TEXT"));
    }
    if (cols.indexOf(QStringLiteral("buyer_snapshot")) < 0) {
        print_line(QStringLiteral("Adding buyer_snapshot column..."));
        s.exec(QStringLiteral("ALTER TABLE invoices ADD COLUMN buyer_snapshot TEXT"));
    }
    s.commit();

    print_line(QStringLiteral("Migrating existing invoices to snapshots..."));
    std::vector<Invoice> invoices =
        s.select<Invoice>(QStringLiteral("buyer_snapshot IS NULL OR seller_snapshot IS NULL"));
    const std::optional<CompanyConfig> company = s.first<CompanyConfig>();
    const JsonObject company_snapshot = company ? company_snapshot_basic(*company) : JsonObject();

    // Contractors are read once for the whole batch.
    QHash<qint64, Contractor> contractors;
    for (const Contractor &c : s.select<Contractor>(
             QStringLiteral("id IN (SELECT contractor_id FROM invoices WHERE buyer_snapshot IS NULL OR seller_snapshot IS NULL)"))) {
        contractors.insert(c.id, c);
    }

    int count = 0;
    for (Invoice &inv : invoices) {
        const bool purchase = inv.category == InvoiceCategory::PURCHASE;
        OptJson &contractor_side = purchase ? inv.seller_snapshot : inv.buyer_snapshot;
        OptJson &company_side = purchase ? inv.buyer_snapshot : inv.seller_snapshot;
        bool changed = false;
        if (absent_or_empty(contractor_side) && inv.contractor_id && contractors.contains(*inv.contractor_id)) {
            contractor_side = contractor_snapshot_basic(contractors.value(*inv.contractor_id));
            changed = true;
        }
        if (absent_or_empty(company_side) && !company_snapshot.isEmpty()) {
            company_side = company_snapshot;
            changed = true;
        }
        if (changed) {
            s.exec(QStringLiteral("UPDATE invoices SET seller_snapshot = ?, buyer_snapshot = ? WHERE id = ?"),
                   {to_db(inv.seller_snapshot), to_db(inv.buyer_snapshot), inv.id});
        }
        ++count;
    }
    s.commit();
    print_line(QStringLiteral("Migrated %1 invoices.").arg(count));
}

}  // namespace tarvalo
