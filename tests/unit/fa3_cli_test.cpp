// tarvalo-cli fa3 and validate-fa3, run as a program against a fixture database.
#include "database/database.h"
#include "logic/invoice_list.h"
#include "presentation/file_names.h"
#include "support/fa3_check.h"
#include "support/fixtures.h"
#include "support/qt_print.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace tarvalo;
using namespace tarvalo::test;

// One document is taken through several steps: exported with -o, checked with xmllint, exported
// again to standard output, validated by the program, then damaged and validated once more. Later
// steps reuse the bytes read back from the first file, so the export and the opening of that file
// are ASSERTs and stop the test, while the checks on content are EXPECTs.
TEST(Fa3Cli, WritesAFreshDocumentAndValidatesFiles) {
    auto dir = fresh_database();
    FixtureSet set;
    {
        // The session lives in its own block and commits before run_cli starts. The program is a
        // second process working on the same database file, so it sees only what has been
        // committed.
        Session s = get_db();
        set = insert_fixture_set(s);
        // A stored document is not what the export writes.
        Invoice inv = set.invoices.at(InvoiceKind::Mixed);
        // The stub has no payment part and is not a valid FA(3) document, so an export that merely
        // copied ksef_xml would fail both the marker check and the schema check below.
        inv.ksef_xml = QStringLiteral("<stary/>");
        s.update(inv);
        s.commit();
    }
    const QString id = QString::number(set.invoices.at(InvoiceKind::Mixed).id);
    const QString out = dir->file(QStringLiteral("Faktura_FV_3_03_2026.xml"));

    ProcessResult r = run_cli(dir->db_path(), {"fa3", "--invoice", id, "-o", out});
    ASSERT_EQ(r.exit_code, 0) << r.err_text().toStdString();
    EXPECT_TRUE(r.out_text().contains(QStringLiteral("Zapisano plik XML w:\n") + out));
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray written = f.readAll();
    EXPECT_TRUE(written.startsWith("<?xml version=\"1.0\" encoding=\"utf-8\"?>"));
    EXPECT_TRUE(written.contains("<ZnacznikZaplatyCzesciowej>1</ZnacznikZaplatyCzesciowej>"));
    EXPECT_EQ(xmllint_validate(out, QStringLiteral("fa3/schemat_FA(3)_v1-0E.xsd")), QString());

    // Without -o the document goes to standard output, byte for byte the same but for its time stamp.
    r = run_cli(dir->db_path(), {"fa3", "--invoice", id});
    ASSERT_EQ(r.exit_code, 0) << r.err_text().toStdString();
    EXPECT_EQ(without_creation_stamp(r.out), without_creation_stamp(written));

    r = run_cli(dir->db_path(), {"validate-fa3", out});
    EXPECT_EQ(r.exit_code, 0) << r.err_text().toStdString();
    EXPECT_TRUE(r.out_text().contains(QStringLiteral("zgodny ze schematem FA(3)")));

    // A broken document: every problem names its line and element.
    QByteArray broken = written;
    // Opening and closing tags are renamed together so that the XML stays well formed and only the
    // schema is broken. Renaming one of them alone would test the parser's error instead of the
    // schema's.
    broken.replace("<P_15>", "<P_15X>").replace("</P_15>", "</P_15X>");
    const QString bad = dir->file(QStringLiteral("zly.xml"));
    QFile b(bad);
    ASSERT_TRUE(b.open(QIODevice::WriteOnly));
    b.write(broken);
    b.close();
    r = run_cli(dir->db_path(), {"validate-fa3", bad});
    EXPECT_EQ(r.exit_code, 1);
    // The expected line is worked out from the damaged text itself: the line breaks before the
    // renamed tag, plus one because lines count from 1. With 40 breaks before the tag the message
    // must say Wiersz 41.
    const int line = int(broken.left(broken.indexOf("<P_15X>")).count('\n')) + 1;
    EXPECT_TRUE(r.out_text().contains(QStringLiteral("Wiersz %1, element P_15X").arg(line))) << r.out_text().toStdString();
    EXPECT_TRUE(r.err_text().contains(QStringLiteral("niezgodny"))) << r.err_text().toStdString();
}

// The exit code tells two kinds of refusal apart: 2 when the arguments themselves are missing or
// malformed, 1 when they were understood but the work could not be done, such as an unknown
// invoice or an unreadable file.
TEST(Fa3Cli, RefusesWhatItCannotDo) {
    auto dir = fresh_database();
    struct Case { QStringList args; int exit_code; const char *phrase; };
    const QList<Case> cases = {
        {{"fa3", "--invoice", "999"}, 1, "Nie znaleziono faktury o ID 999"},
        {{"fa3"}, 2, "--invoice"},
        {{"fa3", "--invoice", "abc"}, 2, "--invoice"},
        {{"validate-fa3", dir->file("brak.xml")}, 1, "Nie można odczytać pliku"},
        {{"validate-fa3"}, 2, "Za mało"},
    };
    for (const Case &c : cases) {
        const ProcessResult r = run_cli(dir->db_path(), c.args);
        EXPECT_EQ(r.exit_code, c.exit_code) << c.args.join(' ').toStdString();
        EXPECT_TRUE(r.err_text().contains(QString::fromUtf8(c.phrase))) << r.err_text().toStdString();
    }
    // An invoice without a company configuration.
    {
        // sample_company() only fills the draft here; the test stores no company row, which is the
        // state the message is about. The invoice must be the first one inserted into this
        // database because the command below asks for ID 1.
        Session s = get_db();
        Contractor c = insert_contractor(s, domestic_contractor());
        InvoiceDraft d = invoice_draft(InvoiceKind::Cash, sample_company(), c, QStringLiteral("FV/1"));
        insert_invoice(s, d);
        s.commit();
    }
    const ProcessResult r = run_cli(dir->db_path(), {"fa3", "--invoice", "1"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_TRUE(r.err_text().contains(QStringLiteral("Brak konfiguracji firmy!"))) << r.err_text().toStdString();
}

namespace {
// A file that cannot be opened gives an empty array instead of an error, so a missing file shows
// up as a mismatch against the bytes of the document it is compared with.
QByteArray file_bytes(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
}  // namespace

// A batch: one file per invoice, each the document the invoice gets alone,
// named after its number; a failing invoice is named and the rest written.
TEST(Fa3Cli, BatchWritesOneFilePerInvoiceAsEachAlone) {
    auto dir = fresh_database();
    FixtureSet set;
    std::vector<ListedInvoice> march;
    {
        Session s = get_db();
        set = insert_fixture_set(s);
        march = load_invoice_list(s, InvoiceCategory::SALES, QDate(2026, 3, 1), QDate(2026, 3, 31));
    }
    // The month has to hold several invoices, or the loops over march would pass without checking
    // anything.
    ASSERT_GT(march.size(), 3u);
    // Runs the single-invoice export and drops its time stamp, giving the reference for the batch
    // files. It uses EXPECT because ASSERT returns without a value and cannot be used in a lambda
    // that returns one.
    auto alone = [&](qint64 id) {
        const ProcessResult r = run_cli(dir->db_path(), {"fa3", "--invoice", QString::number(id)});
        EXPECT_EQ(r.exit_code, 0) << r.err_text().toStdString();
        return without_creation_stamp(r.out);
    };

    // Given ids: a correction, a repeated id (its second file gets the id) and a missing one.
    const Invoice &transfer = set.invoices.at(InvoiceKind::Transfer);
    const Invoice &correction = set.invoices.at(InvoiceKind::CorrectionWithKsef);
    const QString given = dir->file(QStringLiteral("wybrane"));
    // Four ids are asked for and one fails, which gives the 1 z 4 in the summary and three files.
    // The missing id stands third, so the last file also proves that the run goes on after a
    // failure.
    ProcessResult r = run_cli(dir->db_path(), {"fa3", "--invoice", QString::number(transfer.id), QString::number(correction.id),
                                               "999", QString::number(transfer.id), "-o", given});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_TRUE(r.err_text().contains(QStringLiteral("Faktura ID 999: Nie znaleziono faktury o ID 999\n")))
        << r.err_text().toStdString();
    EXPECT_TRUE(r.err_text().contains(QStringLiteral("Nie zapisano 1 z 4 faktur."))) << r.err_text().toStdString();
    const QString transfer_name = presentation::default_file_name("Faktura_", transfer.number, ".xml");
    const QStringList expected{
        QDir(given).filePath(transfer_name),
        QDir(given).filePath(presentation::default_file_name("Faktura_", correction.number, ".xml")),
        QDir(given).filePath(presentation::default_file_name(
            "Faktura_", transfer.number + QStringLiteral("_%1").arg(transfer.id), ".xml")),
    };
    EXPECT_EQ(r.out_text().split(QLatin1Char('\n'), Qt::SkipEmptyParts), expected);
    EXPECT_EQ(QDir(given).entryList(QDir::Files).size(), 3);
    EXPECT_EQ(without_creation_stamp(file_bytes(expected[0])), alone(transfer.id));
    EXPECT_EQ(without_creation_stamp(file_bytes(expected[1])), alone(correction.id));
    EXPECT_EQ(without_creation_stamp(file_bytes(expected[2])), without_creation_stamp(file_bytes(expected[0])));

    // A period: every sales invoice the list shows for it, each valid and as alone.
    const QString month = dir->file(QStringLiteral("marzec"));
    r = run_cli(dir->db_path(), {"fa3", "--all", "--from", "2026-03-01", "--to", "2026-03-31", "-o", month});
    ASSERT_EQ(r.exit_code, 0) << r.err_text().toStdString();
    QStringList names;
    for (const ListedInvoice &row : march) names << presentation::default_file_name("Faktura_", row.invoice.number, ".xml");
    QStringList written = QDir(month).entryList(QDir::Files);
    names.sort();
    written.sort();
    EXPECT_EQ(written, names);
    EXPECT_EQ(r.out_text().count(QLatin1Char('\n')), int(march.size()));
    for (const ListedInvoice &row : march) {
        const QString path = QDir(month).filePath(presentation::default_file_name("Faktura_", row.invoice.number, ".xml"));
        SCOPED_TRACE(path.toStdString());
        EXPECT_EQ(xmllint_validate(path, QStringLiteral("fa3/schemat_FA(3)_v1-0E.xsd")), QString());
        EXPECT_EQ(without_creation_stamp(file_bytes(path)), alone(row.invoice.id));
    }

    // An empty period is not an error: it gives exit code 0 with a note on standard error, unlike
    // the missing id above, which gave 1.
    r = run_cli(dir->db_path(), {"fa3", "--all", "--from", "2027-01-01", "--to", "2027-01-31", "-o", month});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_TRUE(r.err_text().contains(QStringLiteral("Brak faktur do zapisania."))) << r.err_text().toStdString();
}

TEST(Fa3Cli, BatchRefusesWhatIsNoBatch) {
    auto dir = fresh_database();
    {
        Session s = get_db();
        insert_company(s);
        s.commit();
    }
    // An existing plain file for the last case, which passes it to -o where a batch needs a
    // directory.
    const QString file = dir->file(QStringLiteral("plik.xml"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // The test stores a company but no invoice, so the phrases expected here must come from checks
    // on the options and the target, not from an invoice lookup. Six cases fail on the arguments
    // with 2; the last has well-formed arguments and fails with 1 on what it finds at the path.
    struct Case { QStringList args; int exit_code; const char *phrase; };
    const QList<Case> cases = {
        {{"fa3", "--invoice", "1", "2"}, 2, "podaj -o KATALOG"},
        {{"fa3", "--invoice", "1", "x", "-o", dir->path()}, 2, "--invoice wymaga liczbowego"},
        {{"fa3", "--all", "--from", "2026-03-01", "-o", dir->path()}, 2, "Brak wymaganej opcji --to"},
        {{"fa3", "--all", "--from", "2026-03-01", "--to", "1.03.2026", "-o", dir->path()}, 2, "Nieprawidłowa data: 1.03.2026"},
        {{"fa3", "--all", "--from", "2026-04-01", "--to", "2026-03-01", "-o", dir->path()}, 2, "późniejsza"},
        {{"fa3", "--all", "--invoice", "1", "--from", "2026-03-01", "--to", "2026-03-31", "-o", dir->path()}, 2, "nie oba"},
        {{"fa3", "--invoice", "1", "2", "-o", file}, 1, "nie jest katalogiem"},
    };
    for (const Case &c : cases) {
        const ProcessResult r = run_cli(dir->db_path(), c.args);
        EXPECT_EQ(r.exit_code, c.exit_code) << c.args.join(' ').toStdString();
        EXPECT_TRUE(r.err_text().contains(QString::fromUtf8(c.phrase)))
            << c.args.join(' ').toStdString() << ": " << r.err_text().toStdString();
    }
}
