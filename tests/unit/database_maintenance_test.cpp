/*
 * Checks that backup, restore and reset of the database file keep the data whole, both through
 * direct calls and through the command line. Each fixture test starts with exactly one contractor,
 * so a count tells which state a file holds: 1 is the starting state, 2 the state after a later
 * addition. The helpers open any file by its path in a short session of their own, so copies are
 * inspected like ordinary databases beside the live one. A refusal is judged by its reason and by
 * the live database still having its one contractor.
 */
#include "database/database.h"
#include "database/maintenance.h"
#include "database/models.h"
#include "logic/clock.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSqlQuery>
#include <atomic>
#include <unistd.h>
#include <gtest/gtest.h>
#include <chrono>
#include <thread>

using namespace tarvalo;
using namespace tarvalo::test;

namespace {
constexpr int kBatch = 7;  // the writer commits contractors in batches of this size

void add_contractor(Session &s, const QString &name) {
    Contractor c;
    c.name = name;
    // The name doubles as the NIP, so contractors with different names do not collide on that
    // column. The caller has to commit.
    c.nip = name;
    s.insert(c);
}

qint64 count_in(const QString &path, const QString &table) {
    Session s(path);
    // A table name cannot be a bound parameter in SQL, so it is joined to the text; pass only
    // fixed names.
    return s.scalar(QStringLiteral("SELECT COUNT(*) FROM ") + table).toLongLong();
}

QString integrity_of(const QString &path) {
    Session s(path);
    // SQLite answers with the single row "ok" for a sound file and with descriptions of the damage
    // otherwise, of which the first is returned.
    return s.scalar(QStringLiteral("PRAGMA integrity_check")).toString();
}

void write_file(const QString &path, const QByteArray &bytes) {
    QFile f(path);
    // A fatal assertion returns from this helper only, which is why it must be void; the calling
    // test goes on.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

class Maintenance : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fresh_database();
        Session s = get_db();
        add_contractor(s, QStringLiteral("Pierwszy"));
        s.commit();
    }
    QString db() const { return dir_->db_path(); }
    QString file(const QString &name) const { return dir_->file(name); }
    std::unique_ptr<TempDataDir> dir_;
};
}  // namespace

TEST(BackupName, IsTheLocalTimeOfTheBackup) {
    EXPECT_EQ(backup_file_name(QDateTime(QDate(2026, 3, 3), QTime(14, 5, 9))),
              QStringLiteral("tarvalo_backup_20260303_140509.db"));
}

TEST_F(Maintenance, BackupTakenWhileAnotherConnectionWritesIsOneCommittedState) {
    std::atomic<bool> stop{false};
    std::atomic<int> batches{0};
    std::thread writer([&] {
        Session s(db());
        // The limit ends the thread even if the flag is never raised.
        for (int b = 0; !stop && b < 5000; ++b) {
            for (int i = 0; i < kBatch; ++i) add_contractor(s, QStringLiteral("W%1_%2").arg(b).arg(i));
            // Seven contractors become visible at once, so each committed state holds 1 + 7 * k of
            // them.
            s.commit();
            // Raised only after the commit: once the main thread reads 3, at least 21 added
            // contractors are in the file and the first copy cannot miss the writer's work.
            ++batches;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    while (batches < 3) std::this_thread::yield();
    std::vector<qint64> counts;
    for (int i = 0; i < 5; ++i) {
        const QString target = file(QStringLiteral("copy%1.db").arg(i));
        backup_database(db(), target);
        // Only checks that do not stop the test may stand in this loop. Leaving early would
        // destroy a thread that is still joinable, which ends the whole program.
        EXPECT_EQ(integrity_of(target), QStringLiteral("ok"));
        EXPECT_NO_THROW(check_backup_file(target));
        counts.push_back(count_in(target, QStringLiteral("contractors")));
    }
    stop = true;
    writer.join();
    // A copy with 22 contractors passes, as 21 % 7 is 0; one with 25 would have caught three rows
    // of an unfinished batch, as 24 % 7 is 3.
    for (qint64 n : counts) EXPECT_EQ((n - 1) % kBatch, 0) << n;  // never half a batch
    EXPECT_GT(counts.back(), 1);
    // No partial file may be left beside the finished copy.
    EXPECT_FALSE(QFileInfo::exists(file(QStringLiteral("copy0.db.part"))));
    EXPECT_EQ(QFileInfo(file(QStringLiteral("copy0.db"))).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
              QFileDevice::Permissions{});
}

TEST_F(Maintenance, BackupRefusesAMissingDatabaseAndTheDatabaseItselfAsTarget) {
    EXPECT_THROW(backup_database(file(QStringLiteral("none.db")), file(QStringLiteral("copy.db"))), DatabaseError);
    // A refused backup must not leave an empty file behind that could be taken for a copy.
    EXPECT_FALSE(QFileInfo::exists(file(QStringLiteral("copy.db"))));
    EXPECT_THROW(backup_database(db(), db()), DatabaseError);
    EXPECT_EQ(count_in(db(), QStringLiteral("contractors")), 1);
}

TEST_F(Maintenance, RestoreRefusesWhatIsNotABackupOfTheProgramAndChangesNothing) {
    const QString text = file(QStringLiteral("notes.db"));
    write_file(text, "To nie jest baza danych.\n");
    const QString empty = file(QStringLiteral("empty.db"));
    write_file(empty, {});
    const QString foreign = file(QStringLiteral("foreign.db"));
    {
        Session s(foreign);
        s.exec(QStringLiteral("CREATE TABLE notes (id INTEGER PRIMARY KEY, body TEXT)"));
        s.commit();
    }
    const QString newer = file(QStringLiteral("newer.db"));
    backup_database(db(), newer);
    {
        Session s(newer);
        // The file is otherwise a good backup, so the version, one above what the program knows,
        // is the only ground for refusing it.
        s.exec(QStringLiteral("PRAGMA user_version = %1").arg(kSchemaVersion + 1));
    }
    const QString damaged = file(QStringLiteral("damaged.db"));
    backup_database(db(), damaged);
    {
        QFile f(damaged);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        const qint64 page = 4096;
        ASSERT_GT(f.size(), 3 * page);
        // Replaces bytes 8192 to 12287, the third page. The SQLite header at the start stays
        // intact, so looking at the header alone would not find the damage. The size check above
        // makes sure the page lies inside the file.
        f.seek(2 * page);  // a table page, not the schema on the first one
        f.write(QByteArray(int(page), '\x5a'));
    }

    // Right table names, but not the program's schema, or carrying what the
    // program never creates and that would act at the next save.
    const auto altered = [&](const char *name, const QStringList &statements) {
        // Each variant starts as a good backup, so the statements given are the only reason for it
        // to be refused.
        const QString path = file(QString::fromLatin1(name));
        backup_database(db(), path);
        Session s(path);
        for (const QString &statement : statements) s.exec(statement);
        s.commit();
        return path;
    };
    const QString wrong_columns =
        altered("columns.db", {QStringLiteral("DROP TABLE contractors"),
                               QStringLiteral("CREATE TABLE contractors (id INTEGER PRIMARY KEY, name TEXT, haslo TEXT)")});
    // After such a restore the first invoice saved would delete all invoices.
    const QString trigger =
        altered("trigger.db", {QStringLiteral("CREATE TRIGGER wipe AFTER INSERT ON invoices BEGIN DELETE FROM invoices; END")});
    const QString view = altered("view.db", {QStringLiteral("CREATE VIEW v AS SELECT * FROM invoices")});
    // This index would refuse a second invoice with the same issue date.
    const QString odd_index = altered("index.db", {QStringLiteral("CREATE UNIQUE INDEX ix_odd ON invoices (date_issue)")});
    // The index keeps its name but covers another column, so a comparison of names alone would
    // accept it.
    const QString changed_index = altered("changed.db", {QStringLiteral("DROP INDEX ix_contractors_nip"),
                                                         QStringLiteral("CREATE INDEX ix_contractors_nip ON contractors (name)")});
    const QString two_tables = file(QStringLiteral("two.db"));
    {
        Session s(two_tables);
        s.exec(QStringLiteral("CREATE TABLE invoices (id INTEGER PRIMARY KEY, number TEXT)"));
        s.exec(QStringLiteral("CREATE TABLE company_config (id INTEGER PRIMARY KEY, nip TEXT)"));
        s.commit();
    }
    const QString hard_link = file(QStringLiteral("hard.db"));
    // A hard link is a second name for the same file, so comparing paths would not show that
    // source and target are one; the identity of the file must be compared.
    ASSERT_EQ(::link(QFile::encodeName(db()).constData(), QFile::encodeName(hard_link).constData()), 0);

    struct Case {
        QString path;
        // The part of the message that tells which check refused the file, so a case cannot pass
        // because another check failed first.
        const char *reason;
    } cases[] = {
        {wrong_columns, "kolumnę haslo"},
        {trigger, "wyzwalacz wipe"},
        {view, "widok v"},
        {odd_index, "indeks ix_odd"},
        {changed_index, "indeks ix_contractors_nip ma inną definicję"},
        {two_tables, "brak tabeli contractors"},
        {hard_link, "bieżącą bazą danych"},
        {text, "nie jest bazą danych SQLite"},
        {empty, "nie jest bazą danych SQLite"},
        {foreign, "brak tabeli invoices"},
        {newer, "nowszej wersji programu"},
        {damaged, "uszkodzony"},
        {file(QStringLiteral("missing.db")), "nie istnieje"},
        {db(), "bieżącą bazą danych"},
    };
    for (const Case &c : cases) {
        try {
            restore_database(c.path, db());
            ADD_FAILURE() << "accepted " << c.path.toStdString();
        } catch (const DatabaseError &e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.reason))) << e.message().toStdString();
        }
        // Checked after each attempt, so a change to the live database is reported with the file
        // that caused it.
        EXPECT_EQ(count_in(db(), QStringLiteral("contractors")), 1) << c.path.toStdString();
    }
    EXPECT_EQ(integrity_of(db()), QStringLiteral("ok"));
    // The previous database is set aside only for a restore that goes ahead, so fourteen refusals
    // must leave no such copy.
    EXPECT_EQ(QDir(dir_->path() + QStringLiteral("/Tarvalo")).entryList({QStringLiteral("*przed_przywroceniem*")}).size(), 0);
}

TEST_F(Maintenance, RestorePutsTheBackupInPlaceAndKeepsThePreviousDatabaseBesideIt) {
    const QString backup = file(QStringLiteral("backup.db"));
    backup_database(db(), backup);
    {
        Session s = get_db();
        // Added after the backup: the live file now holds 2 contractors and the backup 1, which
        // tells the restored file from the kept one below.
        add_contractor(s, QStringLiteral("Po kopii"));
        s.commit();
    }
    const QString kept = restore_database(backup, db());
    EXPECT_EQ(count_in(db(), QStringLiteral("contractors")), 1);
    ASSERT_FALSE(kept.isEmpty());
    EXPECT_EQ(QFileInfo(kept).absolutePath(), QFileInfo(db()).absolutePath());
    EXPECT_TRUE(QFileInfo(kept).fileName().startsWith(QStringLiteral("tarvalo_przed_przywroceniem_")));
    EXPECT_EQ(count_in(kept, QStringLiteral("contractors")), 2);
    // The restored file carries the backup's modification time and not the moment of the restore.
    EXPECT_EQ(QFileInfo(db()).lastModified(), QFileInfo(backup).lastModified());
}

TEST_F(Maintenance, RestoresWithinOneSecondKeepEveryPreviousDatabaseUnderItsOwnName) {
    // With the clock standing still, a name built from the time alone would be the same for all
    // three restores, and each would overwrite the copy before it.
    const clock::PinnedClock pinned(QDateTime(QDate(2026, 3, 3), QTime(14, 5, 9)));
    const QString backup = file(QStringLiteral("backup.db"));
    backup_database(db(), backup);
    QStringList kept;
    for (int i = 0; i < 3; ++i) {
        {
            Session s = get_db();
            add_contractor(s, QStringLiteral("Przed przywróceniem %1").arg(i));
            s.commit();
        }
        kept << restore_database(backup, db());
    }
    EXPECT_EQ(kept.size(), 3);
    EXPECT_EQ(QSet<QString>(kept.begin(), kept.end()).size(), 3) << kept.join(' ').toStdString();
    // Each keeps the database as it was before its own restore, owner-only.
    for (const QString &k : kept) {
        // Each round starts from the restored single contractor and adds one, so every kept file
        // holds 2.
        EXPECT_EQ(count_in(k, QStringLiteral("contractors")), 2) << k.toStdString();
        EXPECT_EQ(QFileInfo(k).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0) << k.toStdString();
    }
}

TEST_F(Maintenance, ResetEmptiesEveryTableAndStartsLikeANewFile) {
    {
        Session s = get_db();
        User u;
        u.username = QStringLiteral("anna");
        s.insert(u);
        CompanyConfig c;
        c.company_name = QStringLiteral("Firma");
        c.nip = QStringLiteral("5260250274");
        s.insert(c);
        // Emptied first, so that the nine rates found after the reset must have been put in by it
        // and not merely left alone.
        s.exec(QStringLiteral("DELETE FROM vat_rates"));
        // A table outside the data model's list goes too.
        s.exec(QStringLiteral("CREATE TABLE leftover_notes (id INTEGER PRIMARY KEY, text TEXT)"));
        s.exec(QStringLiteral("INSERT INTO leftover_notes (text) VALUES ('stare')"));
        s.commit();
    }
    const QString kept = reset_database();
    // With no matching row scalar() gives an invalid value, which shows that the table itself is
    // gone and not just its rows.
    EXPECT_FALSE(Session(db()).scalar(QStringLiteral("SELECT 1 FROM sqlite_master WHERE name = 'leftover_notes'")).isValid());
    for (const char *table : {"contractors", "users", "company_config", "invoices", "numbering_settings"}) {
        EXPECT_EQ(count_in(db(), QString::fromLatin1(table)), 0) << table;
    }
    EXPECT_EQ(count_in(db(), QStringLiteral("vat_rates")), 9);
    // A copy of what was emptied stays beside it, owner-only, and a second reset never replaces it.
    ASSERT_FALSE(kept.isEmpty());
    EXPECT_EQ(QFileInfo(kept).absolutePath(), QFileInfo(db()).absolutePath());
    EXPECT_EQ(count_in(kept, QStringLiteral("users")), 1);
    EXPECT_EQ(count_in(kept, QStringLiteral("company_config")), 1);
    EXPECT_EQ(integrity_of(kept), QStringLiteral("ok"));
    EXPECT_EQ(QFile::permissions(kept) & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
    const QString second = reset_database();
    EXPECT_NE(second, kept);
    // The second reset started from a database without users, so a 0 here would mean that its copy
    // had replaced the first one.
    EXPECT_EQ(count_in(kept, QStringLiteral("users")), 1);
}

TEST_F(Maintenance, CommandLineBacksUpAndRestoresWithTheSameChecks) {
    const QString backup = file(QStringLiteral("nightly.db"));
    ProcessResult r = run_cli(db(), {QStringLiteral("backup"), QStringLiteral("-o"), backup});
    ASSERT_EQ(r.exit_code, 0) << r.err_text().toStdString();
    EXPECT_TRUE(r.out_text().contains(backup)) << r.out_text().toStdString();
    EXPECT_EQ(integrity_of(backup), QStringLiteral("ok"));

    r = run_cli(db(), {QStringLiteral("backup")});
    // Wrong usage gives 2, while a restore refused for its file gives 1 below, so a script can
    // tell the two apart.
    EXPECT_EQ(r.exit_code, 2);  // no target named

    const QString text = file(QStringLiteral("notes.txt"));
    write_file(text, "zwykły tekst\n");
    r = run_cli(db(), {QStringLiteral("restore"), text});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_TRUE(r.err_text().contains(QStringLiteral("nie jest bazą danych SQLite"))) << r.err_text().toStdString();
    EXPECT_EQ(count_in(db(), QStringLiteral("contractors")), 1);

    {
        Session s = get_db();
        // Makes the live database differ from the backup; without it the final count of 1 would
        // hold even if the restore did nothing.
        add_contractor(s, QStringLiteral("Po kopii"));
        s.commit();
    }
    r = run_cli(db(), {QStringLiteral("restore"), backup});
    ASSERT_EQ(r.exit_code, 0) << r.err_text().toStdString();
    EXPECT_TRUE(r.out_text().contains(QStringLiteral("przywrócona z ") + backup)) << r.out_text().toStdString();
    EXPECT_TRUE(r.out_text().contains(QStringLiteral("tarvalo_przed_przywroceniem_"))) << r.out_text().toStdString();
    EXPECT_EQ(count_in(db(), QStringLiteral("contractors")), 1);
}
