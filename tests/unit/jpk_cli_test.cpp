// tarvalo-cli jpk-v7, jpk-fa and validate-jpk, run as a program.
#include "database/database.h"
#include "support/invoice_fixtures.h"
#include "support/test_env.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace tarvalo;
using namespace tarvalo::test;

namespace {
// A file that can't be opened reads as empty, so a missing output fails the content check that
// uses it instead of stopping the test.
QByteArray read(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
// Must return void, because ASSERT_TRUE leaves by a plain return. That return ends this helper
// only, not the calling test. The file is closed when f goes out of scope, so the program started
// next sees the full content.
void write(const QString &path, const QByteArray &data) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}
}  // namespace

TEST(JpkCli, WritesValidatedFilesAndChecksThemByTheirForm) {
    auto dir = fresh_database();
    {
        // The inner block ends the session before the program first opens the same database from
        // its own process.
        Session s = get_db();
        CompanyConfig c;
        c.company_name = QStringLiteral("Firma");
        c.nip = QStringLiteral("5265877635");
        c.tax_office_code = QStringLiteral("0202");
        c.address = QStringLiteral("Rynek 5");
        c.city = QStringLiteral("Bolesławiec");
        c.postal_code = QStringLiteral("59-700");
        c.voivodeship = QStringLiteral("dolnośląskie");
        c.county = QStringLiteral("bolesławiecki");
        s.insert(c);
        NewInvoice sale;
        sale.date_issue = day(2026, 3, 4);
        NewItem item;
        item.net_price = 1000.0;
        add_invoice(s, sale, {item}, QStringLiteral("FV/1"));
        // The commit makes the company and the invoice visible to that other process.
        s.commit();
    }
    const QString v7m = dir->file(QStringLiteral("JPK_V7M_2026_03.xml"));
    ProcessResult r = run_cli(dir->db_path(), {"jpk-v7", "--year", "2026", "--month", "3", "-o", v7m});
    ASSERT_EQ(r.exit_code, 0) << r.err_text().toStdString();
    EXPECT_TRUE(r.out_text().contains(QStringLiteral("Plik %1 został wygenerowany pomyślnie.").arg(v7m)));
    EXPECT_TRUE(read(v7m).contains("<K_19>1000.00</K_19>"));
    EXPECT_EQ(xmllint_validate(v7m, QStringLiteral("jpk_v7/Schemat_JPK_V7M(3)_v1-0E.xsd")), QString());

    const QString v7k = dir->file(QStringLiteral("JPK_V7K_2026_03_Q1_KOREKTA.xml"));
    r = run_cli(dir->db_path(), {"jpk-v7", "--year", "2026", "--month", "3", "--quarterly", "--correction", "-o", v7k});
    ASSERT_EQ(r.exit_code, 0) << r.err_text().toStdString();
    // Value 2 comes from --correction. March closes the first quarter, so this quarterly file also
    // carries a declaration.
    EXPECT_TRUE(read(v7k).contains("<CelZlozenia poz=\"P_7\">2</CelZlozenia>"));

    const QString fa = dir->file(QStringLiteral("JPK_FA_2026_Q1.xml"));
    r = run_cli(dir->db_path(), {"jpk-fa", "--year", "2026", "--quarter", "1", "-o", fa});
    ASSERT_EQ(r.exit_code, 0) << r.err_text().toStdString();
    EXPECT_TRUE(read(fa).contains("<DataDo>2026-03-31</DataDo>"));

    // No form is passed to validate-jpk, so it has to recognise V7M, V7K and FA from the file
    // itself.
    for (const QString &file : {v7m, v7k, fa}) {
        r = run_cli(dir->db_path(), {"validate-jpk", file});
        EXPECT_EQ(r.exit_code, 0) << file.toStdString() << r.err_text().toStdString();
    }
    EXPECT_TRUE(run_cli(dir->db_path(), {"validate-jpk", v7k}).out_text().contains(QStringLiteral("JPK_V7K (3)")));

    // A broken file: the problems of its own form's schema, counted.
    const QString bad = dir->file(QStringLiteral("zly.xml"));
    // The replacement only takes effect because the company above was stored with office 0202. One
    // changed value gives the one error counted below; the detail is expected on standard output,
    // the summary on standard error.
    write(bad, read(v7m).replace("<KodUrzedu>0202</KodUrzedu>", "<KodUrzedu>1451</KodUrzedu>"));
    r = run_cli(dir->db_path(), {"validate-jpk", bad});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_TRUE(r.out_text().contains(QStringLiteral("KodUrzedu"))) << r.out_text().toStdString();
    EXPECT_TRUE(r.err_text().contains(QStringLiteral("niezgodny ze schematem JPK_V7M (3) (błędów: 1)"))) << r.err_text().toStdString();
    // Opening with WriteOnly truncates, so nothing of the previous content remains.
    write(bad, "<nie-xml");
    r = run_cli(dir->db_path(), {"validate-jpk", bad});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_TRUE(r.err_text().contains(QStringLiteral("nie jest poprawnym XML")));

    // Refusals reach the user as they are, and leave no file behind.
    const QString empty = dir->file(QStringLiteral("JPK_FA_2026_05.xml"));
    // The only invoice is dated 4 March, so May has nothing to report.
    r = run_cli(dir->db_path(), {"jpk-fa", "--year", "2026", "--month", "5", "-o", empty});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_TRUE(r.err_text().contains(QStringLiteral("Brak faktur sprzedaży w okresie 2026-05-01 – 2026-05-31")));
    EXPECT_FALSE(QFile::exists(empty));
    // March does have a sale, so this refusal can only concern the output path: writing there
    // would replace the database with XML.
    r = run_cli(dir->db_path(), {"jpk-v7", "--year", "2026", "--month", "3", "-o", dir->db_path()});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_TRUE(r.err_text().contains(QStringLiteral("baza danych programu")));
}
