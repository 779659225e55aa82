// What hostile or careless input must never do: overwrite the database, leave
// secrets readable by others, create or change files it should not, stall or
// fool the FA(3) validator, or be taken whole from the network.
#include "database/database.h"
#include "ksef/fa3_validator.h"
#include "logic/output_file.h"
#include "logic/xml_safety.h"
#include "net/http_client.h"
#include "support/fixtures.h"
#include "support/qt_print.h"
#include "support/scripted_http_server.h"
#include "support/test_env.h"
#include "vies/client.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace tarvalo;
using namespace tarvalo::test;

namespace {
// Gives an empty array when the file cannot be opened. Two failed reads would compare equal, which
// is why the first test asserts that its starting hash is not empty.
QByteArray file_hash(const QString &path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}
// Only the nine permission bits are kept, so results compare directly with octal modes such as
// 0600. A failed stat gives -1, which no real mode can equal.
int mode_of(const QString &path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return -1;
    return int(st.st_mode & 0777);
}
// ASSERT_TRUE needs a function that returns void, and a failure leaves only this helper, not the
// test that called it.
void write_bytes(const QString &path, const QByteArray &bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}
// Takes the first XML file of the folder, which must hold at least one because first() may not be
// called on an empty list. The function returns a value, so it can use EXPECT_TRUE but not
// ASSERT_TRUE.
QByteArray official_sample() {
    QFile f(QStringLiteral(TARVALO_TEST_DATA "/official/fa3/") +
            QDir(QStringLiteral(TARVALO_TEST_DATA "/official/fa3")).entryList({QStringLiteral("*.xml")}).first());
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}
}  // namespace

TEST(HostileInput, OutputFilesNeverReplaceTheDatabase) {
    auto dir = fresh_database();
    FixtureSet set;
    {
        Session s = get_db();
        set = insert_fixture_set(s);
        s.commit();
    }
    // An invoice that exists, so that the refusals below concern the output path and not a missing
    // invoice.
    const QString id = QString::number(set.invoices.begin()->second.id);
    const QByteArray before = file_hash(dir->db_path());
    ASSERT_FALSE(before.isEmpty());
    QFile::link(dir->db_path(), dir->file(QStringLiteral("link.db")));
    // Goes up from the database's folder and back into it, so the path leads to the same file
    // while its text differs. Comparing path strings would miss this spelling, as it would the
    // symbolic link.
    const QString other_spelling = QFileInfo(dir->db_path()).path() + QStringLiteral("/../Tarvalo/./tarvalo.db");
    for (const QString &target : {dir->db_path(), other_spelling, dir->file(QStringLiteral("link.db"))}) {
        const ProcessResult r = run_cli(dir->db_path(), {"fa3", "--invoice", id, "-o", target});
        EXPECT_EQ(r.exit_code, 1) << target.toStdString();
        EXPECT_TRUE(r.err_text().contains(QStringLiteral("baza danych programu"))) << r.err_text().toStdString();
        // The exit code and the message alone would not show whether the file had been touched
        // before the refusal.
        EXPECT_EQ(file_hash(dir->db_path()), before) << target.toStdString();
    }
    // An ordinary path is written whole, and a failed write leaves no half file behind.
    const QString out = dir->file(QStringLiteral("out.xml"));
    EXPECT_EQ(run_cli(dir->db_path(), {"fa3", "--invoice", id, "-o", out}).exit_code, 0);
    EXPECT_TRUE(QFileInfo(out).size() > 1000);
    EXPECT_THROW(write_output_file(dir->file(QStringLiteral("missing-folder/out.xml")), "x"), OutputFileError);
    // The pattern matches out.xml followed by a dot and a suffix, hidden names included, but not
    // the finished out.xml itself.
    EXPECT_TRUE(QDir(dir->path()).entryList({QStringLiteral("out.xml.*")}, QDir::Files | QDir::Hidden).isEmpty());
}

TEST(HostileInput, DataAndSecretsAreTheOwnersOnly) {
    auto dir = fresh_database();
    // The folder needs the execute bit for its owner to enter it, hence 0700, while the file gets
    // 0600.
    EXPECT_EQ(mode_of(QFileInfo(dir->db_path()).path()), 0700);
    EXPECT_EQ(mode_of(dir->db_path()), 0600);

    // Files left readable by an older version are tightened at the next start, with a log line.
    ::chmod(QFile::encodeName(dir->db_path()).constData(), 0644);
    const ProcessResult init = run_cli(dir->db_path(), {"init"});
    ASSERT_EQ(init.exit_code, 0) << init.err_text().toStdString();
    EXPECT_EQ(mode_of(dir->db_path()), 0600);
    EXPECT_TRUE(init.err_text().contains(QStringLiteral("ograniczono dostęp"))) << init.err_text().toStdString();

    const QString key = QDir(dir->path()).filePath(QStringLiteral("Tarvalo/app_secret.key"));
    // The key file is already there with wide permissions before the command runs, so the test
    // covers a start with an existing file and not just the creation of a new one.
    write_bytes(key, "");
    ::chmod(QFile::encodeName(key).constData(), 0644);
    const ProcessResult enc = run_cli(dir->db_path(), {"secret", "encrypt", "x"}, {QStringLiteral("FLATPAK_ID=pl.tarvalo")});
    ASSERT_EQ(enc.exit_code, 0) << enc.err_text().toStdString();
    EXPECT_EQ(mode_of(key), 0600);
}

TEST(HostileInput, CommandsOpenOnlyAnExistingCheckedDatabase) {
    TempDataDir dir;
    const QString missing = dir.file(QStringLiteral("brak.db"));
    for (const QStringList &args : {QStringList{"fa3", "--invoice", "1"}, QStringList{"ksef", "test"}}) {
        const ProcessResult r = run_cli(missing, args);
        EXPECT_EQ(r.exit_code, 1) << args.join(' ').toStdString();
        EXPECT_TRUE(r.err_text().contains(QStringLiteral("Brak pliku bazy danych"))) << r.err_text().toStdString();
        // SQLite by default creates a missing file when it opens one, so a mistyped path could
        // leave an empty database behind. The refusal has to come before that.
        EXPECT_FALSE(QFileInfo::exists(missing));
    }
    // A file of a newer program is left exactly as it was.
    auto fresh = fresh_database();
    {
        Session s = get_db();
        // user_version is an integer that SQLite keeps in the file header and leaves to the
        // application. 99 plays a version newer than the program knows.
        s.exec(QStringLiteral("PRAGMA user_version = 99"));
    }
    const QByteArray before = file_hash(fresh->db_path());
    for (const QStringList &args : {QStringList{"fa3", "--invoice", "1"}, QStringList{"ksef", "test"}}) {
        const ProcessResult r = run_cli(fresh->db_path(), args);
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_TRUE(r.err_text().contains(QStringLiteral("nowszej wersji programu"))) << r.err_text().toStdString();
    }
    EXPECT_EQ(file_hash(fresh->db_path()), before);
}

TEST(HostileInput, InitReportsAnUpgradeThatCouldNotBeWritten) {
    auto dir = fresh_database();
    {
        Session s = get_db();
        // An older file: without the column, nor the index over it.
        s.exec(QStringLiteral("DROP INDEX ix_invoices_category_received"));
        // The index has to go first, because SQLite refuses to drop a column that an index still
        // uses.
        s.exec(QStringLiteral("ALTER TABLE invoices DROP COLUMN receipt_date"));
        s.commit();
    }
    // A folder where SQLite needs its journal: no write can happen, even for root.
    QDir().mkpath(dir->db_path() + QStringLiteral("-journal"));
    const ProcessResult r = run_cli(dir->db_path(), {"init"});
    EXPECT_EQ(r.exit_code, 1);
    // A failed upgrade must not also announce a ready database on standard output.
    EXPECT_FALSE(r.out_text().contains(QStringLiteral("gotowa"))) << r.out_text().toStdString();
    EXPECT_TRUE(r.err_text().contains(QStringLiteral("Błąd bazy danych"))) << r.err_text().toStdString();
    // The desktop program's upgrade step fails too (it shows "Błąd Bazy").
    try {
        check_and_migrate_db();
        ADD_FAILURE() << "the upgrade reported success";
    } catch (const DatabaseError &e) {
        // Either text will do: the failure may be reported as an upgrade that did not succeed or
        // as a file that cannot be written.
        EXPECT_TRUE(e.message().contains(QStringLiteral("Aktualizacja bazy danych nie powiodła się")) ||
                    e.message().contains(QStringLiteral("niedostępna do zapisu")))
            << e.message().toStdString();
    }
}

TEST(HostileInput, ValidatorRefusesWhatKsefRefusesBeforeParsing) {
    const QByteArray sample = official_sample();
    // The untouched sample must pass first. Only then can the refusals of its altered copies below
    // be put down to the alteration.
    ASSERT_TRUE(ksef::validate_fa3(sample).valid);

    // An attribute repeating an internal entity: refused at once, never expanded.
    QByteArray bomb = "<?xml version=\"1.0\"?><!DOCTYPE a [<!ENTITY e \"" + QByteArray(100, 'x') + "\">]><a b=\"";
    // Each reference takes 3 bytes and stands for 100 characters, so about 300 kB of input would
    // grow to 10 million characters if the entity were expanded.
    for (int i = 0; i < 100000; ++i) bomb += "&e;";
    bomb += "\"/>";
    QElapsedTimer t;
    t.start();
    const auto dtd = ksef::validate_fa3(bomb);
    // The timer starts after the document is built, so the limit covers the validation alone.
    EXPECT_LT(t.elapsed(), 2000);
    EXPECT_FALSE(dtd.valid);
    EXPECT_TRUE(dtd.message().contains(QStringLiteral("DTD"))) << dtd.message().toStdString();

    struct Case { const char *what; QByteArray bytes; const char *phrase; };
    QByteArray latin2 = sample;
    // A replace that finds nothing changes nothing, so whichever spelling of the encoding the
    // sample uses is the one that gets swapped.
    latin2.replace("encoding=\"UTF-8\"", "encoding=\"ISO-8859-2\"").replace("encoding=\"utf-8\"", "encoding=\"ISO-8859-2\"");
    QByteArray utf16;
    // Puts a zero byte after each byte, which gives little-endian UTF-16 for ASCII: "<" becomes 3C
    // 00. The FF FE mark is added in the case list.
    for (char c : sample) utf16 += QByteArray(1, c) + QByteArray(1, '\0');
    // The last case begins with a complete valid invoice and exceeds the limit by exactly the
    // sample's length, so a validator that looked only at the beginning would accept it.
    const QList<Case> cases = {
        {"BOM", "\xEF\xBB\xBF" + sample, "BOM"},
        {"UTF-16", "\xFF\xFE" + utf16, "UTF-16"},
        {"ISO-8859-2", latin2, "ISO-8859-2"},
        {"garbage after a valid invoice", sample + QByteArray(kMaxFa3Bytes, 'x'), "za duży"},
    };
    for (const Case &c : cases) {
        const auto r = ksef::validate_fa3(c.bytes);
        EXPECT_FALSE(r.valid) << c.what;
        // Tells a refusal made before parsing from a document that was read and found invalid.
        EXPECT_TRUE(r.refused_unread) << c.what;
        EXPECT_TRUE(r.message().contains(QString::fromUtf8(c.phrase))) << c.what << ": " << r.message().toStdString();
    }
}

TEST(HostileInput, ValidateCommandCountsErrorsAndReadsOnlyRegularFiles) {
    auto dir = fresh_database();
    QByteArray one_error = official_sample();
    const int at = one_error.indexOf("<P_1>");
    // indexOf gives -1 when the tag is missing, and the replacement below needs a real position.
    // It swaps the 5 characters of the tag for the tag and an X, so 2026-03-05 would become
    // X2026-03-05.
    ASSERT_GT(at, 0);
    one_error.replace(at, 5, "<P_1>X");  // a date that is not a date
    const QString bad = dir->file(QStringLiteral("zly.xml"));
    write_bytes(bad, one_error);
    ProcessResult r = run_cli(dir->db_path(), {"validate-fa3", bad});
    EXPECT_EQ(r.exit_code, 1);
    // One line on standard output for one error, with the total on standard error.
    EXPECT_EQ(r.out.count('\n'), 1) << r.out_text().toStdString();
    EXPECT_TRUE(r.err_text().contains(QStringLiteral("błędów: 1"))) << r.err_text().toStdString();

    const QString text = dir->file(QStringLiteral("tekst.txt"));
    write_bytes(text, "to nie jest dokument");
    r = run_cli(dir->db_path(), {"validate-fa3", text});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_TRUE(r.err_text().contains(QStringLiteral("nie jest poprawnym XML"))) << r.err_text().toStdString();
    // Text that is not XML must not also be reported as failing the schema; the two reasons are
    // kept apart.
    EXPECT_FALSE(r.err_text().contains(QStringLiteral("niezgodny")));

    const QString fifo = dir->file(QStringLiteral("kolejka"));
    // Opening a FIFO for reading blocks until a writer appears, and /dev/zero has no end. The
    // command must therefore look at the file type before it reads, or it would hang on either.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    for (const QString &special : {QStringLiteral("/dev/zero"), fifo}) {
        QElapsedTimer t;
        t.start();
        r = run_cli(dir->db_path(), {"validate-fa3", special});
        EXPECT_EQ(r.exit_code, 1) << special.toStdString();
        EXPECT_TRUE(r.err_text().contains(QStringLiteral("nie jest zwykły plik"))) << r.err_text().toStdString();
        EXPECT_LT(t.elapsed(), 10000);
    }
}

TEST(HostileInput, AnswersAboveTheLimitAreCutOffCleanly) {
    // One MiB above the limit. The server gives this same answer to every request, so the second
    // half of the test can use it with a much smaller limit.
    const QByteArray huge(int(net::kMaxRegisterAnswerBytes) + 1024 * 1024, 'a');
    ScriptedHttpServer server([&](const ScriptedRequest &) { return ScriptedReply{200, huge, "text/xml", {}}; });
    const ViesResult r = ViesClient({server.base_url(), 10000}).check_vat(QStringLiteral("DE"), QStringLiteral("123456789"));
    EXPECT_FALSE(r.success);
    EXPECT_TRUE(r.error.contains(QStringLiteral("za duża"))) << r.error.toStdString();

    net::HttpRequest req;
    req.url = QUrl(server.base_url() + QStringLiteral("/x"));
    req.max_body_bytes = 1000;
    const net::HttpResponse small = net::send(req);
    EXPECT_TRUE(small.transport_error);
    EXPECT_TRUE(small.too_large);
    // The part already received is dropped, so no caller can take a cut answer for a whole one.
    EXPECT_TRUE(small.body.isEmpty());
}

TEST(HostileInput, ParallelNumberingCreatesOneSettingAndTheUpgradeMergesDuplicates) {
    auto dir = fresh_database();
    // Whether the processes really collide depends on timing, so the race is tried six times.
    for (int round = 0; round < 6; ++round) {
        {
            Session s = get_db();
            // With no setting left, each of the four processes may find none and try to create it.
            // The delete is committed and the session closed before they start, so it holds no
            // lock against them.
            s.exec(QStringLiteral("DELETE FROM numbering_settings"));
            s.commit();
        }
        QList<QProcess *> runs;
        // start() returns without waiting for the program to end. All four are launched before the
        // first wait, otherwise they would simply run one after another.
        for (int i = 0; i < 4; ++i) {
            auto *p = new QProcess;
            p->start(built_program(QStringLiteral("tarvalo-cli")),
                     {"--db", dir->db_path(), "next-number", "--category", "sales", "--type", "VAT", "--date", "2026-03-05"});
            runs << p;
        }
        for (QProcess *p : runs) {
            EXPECT_TRUE(p->waitForFinished(60000));
            EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardError().toStdString();
            delete p;
        }
        Session s = get_db();
        EXPECT_EQ(s.scalar(QStringLiteral("SELECT count(*) FROM numbering_settings WHERE invoice_category = 'SALES' "
                                          "AND invoice_type = 'VAT'")).toInt(), 1) << "round " << round;
    }

    // A file written before the rule: duplicates are merged, the first one stays.
    {
        Session s = get_db();
        // The index forbids a second row for the same category and type, so it has to go before
        // the duplicate can be inserted.
        s.exec(QStringLiteral("DROP INDEX ix_numbering_settings_category_type"));
        s.exec(QStringLiteral("INSERT INTO numbering_settings (invoice_category, invoice_type, period_type, template, "
                              "is_default) VALUES ('SALES', 'VAT', 'MONTHLY', 'X/{nr}', 1)"));
        s.commit();
    }
    check_and_migrate_db();
    Session s = get_db();
    const auto rows = s.select<NumberingSetting>(QStringLiteral("invoice_category = 'SALES' AND invoice_type = 'VAT'"));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_NE(rows.front().template_, QStringLiteral("X/{nr}"));
    // The refused insert shows that the upgrade also put the unique index back after merging the
    // rows.
    EXPECT_THROW(s.exec(QStringLiteral("INSERT INTO numbering_settings (invoice_category, invoice_type) VALUES ('SALES', 'VAT')")),
                 DatabaseError);
}
