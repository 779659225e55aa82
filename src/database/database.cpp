#include "database/database.h"

#include "database/default_rates.h"
#include "database/exact_amounts.h"
#include "database/ksef_tables.h"
#include "database/models.h"
#include "database/secret_upgrade.h"
#include "database/utils_paths.h"
#include "logic/private_files.h"
#include "settlements/payments.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMutex>
#include <QSqlRecord>

Q_LOGGING_CATEGORY(lcDatabase, "database")

namespace tarvalo {

namespace {
QMutex g_path_mutex;
QString g_path;

template <class R> void create_table(Session &s) { s.exec(create_table_sql<R>()); }

// Upgrade steps that failed in this run; the upgrade reports them together.
QStringList g_upgrade_failures;

// Every record of the model, so that creation and upgrade leave no table out.
template <class... R> struct RecordList {
    template <class F> static void each(F &&f) { (f.template operator()<R>(), ...); }
};
using AllRecords = RecordList<NumberingSetting, CompanyConfig, VatRate, LumpSumRate, Contractor, Product, Invoice,
                              InvoiceItem, InvoicePaymentBreakdown, Payment, BankEntry, RecurringInvoice, EmailLog, User>;

// Runs `f` so that a failure undoes only its own changes, keeping the rest of
// the transaction.
template <class F> void in_savepoint(Session &s, F &&f) {
    s.exec(QStringLiteral("SAVEPOINT upgrade_step"));
    try {
        f();
    } catch (...) {
        try {
            s.exec(QStringLiteral("ROLLBACK TO upgrade_step"));
            s.exec(QStringLiteral("RELEASE upgrade_step"));
        } catch (const DatabaseError &) {
            // An interrupted statement has ended the whole transaction already.
        }
        throw;
    }
    s.exec(QStringLiteral("RELEASE upgrade_step"));
}

template <class R> void add_missing_columns(Session &s, const QStringList &tables) {
    const QString table = QString::fromLatin1(Table<R>::name);
    if (!tables.contains(table)) return;
    const QSqlRecord present = s.connection().record(table);
    for (const auto &c : Table<R>::columns()) {
        if (present.indexOf(c.info.name) >= 0) continue;
        qCInfo(lcDatabase).noquote() << QStringLiteral("Wykryto brakującą kolumnę: %1.%2. Dodawanie...").arg(table, c.info.name);
        try {
            // Each addition stands by itself: a column that cannot be added leaves the others.
            in_savepoint(s, [&] {
                // Quoted: "index" of invoice_items is an SQL keyword.
                s.exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3")
                           .arg(quote_ident(table), quote_ident(c.info.name), c.info.upgrade_type()));
                // Existing rows take what a new row gets (an old company stays a VAT payer).
                const QVariant fallback = c.get(R{});
                if (!fallback.isNull()) {
                    s.exec(QStringLiteral("UPDATE %1 SET %2 = ?").arg(quote_ident(table), quote_ident(c.info.name)),
                           {fallback});
                }
            });
            qCInfo(lcDatabase).noquote() << QStringLiteral("Dodano kolumnę %1 do %2").arg(c.info.name, table);
        } catch (const DatabaseError &e) {
            const QString failure =
                QStringLiteral("Nie udało się dodać kolumny %1.%2: %3").arg(table, c.info.name, e.message());
            qCCritical(lcDatabase).noquote() << failure;
            g_upgrade_failures << failure;
        }
    }
}

struct IndexDef {
    const char *name;
    const char *table;
    const char *columns;
    bool unique;  // a rule of the model; the others only speed up queries
    const char *where = nullptr;  // a partial index: only these rows
};

// Indexes of earlier versions that are gone. A number unique across sales and
// purchases refused a second supplier's "1/2026" and blocked the company's
// own; numbers are now unique among sales only. The items' invoice_id index
// repeated the first column of the covering one. The (category, type, day)
// index grew into the covering one of the period sums, the day index into the
// settlements list's covering one, which begins with the day.
const char *const kReplacedIndexes[] = {"ix_invoices_number", "ix_invoice_items_invoice_id",
                                        "ix_invoices_category_type_date_issue", "ix_invoices_date_issue"};

// Unique rules of the model, and the indexes the period queries lean on.
const IndexDef kIndexes[] = {
    {"ix_invoices_sales_number", "invoices", "number", true, "category = 'SALES'"},
    {"ix_contractors_nip", "contractors", "nip", true},
    {"ix_users_username", "users", "username", true},
    // A statement imported twice adds nothing.
    {"ix_bank_entries_fingerprint", "bank_entries", "fingerprint", true},
    {"ix_numbering_settings_category_type", "numbering_settings", "invoice_category, invoice_type", true},
    // The month and year sums read their invoices from the index alone; `id` keeps
    // the days' invoices in the order of the table.
    {"ix_invoices_period_sums", "invoices",
     "category, type, date_issue, id, currency, currency_rate, total_net, total_gross, parent_id", false},
    // The lists: one category's days (the type index narrows by category alone there).
    {"ix_invoices_category_date_issue", "invoices", "category, date_issue", false},
    // The settlements list: a period's invoices newest first with what a row
    // shows, read from the index alone.
    {"ix_invoices_settlement_list", "invoices",
     "date_issue, id, category, type, number, contractor_id, currency, total_gross, paid_amount, payment_deadline", false},
    // The VAT register: purchases by the day they count in; the few cash-accounting
    // sales by their payment or their day of sale.
    {"ix_invoices_category_received", "invoices", "category, COALESCE(receipt_date, date_issue)", false},
    {"ix_invoices_cash_paid_date", "invoices", "paid_date", false, "is_cash_accounting = 1"},
    {"ix_invoices_cash_sale_day", "invoices", "COALESCE(date_sale, date_issue)", false, "is_cash_accounting = 1"},
    {"ix_invoices_parent_id", "invoices", "parent_id", false},
    // The VAT register: sales by their tax point (their own, else the day of sale).
    {"ix_invoices_tax_point", "invoices", "COALESCE(tax_point_date, date_sale, date_issue)", false},
    // Corrections that take effect at a date of their own.
    {"ix_invoices_correction_effect_date", "invoices", "correction_effect_date", false, "correction_effect = 3"},
    {"ix_invoices_contractor_id", "invoices", "contractor_id", false},
    // Covers the monthly figures: the grouped sums read items from the index alone,
    // and its first column finds an invoice's items.
    {"ix_invoice_items_invoice_rates", "invoice_items",
     "invoice_id, vat_rate, lump_sum_rate, quantity, net_price, gross_value", false},
    {"ix_invoice_payment_breakdowns_invoice_id", "invoice_payment_breakdowns", "invoice_id", false},
    // An invoice's payments, and a month's payments for the cash method.
    {"ix_payments_invoice_date", "payments", "invoice_id, payment_date", false},
    {"ix_payments_date", "payments", "payment_date, invoice_id", false},
    // Received documents are found by their KSeF number, and matched to one
    // typed in before by its number (of either category).
    {"ix_invoices_ksef_number", "invoices", "ksef_number", false},
    {"ix_invoices_number_category", "invoices", "number, category", false},
    // Numbering: a sequence's numbers next to a given one, and its numbers of
    // the days on either side of an issue date, each a seek however many
    // invoices the file holds; documents without a position by their text.
    {"ix_invoices_sequence_numbers", "invoices", "category, type, sequence_year, sequence_month, sequence_number", false},
    {"ix_invoices_sequence_days", "invoices",
     "category, type, sequence_year, sequence_month, date_issue, sequence_number", false},
    {"ix_invoices_unnumbered", "invoices", "category, number", false, "sequence_number IS NULL"},
};

QStringList index_names(Session &s) {
    QStringList names;
    QSqlQuery q = s.query(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index'"));
    while (q.next()) names << q.value(0).toString();
    return names;
}

QString create_index_sql(const IndexDef &ix) {
    return QStringLiteral("CREATE %1INDEX IF NOT EXISTS %2 ON %3 (%4)%5")
        .arg(ix.unique ? QStringLiteral("UNIQUE ") : QString(), QString::fromLatin1(ix.name),
             QString::fromLatin1(ix.table), QString::fromLatin1(ix.columns),
             ix.where ? QStringLiteral(" WHERE ") + QString::fromLatin1(ix.where) : QString());
}

// Older files could hold one numbering setting twice (two programs creating it
// at once); the first stays, as the program always read the first.
void merge_duplicate_numbering_settings(Session &s) {
    if (!s.connection().tables().contains(QStringLiteral("numbering_settings"))) return;
    // A file too old to have the columns yet gains them first, in the upgrade.
    const QSqlRecord columns = s.connection().record(QStringLiteral("numbering_settings"));
    if (columns.indexOf(QStringLiteral("invoice_category")) < 0 || columns.indexOf(QStringLiteral("invoice_type")) < 0) return;
    s.exec(QStringLiteral("DELETE FROM numbering_settings WHERE id NOT IN "
                          "(SELECT MIN(id) FROM numbering_settings GROUP BY invoice_category, invoice_type)"));
}

// Only what is missing or replaced is written, so a file that has every index
// costs no write at all.
void update_indexes(Session &s) {
    const QStringList present = index_names(s);
    for (const char *name : kReplacedIndexes) {
        // Only the index goes; the rows stay as they are.
        if (present.contains(QString::fromLatin1(name))) s.exec(QStringLiteral("DROP INDEX IF EXISTS %1").arg(QString::fromLatin1(name)));
    }
    // Duplicates exist only where their unique rule does not yet.
    if (!present.contains(QStringLiteral("ix_numbering_settings_category_type"))) merge_duplicate_numbering_settings(s);
    for (const auto &ix : kIndexes) {
        if (present.contains(QString::fromLatin1(ix.name))) continue;
        try {
            in_savepoint(s, [&] { s.exec(create_index_sql(ix)); });
        } catch (const DatabaseError &e) {
            qCWarning(lcDatabase).noquote() << QStringLiteral("Nie udało się utworzyć indeksu %1: %2")
                                                   .arg(QString::fromLatin1(ix.name), e.message());
        }
    }
}

// A new file: every table, index and seed row, and its version, in the one
// transaction of `s`.
void create_new_file(Session &s) {
    AllRecords::each([&]<class R>() { create_table<R>(s); });
    for (const auto &ix : kIndexes) s.exec(create_index_sql(ix));
    create_ksef_tables(s);
    ensure_unique_ksef_numbers(s);
    seed_default_vat_rates(s);
    seed_default_lump_sum_rates(s);
    s.exec(QStringLiteral("PRAGMA user_version = %1").arg(kSchemaVersion));
}
}  // namespace

void configure_database_path(const QString &path) {
    QMutexLocker lock(&g_path_mutex);
    g_path = QFileInfo(path).absoluteFilePath();
}

QString database_path() {
    QMutexLocker lock(&g_path_mutex);
    if (g_path.isEmpty()) g_path = get_app_data_path();
    return g_path;
}

void verify_database_file(const QString &path) {
    QFileInfo info(path);
    if (!info.exists() || info.size() == 0) return;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        throw DatabaseError(QStringLiteral("Nie można odczytać pliku bazy danych %1: %2").arg(path, f.errorString()));
    }
    const QByteArray header = f.read(100);
    if (header.size() < 100 || !header.startsWith(QByteArray("SQLite format 3\0", 16))) {
        throw DatabaseError(QStringLiteral("Plik %1 nie jest bazą danych programu (SQLite). Plik nie został zmieniony.").arg(path));
    }
    // user_version: big-endian 32-bit integer at offset 60 of the header.
    const auto *b = reinterpret_cast<const unsigned char *>(header.constData());
    const qint64 version = (qint64(b[60]) << 24) | (qint64(b[61]) << 16) | (qint64(b[62]) << 8) | qint64(b[63]);
    if (version > kSchemaVersion) {
        throw DatabaseError(QStringLiteral("Baza danych %1 pochodzi z nowszej wersji programu (wersja schematu %2, "
                                           "ten program obsługuje wersję %3). Zaktualizuj program. "
                                           "Plik nie został zmieniony.")
                                .arg(path)
                                .arg(version)
                                .arg(kSchemaVersion));
    }
}

void verify_database_writable() {
    Session s = get_db();
    try {
        // Takes the write lock and gives it back: a read-only file, folder or
        // medium fails here instead of at the first save.
        s.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS tarvalo_write_probe (x INTEGER)"));
        s.rollback();
    } catch (const DatabaseError &e) {
        throw DatabaseError(QStringLiteral("Baza danych %1 jest tylko do odczytu lub niedostępna do zapisu: %2")
                                .arg(database_path(), e.message()));
    }
}

Session get_db() {
    return Session(database_path());
}

void init_db() {
    const QString path = database_path();
    verify_database_file(path);
    // Owner-only before SQLite opens it; SQLite gives its journal the same rights.
    if (const QString why = make_private_file(path); !why.isEmpty()) {
        throw DatabaseError(QStringLiteral("Nie można utworzyć pliku bazy danych %1: %2").arg(path, why));
    }
    tighten_private_file(path + QStringLiteral("-journal"));
    if (QFileInfo(path).absolutePath() == QFileInfo(get_user_data_dir()).absoluteFilePath()) {
        make_private_dir(QFileInfo(path).absolutePath());
    }
    Session s(path);
    // A file that only looks like SQLite fails here, before anything is written.
    s.query(QStringLiteral("SELECT count(*) FROM sqlite_master"));
    const QStringList existing = s.connection().tables();
    if (existing.isEmpty()) {
        create_new_file(s);
    } else {
        // An older file gains the tables it lacks; the upgrade does the rest.
        AllRecords::each([&]<class R>() {
            if (!existing.contains(QString::fromLatin1(Table<R>::name))) create_table<R>(s);
        });
        // Payments as rows came later: a file from before gets its paid amounts
        // as rows in the same transaction that creates the table, so the table
        // exists only filled.
        if (!existing.contains(QString::fromLatin1(Table<Payment>::name))) fill_payments_from_paid_amounts(s);
        // It keeps the rates its user left; only a missing table starts with the usual ones.
        if (!existing.contains(QString::fromLatin1(Table<VatRate>::name))) seed_default_vat_rates(s);
        if (!existing.contains(QString::fromLatin1(Table<LumpSumRate>::name))) seed_default_lump_sum_rates(s);
    }
    s.commit();
}

const ProgramSchema &program_schema() {
    static const ProgramSchema schema = [] {
        ProgramSchema out;
        AllRecords::each([&]<class R>() { out.tables[QString::fromLatin1(Table<R>::name)] = column_names<R>(); });
        // As SQLite keeps it: the statement without IF NOT EXISTS.
        for (const auto &ix : kIndexes) {
            out.indexes[QString::fromLatin1(ix.name)] =
                create_index_sql(ix).replace(QStringLiteral(" IF NOT EXISTS "), QStringLiteral(" "));
        }
        for (const char *name : kReplacedIndexes) out.former_indexes << QString::fromLatin1(name);
        describe_ksef_tables(out);
        return out;
    }();
    return schema;
}

bool data_steps_pending() {
    Session s = get_db();
    return s.scalar(QStringLiteral("PRAGMA user_version")).toInt() < kSchemaVersion;
}

bool run_data_steps(Session &s) {
    const auto done = [&s] { return s.scalar(QStringLiteral("PRAGMA user_version")).toInt() >= kSchemaVersion; };
    if (done()) return false;
    // Looked at again under the write lock: another program may just have done them.
    s.begin_write();
    if (done()) return false;
    const int version = s.scalar(QStringLiteral("PRAGMA user_version")).toInt();
    // The snapshot back-fill is the step of the upgrade to version 2, done once;
    // version 3 (payments as rows) is filled when its table is created; whole
    // grosze and rate kinds are the step of version 4.
    if (version < 2) in_savepoint(s, [&] { migrate_snapshots(s); });
    if (version < 4) in_savepoint(s, [&] { upgrade_exact_amounts(s); });
    s.exec(QStringLiteral("PRAGMA user_version = %1").arg(kSchemaVersion));
    return true;
}

void check_and_migrate_db(DataSteps data) {
    qCInfo(lcDatabase).noquote() << QStringLiteral("Sprawdzanie struktury bazy danych...");
    g_upgrade_failures.clear();
    try {
        // One transaction, begun only by a step that has something to write.
        Session s = get_db();
        const QStringList tables = s.connection().tables();
        const bool effect_missing = tables.contains(QStringLiteral("invoices")) &&
                                    s.connection().record(QStringLiteral("invoices")).indexOf(QStringLiteral("correction_effect")) < 0;
        AllRecords::each([&]<class R>() { add_missing_columns<R>(s, tables); });
        // The effect of a correction as FA(3) codes it, filled in the same
        // transaction that adds its column: the older column numbered the
        // first two the other way round.
        if (effect_missing) {
            s.exec(QStringLiteral("UPDATE invoices SET correction_effect = CASE correction_type WHEN 1 THEN 2 "
                                  "WHEN 2 THEN 1 WHEN 3 THEN 3 END WHERE correction_type IN (1, 2, 3)"));
        }
        update_indexes(s);
        if (!ksef_tables_complete(s)) try {
            in_savepoint(s, [&] { create_ksef_tables(s); });
            // Copies that differ stay listed until the user resolves them; the
            // rule is made at the first start after.
            in_savepoint(s, [&] { ensure_unique_ksef_numbers(s); });
        } catch (const DatabaseError &e) {
            qCWarning(lcDatabase).noquote() << QStringLiteral("Nie udało się utworzyć tabel KSeF: %1").arg(e.message());
        }
        try {
            // Secrets an older version stored under its derived key: moved once, at the first start.
            renew_legacy_secrets(s);
        } catch (const DatabaseError &e) {
            qCWarning(lcDatabase).noquote() << QStringLiteral("Nie udało się przenieść sekretów: %1").arg(e.message());
        }
        if (data == DataSteps::Now) {
            try {
                run_data_steps(s);
            } catch (const std::exception &e) {
                qCCritical(lcDatabase).noquote()
                    << QStringLiteral("Auto-migration script failed: %1").arg(QString::fromUtf8(e.what()));
            }
        }
        s.commit();
    } catch (const DatabaseError &e) {
        g_upgrade_failures << e.message();
    }
    qCInfo(lcDatabase).noquote() << QStringLiteral("Weryfikacja bazy danych zakończona.");
    if (!g_upgrade_failures.isEmpty()) {
        // A file that could not gain its columns cannot store what the program writes.
        throw DatabaseError(QStringLiteral("Aktualizacja bazy danych nie powiodła się: %1")
                                .arg(g_upgrade_failures.join(QStringLiteral("; "))));
    }
    verify_database_writable();
}

}  // namespace tarvalo
