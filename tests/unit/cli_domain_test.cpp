// tarvalo-cli words / next-number / summary / vat-limit, run as a separate program.
#include "database/database.h"
#include "support/invoice_fixtures.h"
#include "support/test_env.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace tarvalo;
using tarvalo::test::day;
using tarvalo::test::run_cli;

namespace {
class CliDomainTest : public ::testing::Test {
protected:
    // Each TEST_F gets a new fixture object, so every test starts on its own database and no rows
    // carry over.
    void SetUp() override { dir_ = test::fresh_database(); }

    void numbered_sale(InvoiceType type, qint64 number, const QDateTime &date) {
        // The commit matters: the program under test reads the database over its own connection,
        // which sees committed rows only.
        Session s = get_db();
        test::NewInvoice fields;
        fields.type = type;
        fields.date_issue = date;
        fields.sequence_number = number;
        test::add_invoice(s, fields);
        s.commit();
    }

    QJsonObject json_of(const test::ProcessResult &r) {
        // EXPECT is used because the ASSERT macros do not compile in a function that returns a
        // value. After a failure the function goes on and returns an empty object, so the caller's
        // lookups then yield their defaults.
        EXPECT_EQ(r.exit_code, 0) << r.err_text().toStdString();
        QJsonParseError err;
        const QJsonDocument doc = QJsonDocument::fromJson(r.out, &err);
        EXPECT_EQ(err.error, QJsonParseError::NoError) << r.out_text().toStdString();
        return doc.object();
    }

    std::unique_ptr<test::TempDataDir> dir_;
};
}  // namespace

TEST_F(CliDomainTest, WordsPrintsTheAmountInWords) {
    // Both decimal signs are read, and a half grosz rounds up: "1,115" becomes 1.12, and "1.995"
    // becomes 2.00, which carries into the złote. The exit codes tell two refusals apart: 2 for
    // text that is no usable number, 1 for "1e19".
    const struct {
        const char *input;
        int exit_code;
        const char *out;
    } cases[] = {
        {"12,50", 0, "dwanaście złotych 50/100\n"},
        {"-15.5", 0, "minus piętnaście złotych 50/100\n"},
        {"1.995", 0, "dwa złote 00/100\n"},
        {"1,115", 0, "jeden złoty 12/100\n"},
        {"1e12", 0, "jeden bilion złotych 00/100\n"},
        // What cannot be read is refused, never answered with the text itself.
        {"abc", 2, ""},
        {"-abc", 2, ""},  // a leading minus is the amount's, never an option
        {"nan", 2, ""},
        {"inf", 2, ""},
        {"1e19", 1, ""},
    };
    for (const auto &c : cases) {
        const auto r = run_cli(dir_->db_path(), {QStringLiteral("words"), QString::fromUtf8(c.input)});
        EXPECT_EQ(r.exit_code, c.exit_code) << c.input;
        EXPECT_EQ(r.out_text().toStdString(), c.out) << c.input;
        // A refusal must also explain itself on the error stream. Two openings are accepted, since
        // the message depends on why the amount was refused.
        if (c.exit_code != 0) {
            EXPECT_TRUE(r.err_text().startsWith(QStringLiteral("Nieprawidłowa kwota")) ||
                        r.err_text().startsWith(QStringLiteral("Kwota")))
                << c.input << ": " << r.err_text().toStdString();
        }
    }
    // Leaving the amount out is a usage error and gives 2 as well.
    EXPECT_EQ(run_cli(dir_->db_path(), {QStringLiteral("words")}).exit_code, 2);
    // The amount option of vat-limit refuses the same unreadable texts, and nothing may reach
    // standard output, where a caller would expect JSON.
    for (const char *bad : {"nan", "inf", "abc"}) {
        const auto r = run_cli(dir_->db_path(), {QStringLiteral("vat-limit"), QStringLiteral("--current"), QString::fromLatin1(bad)});
        EXPECT_EQ(r.exit_code, 2) << bad;
        EXPECT_TRUE(r.out.isEmpty()) << bad;
    }
}

TEST_F(CliDomainTest, NextNumberProposesAsTheEditorWould) {
    // Leaves number 3 free between 10 and 20 March, while 1 and 2 are adjacent. The types are
    // mixed on purpose: VAT and RYCZALT draw on one series.
    numbered_sale(InvoiceType::VAT, 1, day(2026, 3, 5));
    numbered_sale(InvoiceType::RYCZALT, 2, day(2026, 3, 10));
    numbered_sale(InvoiceType::VAT, 4, day(2026, 3, 20));
    auto next = [&](const char *category, const char *type, const char *date) {
        return run_cli(dir_->db_path(), {QStringLiteral("next-number"), QStringLiteral("--category"),
                                         QString::fromLatin1(category), QStringLiteral("--type"),
                                         QString::fromLatin1(type), QStringLiteral("--date"), QString::fromLatin1(date)});
    };
    // 12 March lies between number 2 (10 March) and number 4 (20 March), so the gap at 3 is
    // offered, to either type. 25 March is after the last invoice, so the series goes on with 5.
    EXPECT_EQ(next("sales", "VAT", "2026-03-12").out_text(), QStringLiteral("3/2026\n"));
    EXPECT_EQ(next("sales", "RYCZALT", "2026-03-12").out_text(), QStringLiteral("3/2026\n"));
    EXPECT_EQ(next("sales", "VAT", "2026-03-25").out_text(), QStringLiteral("5/2026\n"));
    // Corrections count in a series of their own, which is still empty, so it starts at 1 with its
    // own prefix.
    EXPECT_EQ(next("sales", "KOREKTA", "2026-03-25").out_text(), QStringLiteral("KOR/1/2026\n"));

    // 8 March lies between numbers 1 and 2, where no number is free, and it is earlier than the
    // last invoice, so no number would keep the dates in order. This is a refusal by rule (1),
    // unlike the unusable arguments below (2).
    const auto refused = next("sales", "VAT", "2026-03-08");
    EXPECT_EQ(refused.exit_code, 1);
    EXPECT_TRUE(refused.out.isEmpty());
    EXPECT_TRUE(refused.err_text().contains(
        QStringLiteral("Data wystawienia (2026-03-08) nie może być wcześniejsza niż data ostatniej faktury nr 4 "
                       "(2026-03-20). Brak dostępnych luk w numeracji pozwalających na tę datę.")))
        << refused.err_text().toStdString();

    // A type that the command does not accept and a day that the calendar does not have are both
    // argument errors.
    EXPECT_EQ(next("sales", "MARZA", "2026-03-08").exit_code, 2);
    EXPECT_EQ(next("sales", "VAT", "2026-02-30").exit_code, 2);
}

TEST_F(CliDomainTest, SummaryPrintsTheFourFigures) {
    {
        Session s = get_db();
        test::NewInvoice fields;
        fields.type = InvoiceType::RYCZALT;
        fields.date_issue = day(2026, 3, 2);
        // One item of net 20.00 with 23 % VAT and a 12 % lump-sum rate. The figures below follow
        // from it: VAT 4.60, gross 24.60, and tax 2.40, which is 2 in whole złote.
        test::add_invoice(s, fields, {test::NewItem{20.0, 1.0, 0.23, 0.12, std::nullopt}});
        s.commit();
    }
    const auto run = run_cli(dir_->db_path(), {QStringLiteral("summary"), QStringLiteral("--year"),
                                               QStringLiteral("2026"), QStringLiteral("--month"), QStringLiteral("3")});
    const QJsonObject o = json_of(run);
    const QJsonObject monthly = o.value(QStringLiteral("monthly")).toObject();
    EXPECT_DOUBLE_EQ(monthly.value(QStringLiteral("total_revenue")).toDouble(), 20.0);
    // toInt(-1) makes a missing key show up as -1, so it cannot pass for a real figure.
    EXPECT_EQ(monthly.value(QStringLiteral("total_tax_rounded")).toInt(-1), 2);
    const QJsonObject detail = monthly.value(QStringLiteral("details")).toArray().at(0).toObject();
    EXPECT_DOUBLE_EQ(detail.value(QStringLiteral("rate")).toDouble(), 0.12);
    // The exact tax and the rounded tax are separate fields: 20.00 x 0.12 = 2.4 is kept here, and
    // tax_due below holds 2.
    EXPECT_NEAR(detail.value(QStringLiteral("tax_calculated")).toDouble(), 2.4, 1e-9);
    EXPECT_EQ(detail.value(QStringLiteral("tax_due")).toInt(-1), 2);

    const QJsonObject ytd = o.value(QStringLiteral("ytd")).toObject();
    // The year-to-date details are an object keyed by the rate as text, whereas the monthly ones
    // are an array of entries.
    EXPECT_NEAR(ytd.value(QStringLiteral("details")).toObject().value(QStringLiteral("0.12")).toDouble(), 2.4, 1e-9);
    EXPECT_EQ(ytd.value(QStringLiteral("total_tax_rounded")).toInt(-1), 2);
    EXPECT_TRUE(ytd.contains(QStringLiteral("total_tax_exact")));
    EXPECT_TRUE(ytd.contains(QStringLiteral("total_revenue")));

    const QJsonObject stats = o.value(QStringLiteral("sales_stats")).toObject();
    EXPECT_NEAR(stats.value(QStringLiteral("vat")).toDouble(), 4.6, 1e-9);
    EXPECT_NEAR(stats.value(QStringLiteral("rates")).toObject().value(QStringLiteral("0.23")).toObject()
                    .value(QStringLiteral("gross")).toDouble(), 24.6, 1e-9);

    const QJsonObject reg = o.value(QStringLiteral("vat_register")).toObject();
    const QJsonObject breakdown = reg.value(QStringLiteral("sales")).toObject().value(QStringLiteral("breakdown")).toObject();
    // All five buckets are printed although the only sale falls into one of them.
    EXPECT_EQ(breakdown.size(), 5);
    // The text keeps the figures' own order: the four parts, and the buckets from 23 % down to "other".
    auto in_order = [&](const QString &after, const QStringList &keys) {
        // Works on the raw text because a parsed QJsonObject returns its keys sorted, which would
        // hide the printed order. Each search starts where the previous key was found, so a key
        // that comes too early is not found. The quotes and the colon keep "0.0" from matching
        // inside "0.08".
        qsizetype at = run.out_text().indexOf(after);
        for (const QString &k : keys) {
            const qsizetype next = run.out_text().indexOf(QStringLiteral("\"%1\":").arg(k), at);
            if (next < 0) return false;
            at = next;
        }
        return at >= 0;
    };
    EXPECT_TRUE(in_order(QStringLiteral("{"), {"monthly", "ytd", "sales_stats", "vat_register"})) << run.out_text().toStdString();
    // Starts from "breakdown" because the rates under sales_stats use keys such as "0.23" too,
    // earlier in the text.
    EXPECT_TRUE(in_order(QStringLiteral("\"breakdown\""), {"0.23", "0.08", "0.05", "0.0", "other"}))
        << run.out_text().toStdString();
    EXPECT_NEAR(breakdown.value(QStringLiteral("0.23")).toObject().value(QStringLiteral("vat")).toDouble(), 4.6, 1e-9);
    EXPECT_TRUE(reg.value(QStringLiteral("purchases")).toObject().contains(QStringLiteral("gross")));
    // With no purchases entered, the balance equals the VAT on the sale, 4.60.
    EXPECT_NEAR(reg.value(QStringLiteral("balance")).toObject().value(QStringLiteral("vat_due")).toDouble(), 4.6, 1e-9);

    EXPECT_EQ(run_cli(dir_->db_path(), {QStringLiteral("summary"), QStringLiteral("--year"), QStringLiteral("2026"),
                                        QStringLiteral("--month"), QStringLiteral("13")})
                  .exit_code,
              2);
}

TEST_F(CliDomainTest, VatLimitPrintsTheStatus) {
    // Run before any company is stored: the status is OK and there is no "current" figure to
    // compare.
    const QJsonObject none = json_of(run_cli(dir_->db_path(), {QStringLiteral("vat-limit")}));
    EXPECT_EQ(none.value(QStringLiteral("status")).toString(), QStringLiteral("OK"));
    // The "?" default tells a missing message from an empty one: only a key that is present and
    // holds an empty string passes.
    EXPECT_EQ(none.value(QStringLiteral("message")).toString(QStringLiteral("?")), QString());
    EXPECT_FALSE(none.contains(QStringLiteral("current")));
    {
        Session s = get_db();
        CompanyConfig c;
        c.company_name = QStringLiteral("Firma");
        c.nip = QStringLiteral("1234563218");
        // The limit concerns a seller who is exempt from VAT, so the company is stored as a
        // non-payer before the figures are asked for.
        c.is_vat_payer = false;
        s.insert(c);
        s.commit();
    }
    // The amount is given with a decimal comma and must come back as the number 180000. That is
    // below the limit of 200000 but near enough for a warning.
    const QJsonObject warn = json_of(
        run_cli(dir_->db_path(), {QStringLiteral("vat-limit"), QStringLiteral("--current"), QStringLiteral("180000,00")}));
    EXPECT_EQ(warn.value(QStringLiteral("status")).toString(), QStringLiteral("WARNING"));
    EXPECT_TRUE(warn.value(QStringLiteral("message")).toString().startsWith(QStringLiteral("Uwaga! Zbliżasz się")));
    EXPECT_DOUBLE_EQ(warn.value(QStringLiteral("current")).toDouble(), 180000.0);
    EXPECT_DOUBLE_EQ(warn.value(QStringLiteral("limit")).toDouble(), 200000.0);
    // Without --current the year's sales are compared (none here).
    EXPECT_DOUBLE_EQ(json_of(run_cli(dir_->db_path(), {QStringLiteral("vat-limit")})).value(QStringLiteral("current")).toDouble(-1), 0.0);
}

TEST_F(CliDomainTest, FiguresCountCorrectionsAsTheChangeTheyMake) {
    {
        // A correction is stored with the amounts that hold after it, not with the difference.
        // Here 100000 falls to 90000, a change of -10000, and 1000 falls to 800 and then to 700,
        // changes of -200 and -100.
        Session s = get_db();
        CompanyConfig c;
        c.company_name = QStringLiteral("Firma");
        c.nip = QStringLiteral("1234563218");
        c.is_vat_payer = false;
        s.insert(c);
        auto sale = [&](InvoiceType type, const QDateTime &date, double net, std::optional<qint64> parent) {
            test::NewInvoice fields;
            fields.type = type;
            fields.date_issue = date;
            fields.parent_id = parent;
            return test::add_invoice(s, fields, {test::NewItem{net, 1.0, 0.23, 0.03, std::nullopt}});
        };
        const qint64 big = sale(InvoiceType::RYCZALT, day(2026, 1, 10), 100000.0, std::nullopt);
        sale(InvoiceType::KOREKTA, day(2026, 2, 10), 90000.0, big);
        const qint64 small = sale(InvoiceType::RYCZALT, day(2026, 3, 10), 1000.0, std::nullopt);
        const qint64 first = sale(InvoiceType::KOREKTA, day(2026, 4, 10), 800.0, small);
        // The parent is the first correction, not the original sale, so the change is 700 - 800 =
        // -100. Measured against the original it would be -300, and April would come to -500.
        sale(InvoiceType::KOREKTA, day(2026, 4, 20), 700.0, first);
        s.commit();
    }
    auto limit = [&](QStringList extra) {
        return json_of(run_cli(dir_->db_path(), QStringList{QStringLiteral("vat-limit")} + extra));
    };
    const QJsonObject year = limit({QStringLiteral("--year"), QStringLiteral("2026")});
    EXPECT_EQ(year.value(QStringLiteral("status")).toString(), QStringLiteral("OK"));
    // Adding the stored amounts as they stand would give 192500; counting corrections as changes
    // gives 90000 + 700 = 90700.
    EXPECT_NEAR(year.value(QStringLiteral("current")).toDouble(), 90000.0 + 700.0, 1e-6);

    const QJsonObject april = json_of(run_cli(dir_->db_path(), {QStringLiteral("summary"), QStringLiteral("--year"),
                                                                 QStringLiteral("2026"), QStringLiteral("--month"),
                                                                 QStringLiteral("4")}));
    // April holds only the two corrections of the small sale, so its revenue is negative: -200 -
    // 100 = -300. The year to date still comes to 90700.
    EXPECT_NEAR(april.value(QStringLiteral("monthly")).toObject().value(QStringLiteral("total_revenue")).toDouble(),
                -300.0, 1e-6);
    EXPECT_NEAR(april.value(QStringLiteral("sales_stats")).toObject().value(QStringLiteral("net")).toDouble(), -300.0, 1e-6);
    EXPECT_NEAR(april.value(QStringLiteral("ytd")).toObject().value(QStringLiteral("total_revenue")).toDouble(),
                90700.0, 1e-6);

    // Reaching the limit keeps the exemption, exceeding it loses it; a start in the year scales it.
    EXPECT_EQ(limit({QStringLiteral("--current"), QStringLiteral("200000,00")}).value(QStringLiteral("status")).toString(),
              QStringLiteral("WARNING"));
    EXPECT_EQ(limit({QStringLiteral("--current"), QStringLiteral("200000,01")}).value(QStringLiteral("status")).toString(),
              QStringLiteral("BLOCKED"));
    {
        Session s = get_db();
        // From 1 July to 31 December there are 184 days, so the limit becomes 200000 x 184 / 365 =
        // 100821.92 after rounding. The amount tried below, 100821.93, exceeds it by one grosz and
        // must block.
        s.exec(QStringLiteral("UPDATE company_config SET activity_start_date = '2026-07-01 00:00:00'"));
        s.commit();
    }
    const QJsonObject started =
        limit({QStringLiteral("--year"), QStringLiteral("2026"), QStringLiteral("--current"), QStringLiteral("100821.93")});
    EXPECT_EQ(started.value(QStringLiteral("status")).toString(), QStringLiteral("BLOCKED"));
    EXPECT_DOUBLE_EQ(started.value(QStringLiteral("limit")).toDouble(), 100821.92);
    EXPECT_TRUE(started.value(QStringLiteral("message")).toString().contains(QStringLiteral("od 2026-07-01")));
    EXPECT_EQ(run_cli(dir_->db_path(), {QStringLiteral("vat-limit"), QStringLiteral("--year"), QStringLiteral("x")}).exit_code,
              2);
}

TEST_F(CliDomainTest, MissingDatabaseIsRefusedAndNotCreated) {
    // Only builds a path inside the test's directory; no file is made there.
    const QString missing = dir_->file(QStringLiteral("brak.db"));
    const auto r = run_cli(missing, {QStringLiteral("vat-limit")});
    EXPECT_EQ(r.exit_code, 1);
    // Opening a missing path with SQLite's default flags creates an empty file, so the absence of
    // one is checked as well as the exit code.
    EXPECT_FALSE(QFileInfo::exists(missing));
}
