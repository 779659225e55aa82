// tarvalo-cli pdf and qr against a fixture database, checked with the
// independent pdftotext, pdftoppm and zbarimg.
#include "database/database.h"
#include "ksef/self_signed.h"
#include "presentation/file_names.h"
#include "support/db_dump.h"
#include "presentation/verification_links.h"
#include "support/fixtures.h"
#include "support/qt_print.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace tarvalo;
using namespace tarvalo::test;

namespace {

// Passing "-" as the output name makes pdftotext write to standard output, which is returned here.
// The exit check is an EXPECT because an ASSERT cannot be used in a function that returns a value;
// after a failure the caller still gets whatever text came out.
QString pdf_text(const QString &pdf) {
    const ProcessResult r = run_program(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    EXPECT_EQ(r.exit_code, 0) << r.err_text().toStdString();
    return r.out_text();
}

// Every QR code zbarimg reads on 150 dpi renders of the pages.
QStringList decoded_codes(const QString &pdf, const QString &dir) {
    // pdftoppm appends the page number and ".png" to this prefix, so the renders land in the
    // caller's folder beside the PDF itself.
    const QString prefix = QDir(dir).filePath(QStringLiteral("page"));
    const ProcessResult r = run_program(QStringLiteral("pdftoppm"), {"-r", "150", "-png", pdf, prefix});
    EXPECT_EQ(r.exit_code, 0) << r.err_text().toStdString();
    QStringList codes;
    // The filter keeps PDFs and the database out of the scan. Renders of an earlier call in the
    // same folder would match too, so each test here decodes one PDF only.
    for (const QString &png : QDir(dir).entryList({QStringLiteral("page*.png")}, QDir::Files, QDir::Name)) {
        // With -q and --raw only the decoded content is printed, without a symbol type in front.
        // The exit code is left unchecked because zbarimg also reports failure for an image
        // without a code, which is normal for some pages.
        const ProcessResult z = run_program(QStringLiteral("zbarimg"), {"-q", "--raw", QDir(dir).filePath(png)});
        for (const QString &line : z.out_text().split(QLatin1Char('\n'), Qt::SkipEmptyParts)) codes << line;
    }
    return codes;
}

// Gives each test its own database filled with the fixture invoices. A test changes rows through a
// short session, commits, runs the CLI on the same database path, then checks the output, the PDF
// or the stored row. Without the commit the CLI would work on the old data.
class InvoicePdf : public ::testing::Test {
protected:
    void SetUp() override {
        // The database has to be there before get_db is called. The session is local, so none is
        // left open when the test body starts the CLI.
        dir_ = fresh_database();
        Session s = get_db();
        set_ = insert_fixture_set(s);
    }
    // Reads the row through a new session, so it shows what the CLI has written since SetUp; the
    // copies in set_ still hold the values from the time of insertion. The id must exist, as the
    // result is dereferenced unchecked.
    Invoice stored(InvoiceKind kind) {
        Session s = get_db();
        return *s.get<Invoice>(set_.invoices.at(kind).id);
    }
    QString id(InvoiceKind kind) const { return QString::number(set_.invoices.at(kind).id); }

    // Also the place for the PDFs and page renders, so every test works in a folder of its own.
    std::unique_ptr<TempDataDir> dir_;
    FixtureSet set_;
};

TEST_F(InvoicePdf, LongInvoiceIsNumberedKeepsPolishLettersAndItsCodeDecodesToTheStoredDocument) {
    const QString polish = QStringLiteral("Zażółć gęślą jaźń ĄĆĘŁŃÓŚŹŻ");
    {
        Session s = get_db();
        Invoice inv = *s.get<Invoice>(set_.invoices.at(InvoiceKind::ManyLines).id);
        // The name is changed in the invoice's own buyer snapshot, not in a contractor row, and
        // the PDF must print the snapshot. The object is copied, edited and assigned back before
        // the update.
        JsonObject buyer = *inv.buyer_snapshot;
        buyer.set(QStringLiteral("name"), polish);
        inv.buyer_snapshot = buyer;
        s.update(inv);
        s.commit();
    }
    const QString pdf = dir_->file(QStringLiteral("Faktura_FV_11_03_2026.pdf"));
    ProcessResult r = run_cli(dir_->db_path(), {"pdf", "--invoice", id(InvoiceKind::ManyLines), "-o", pdf});
    ASSERT_EQ(r.exit_code, 0) << r.err_text().toStdString();
    EXPECT_TRUE(r.out_text().contains(pdf));

    const QString text = pdf_text(pdf);
    // The page total is checked on every page, "Strona 1 z 3" to "Strona 3 z 3"; the next check
    // rules out a total of four.
    for (int i = 1; i <= 3; ++i) EXPECT_TRUE(text.contains(QStringLiteral("Strona %1 z 3").arg(i))) << i;
    EXPECT_FALSE(text.contains(QStringLiteral("z 4")));
    EXPECT_TRUE(text.contains(polish)) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Pozycja 40")));
    // The total is each rate's net plus the VAT of that net: 1458.77, not the 1458.7805 of unrounded lines.
    EXPECT_TRUE(text.contains(QStringLiteral("tysiąc czterysta pięćdziesiąt osiem złotych 77/100")));

    // The preview stored the document it hashed; qr prints the same link again.
    const Invoice inv = stored(InvoiceKind::ManyLines);
    // An empty document would also have a hash, so the link comparison below would prove nothing
    // without this check.
    ASSERT_FALSE(inv.ksef_xml.isEmpty());
    r = run_cli(dir_->db_path(), {"qr", "--invoice", id(InvoiceKind::ManyLines)});
    ASSERT_EQ(r.exit_code, 0) << r.err_text().toStdString();
    const QStringList links = r.out_text().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Stops the test before front() is called on an empty list. One link is expected because this
    // test sets up no signing certificate; the offline test below does and gets two.
    ASSERT_EQ(links.size(), 1);
    // The link is made of the seller's NIP, the issue date as day-month-year and the hash of the
    // stored XML taken as UTF-8 bytes. Any change to the stored text would therefore change the
    // link.
    EXPECT_EQ(links.front(), QStringLiteral("https://qr.ksef.mf.gov.pl/invoice/5265877635/02-03-2026/") +
                                 presentation::document_hash(inv.ksef_xml.toUtf8()));
    EXPECT_EQ(stored(InvoiceKind::ManyLines).ksef_xml, inv.ksef_xml);  // not generated twice

    // Comparing whole lists also proves that the three pages together carry exactly one code.
    EXPECT_EQ(decoded_codes(pdf, dir_->path()), links);
}

TEST_F(InvoicePdf, OfflineInvoiceCarriesBothCodesSharpEnoughToRead) {
    // The certificate is issued for the same NIP that appears in the invoice links.
    const auto signing = ksef::generate_self_signed(ksef::KeyKind::EcP256, QStringLiteral("Offline"),
                                                    QStringLiteral("5265877635"));
    {
        Session s = get_db();
        CompanyConfig c = *s.first<CompanyConfig>();
        // Certificate and private key come from the same generated pair and are stored together;
        // the second link needs both.
        c.ksef_signing_cert_content = signing.certificate_pem;
        c.ksef_signing_private_key_content = signing.private_key_pem;
        s.update(c);
        s.commit();
    }
    ProcessResult r = run_cli(dir_->db_path(), {"qr", "--invoice", id(InvoiceKind::Transfer)});
    ASSERT_EQ(r.exit_code, 0) << r.err_text().toStdString();
    const QStringList links = r.out_text().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(links.size(), 2);
    EXPECT_TRUE(links.at(1).startsWith(QStringLiteral("https://qr.ksef.mf.gov.pl/certificate/Nip/")));

    const QString pdf = dir_->file(QStringLiteral("t.pdf"));
    r = run_cli(dir_->db_path(), {"pdf", "--invoice", id(InvoiceKind::Transfer), "-o", pdf});
    ASSERT_EQ(r.exit_code, 0) << r.err_text().toStdString();
    const QStringList read = decoded_codes(pdf, dir_->path());
    // Code I is the same link. Code II is signed anew (ECDSA is randomised) over
    // the same text, so its signed part is compared.
    ASSERT_EQ(read.size(), 2) << read.join(QLatin1Char('\n')).toStdString();
    // Looks the link up anywhere in the list, so the order in which zbarimg reports the two codes
    // does not matter.
    ASSERT_TRUE(read.contains(links.at(0))) << read.join(QLatin1Char('\n')).toStdString();
    // Cuts off the signature but keeps the slash before it: a link ending in "/abc/SIG" becomes
    // one ending in "/abc/". This works because the signature is the last path segment and has no
    // slash of its own.
    const QString signed_text = links.at(1).left(links.at(1).lastIndexOf(QLatin1Char('/')) + 1);
    for (const QString &code : read)
        if (code != links.at(0)) {
            EXPECT_TRUE(code.startsWith(signed_text)) << code.toStdString();
        }
    EXPECT_TRUE(pdf_text(pdf).contains(QStringLiteral("CERTYFIKAT")));
}

TEST_F(InvoicePdf, FailuresAreReported) {
    // The parent folders do not exist, so the write must fail with exit code 1 and leave no file
    // behind.
    const QString target = dir_->file(QStringLiteral("brak/katalogu/f.pdf"));
    ProcessResult r = run_cli(dir_->db_path(), {"pdf", "--invoice", id(InvoiceKind::Cash), "-o", target});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_TRUE(r.err_text().contains(QStringLiteral("Nie można zapisać pliku"))) << r.err_text().toStdString();
    EXPECT_FALSE(QFile::exists(target));

    r = run_cli(dir_->db_path(), {"pdf", "--invoice", "999", "-o", dir_->file(QStringLiteral("x.pdf"))});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_TRUE(r.err_text().contains(QStringLiteral("Nie znaleziono faktury o ID 999")));
    // Leaving out -o is a mistake in the command line itself and gives exit code 2, while work
    // that fails gives 1.
    r = run_cli(dir_->db_path(), {"pdf", "--invoice", id(InvoiceKind::Cash)});
    EXPECT_EQ(r.exit_code, 2);

    // A tax document has no verification code, so no document is made for one.
    {
        Session s = get_db();
        Invoice inv = *s.get<Invoice>(set_.invoices.at(InvoiceKind::CardAndCash).id);
        // Only the type of an ordinary fixture invoice is changed, so the different outcome below
        // comes from the type alone.
        inv.type = InvoiceType::INNE;
        s.update(inv);
        s.commit();
    }
    r = run_cli(dir_->db_path(), {"qr", "--invoice", id(InvoiceKind::CardAndCash)});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_TRUE(r.err_text().contains(QStringLiteral("Dla tego typu dokumentu kod KSeF nie jest generowany.")));
    // Printing still works for such a document, although qr refuses it. The check after it shows
    // that neither command stored any XML.
    r = run_cli(dir_->db_path(), {"pdf", "--invoice", id(InvoiceKind::CardAndCash), "-o", dir_->file("inne.pdf")});
    EXPECT_EQ(r.exit_code, 0) << r.err_text().toStdString();
    EXPECT_TRUE(stored(InvoiceKind::CardAndCash).ksef_xml.isEmpty());
}

TEST_F(InvoicePdf, HandTypedPurchaseGetsNoDocumentAndNoCode) {
    {
        Session s = get_db();
        Invoice inv = *s.get<Invoice>(set_.invoices.at(InvoiceKind::Transfer).id);
        // The offline test gets links for this same invoice as a sale. Marked as a purchase it
        // must be refused by qr yet still print.
        inv.category = InvoiceCategory::PURCHASE;
        s.update(inv);
        s.commit();
    }
    ProcessResult r = run_cli(dir_->db_path(), {"qr", "--invoice", id(InvoiceKind::Transfer)});
    EXPECT_EQ(r.exit_code, 1);
    const QString pdf = dir_->file(QStringLiteral("zakup.pdf"));
    r = run_cli(dir_->db_path(), {"pdf", "--invoice", id(InvoiceKind::Transfer), "-o", pdf});
    ASSERT_EQ(r.exit_code, 0) << r.err_text().toStdString();
    EXPECT_TRUE(stored(InvoiceKind::Transfer).ksef_xml.isEmpty());
    // A failed render would also give an empty list, but decoded_codes checks the exit code of
    // pdftoppm and would report it.
    EXPECT_TRUE(decoded_codes(pdf, dir_->path()).isEmpty());
    EXPECT_FALSE(pdf_text(pdf).contains(QStringLiteral("OFFLINE")));
}

// Uses no fixture class, so it builds its own database and keeps its session open while the CLI
// runs. The commit before that call is what makes the rate visible to the CLI.
TEST(InvoicePdfRate, ForeignInvoiceNamesItsNbpTable) {
    auto dir = fresh_database();
    Session s = get_db();
    const FixtureSet set = insert_fixture_set(s);
    Invoice inv = *s.get<Invoice>(set.invoices.at(InvoiceKind::ForeignBuyer).id);
    inv.currency_rate = 4.2505;
    inv.currency_date = QDateTime(QDate(2026, 1, 9), QTime(0, 0));
    inv.currency_table_number = QStringLiteral("005/A/NBP/2026");
    s.update(inv);
    s.commit();
    const QString pdf = dir->file(QStringLiteral("eur.pdf"));
    const ProcessResult r = run_cli(dir->db_path(), {"pdf", "--invoice", QString::number(inv.id), "-o", pdf});
    ASSERT_EQ(r.exit_code, 0) << r.err_text().toStdString();
    // simplified() turns line breaks and runs of spaces into single spaces, so the sentence is
    // found even where the PDF wraps it. The rate 4.2505 is expected with a decimal comma, as
    // 4,2505.
    const QString text = pdf_text(pdf).simplified();
    EXPECT_TRUE(text.contains(QStringLiteral("Kurs NBP 1 EUR = 4,2505 PLN z dnia 09.01.2026, tabela nr 005/A/NBP/2026")))
        << text.toStdString();
}

}  // namespace

// A batch: one PDF per invoice in the folder, named after its number; a
// missing invoice is named and the others are written.
TEST_F(InvoicePdf, BatchWritesOnePdfPerInvoice) {
    const QString folder = dir_->file(QStringLiteral("pdf"));
    const ProcessResult r =
        run_cli(dir_->db_path(), {"pdf", "--invoice", id(InvoiceKind::Cash), "999", id(InvoiceKind::ForeignBuyer), "-o", folder});
    // One missing invoice makes the whole run end with 1, even though the other two PDFs are
    // written.
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_TRUE(r.err_text().contains(QStringLiteral("Faktura ID 999: Nie znaleziono faktury o ID 999"))) << r.err_text().toStdString();
    for (InvoiceKind kind : {InvoiceKind::Cash, InvoiceKind::ForeignBuyer}) {
        const Invoice inv = stored(kind);
        // The expected name comes from the shared naming function, so the test holds no copy of
        // its rules for characters in invoice numbers.
        const QString path = QDir(folder).filePath(presentation::default_file_name("Faktura_", inv.number, ".pdf"));
        SCOPED_TRACE(path.toStdString());
        // The added newline makes sure the path ends its output line.
        EXPECT_TRUE(r.out_text().contains(path + QLatin1Char('\n')));
        EXPECT_TRUE(pdf_text(path).contains(inv.number));
    }
    // Exactly two files: nothing was written for the unknown id.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 2);
}

TEST_F(InvoicePdf, ADuplicateIsTheStoredInvoiceAgainMarkedAndDatedNotANewOne) {
    const QString original = dir_->file(QStringLiteral("oryginal.pdf"));
    // The original is printed first because a first print may store the invoice's XML. A dump
    // taken before it could differ for that reason and not because of the duplicate.
    ProcessResult r = run_cli(dir_->db_path(), {"pdf", "--invoice", id(InvoiceKind::Transfer), "-o", original});
    ASSERT_EQ(r.exit_code, 0) << r.err_text().toStdString();
    // The lambda closes its session before the next CLI run and hands back only the dump.
    const QString before = [] {
        Session s = get_db();
        return database_dump(s);
    }();
    const QString copy = dir_->file(QStringLiteral("duplikat.pdf"));
    // Dated the day the tests pin for the programs they start.
    r = run_cli(dir_->db_path(), {"pdf", "--invoice", id(InvoiceKind::Transfer), "-o", copy, "--duplicate"});
    ASSERT_EQ(r.exit_code, 0) << r.err_text().toStdString();
    const QString text = pdf_text(copy);
    EXPECT_TRUE(text.contains(QStringLiteral("DUPLIKAT"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Data wystawienia duplikatu:"))) << text.toStdString();
    // The expected date is built from the pinned test constants, not from the real day, so the
    // result is the same whenever the test runs.
    EXPECT_TRUE(text.contains(QDate(kTestYear, kTestMonth, kTestDayOfMonth).toString(QStringLiteral("dd.MM.yyyy"))));
    EXPECT_TRUE(text.contains(QStringLiteral("02.03.2026")));  // the invoice's own issue date stays
    EXPECT_TRUE(text.contains(stored(InvoiceKind::Transfer).number));
    EXPECT_FALSE(pdf_text(original).contains(QStringLiteral("DUPLIKAT")));
    Session s = get_db();
    EXPECT_EQ(database_dump(s), before);  // no new number, nothing stored
}
