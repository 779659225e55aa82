// tarvalo-cli fa3 and validate-fa3, run as a program against a fixture database.
#include "database/database.h"
#include "support/fa3_check.h"
#include "support/fixtures.h"
#include "support/qt_print.h"
#include "support/test_env.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace tarvalo;
using namespace tarvalo::test;

TEST(Fa3Cli, WritesAFreshDocumentAndValidatesFiles) {
    auto dir = fresh_database();
    FixtureSet set;
    {
        Session s = get_db();
        set = insert_fixture_set(s);
        // A stored document is not what the export writes.
        Invoice inv = set.invoices.at(InvoiceKind::Mixed);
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
    broken.replace("<P_15>", "<P_15X>").replace("</P_15>", "</P_15X>");
    const QString bad = dir->file(QStringLiteral("zly.xml"));
    QFile b(bad);
    ASSERT_TRUE(b.open(QIODevice::WriteOnly));
    b.write(broken);
    b.close();
    r = run_cli(dir->db_path(), {"validate-fa3", bad});
    EXPECT_EQ(r.exit_code, 1);
    const int line = int(broken.left(broken.indexOf("<P_15X>")).count('\n')) + 1;
    EXPECT_TRUE(r.out_text().contains(QStringLiteral("Wiersz %1, element P_15X").arg(line))) << r.out_text().toStdString();
    EXPECT_TRUE(r.err_text().contains(QStringLiteral("niezgodny"))) << r.err_text().toStdString();
}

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
