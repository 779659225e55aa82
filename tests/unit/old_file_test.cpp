// A file of an older program: upgraded at the first start, then used for a number and a contractor.
#include "database/database.h"
#include "database/models.h"
#include "logic/numbering_service.h"
#include "support/test_env.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlQuery>
#include <gtest/gtest.h>

using namespace tarvalo;
using namespace tarvalo::test;

namespace {
// Runs the statements of tests/data/old/old_file.sql into a new file.
void load_old_file(const QString &path) {
    QFile f(QStringLiteral(TARVALO_TEST_DATA "/old/old_file.sql"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    Session s(path);
    // The text is cut where a semicolon is directly followed by a newline, so a semicolon inside a
    // line does not end a statement. What follows the last cut may be blank, and the check below
    // keeps it from being run.
    for (const QString &statement : QString::fromUtf8(f.readAll()).split(QStringLiteral(";\n"))) {
        if (!statement.trimmed().isEmpty()) s.exec(statement);
    }
    s.commit();
}

// SetUp runs again before each test, so the tests start from a newly loaded and upgraded file and
// do not see rows another one inserted.
class OldFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        path_ = dir_.file(QStringLiteral("stara.db"));
        load_old_file(path_);
        // The upgrade runs in a separate process, so the load has to be committed before it. The
        // path is configured last, so that get_db() in the test bodies opens a file init has
        // already processed.
        const ProcessResult init = run_cli(path_, {QStringLiteral("init")});
        ASSERT_EQ(init.exit_code, 0) << init.err_text().toStdString();
        configure_database_path(path_);
    }
    // The exit code is handed back unchecked, so a test can expect a refusal as well as a
    // proposal.
    ProcessResult next_number(const char *type, const char *date) {
        return run_cli(path_, {QStringLiteral("next-number"), QStringLiteral("--category"), QStringLiteral("sales"),
                               QStringLiteral("--type"), QString::fromLatin1(type), QStringLiteral("--date"),
                               QString::fromLatin1(date)});
    }
    TempDataDir dir_;
    QString path_;
};
}  // namespace

TEST_F(OldFileTest, CompanyKeepsBeingAVatPayer) {
    Session s = get_db();
    const auto company = s.first<CompanyConfig>();
    ASSERT_TRUE(company);
    EXPECT_TRUE(company->is_vat_payer);
    EXPECT_EQ(company->vat_exemption_limit, OptInt(200000));
    EXPECT_EQ(company->vat_settlement_method, QStringLiteral("MONTHLY"));
    s.close();
    const ProcessResult limit = run_cli(path_, {QStringLiteral("vat-limit")});
    ASSERT_EQ(limit.exit_code, 0) << limit.err_text().toStdString();
    const QJsonObject status = QJsonDocument::fromJson(limit.out).object();
    EXPECT_EQ(status.value(QStringLiteral("status")).toString(), QStringLiteral("OK"));
    EXPECT_FALSE(status.contains(QStringLiteral("current")));  // a VAT payer is not checked
}

TEST_F(OldFileTest, NumberProposalSkipsNumbersTakenWithoutPositions) {
    // "1/2026" and "2/2026" are stored without positions; the purchase "5/2026" is a supplier's number.
    struct Case { const char *type; const char *date; const char *expected; };
    // A proposal reserves nothing: VAT and RYCZALT share one sequence, and both get 3 after the
    // stored 1 and 2. KOREKTA counts apart, under its KOR/ prefix. The newline belongs to the
    // expected text because the whole output is compared.
    const Case cases[] = {
        {"VAT", "2026-03-10", "3/2026\n"},
        {"RYCZALT", "2026-03-10", "3/2026\n"},
        {"KOREKTA", "2026-03-10", "KOR/2/2026\n"},
    };
    for (const auto &c : cases) {
        const ProcessResult r = next_number(c.type, c.date);
        EXPECT_EQ(r.exit_code, 0) << c.type << " " << r.err_text().toStdString();
        EXPECT_EQ(r.out_text().toStdString(), c.expected) << c.type;
    }
    // The stored numbers bound the dates as positions would.
    const ProcessResult early = next_number("VAT", "2026-03-01");
    EXPECT_EQ(early.exit_code, 1);
    EXPECT_TRUE(early.err_text().contains(QStringLiteral("data ostatniej faktury nr 2 (2026-03-05)")))
        << early.err_text().toStdString();

    // Numbered and saved in the upgraded file; a taken text is refused even when asked for by hand.
    Session s = get_db();
    NumberingService numbering(s);
    Invoice invoice;
    invoice.category = InvoiceCategory::SALES;
    invoice.type = InvoiceType::VAT;
    invoice.date_issue = QDateTime(QDate(2026, 3, 12), QTime(9, 0));
    // Number 2 would give the stored text "2/2026". The refused call must use up nothing, as the
    // next line still expects 3 for the same invoice.
    EXPECT_THROW(numbering.apply_numbering(invoice, 2), NumberingException);
    EXPECT_EQ(numbering.apply_numbering(invoice), QStringLiteral("3/2026"));
    s.insert(invoice);
    s.commit();
    // The copy carries the saved invoice's id and number. The id is cleared so that it goes in as
    // a new row, and apply_numbering replaces "3/2026" with the next free text.
    Invoice next = invoice;
    next.id = 0;
    EXPECT_EQ(numbering.apply_numbering(next), QStringLiteral("4/2026"));
    s.insert(next);
    s.commit();
    // A purchase bearing the same text does not take a sales number.
    next.id = 0;
    EXPECT_EQ(numbering.apply_numbering(next), QStringLiteral("5/2026"));
}

TEST_F(OldFileTest, ContractorIsSavedAndReadBack) {
    Session s = get_db();
    auto old = s.first<Contractor>();
    ASSERT_TRUE(old);
    EXPECT_EQ(old->country, QStringLiteral("Polska"));
    EXPECT_EQ(old->country_code, QStringLiteral("PL"));
    EXPECT_TRUE(old->is_vat_payer);
    old->email = QStringLiteral("klient@example.com");
    s.update(*old);
    Contractor added;
    added.nip = QStringLiteral("1111111111");
    added.name = QStringLiteral("Nowy Klient");
    added.mf_status = QStringLiteral("Czynny");
    // The insert has to write the new row's id back into the object, since added.id is used below
    // to read it.
    s.insert(added);
    s.commit();
    EXPECT_EQ(s.get<Contractor>(old->id)->email, QStringLiteral("klient@example.com"));
    EXPECT_EQ(s.get<Contractor>(added.id)->mf_status, QStringLiteral("Czynny"));
    // One contractor from the old file plus the one added; three would mean the update had
    // inserted a row.
    EXPECT_EQ(s.select<Contractor>().size(), 2u);
}
