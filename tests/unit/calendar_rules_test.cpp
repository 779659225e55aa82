// Dates the program refuses whatever day it is, and year choices that follow the
// stored documents: the core's save, `invoice save` and `pay` on a pinned clock.
#include "database/database.h"
#include "invoicing/invoice_save.h"
#include "logic/clock.h"
#include "logic/document_years.h"
#include "support/db_dump.h"
#include "support/fixtures.h"
#include "support/test_env.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>
#include <cstdlib>
#include <gtest/gtest.h>

using namespace tarvalo;

namespace {

// Serves as "today" both for the pinned clock in this process and for the commands. Early January
// puts the December dates used below in the previous year.
const QDate kToday(2027, 1, 5);

// A refusal (exit 1) whose Polish text holds `phrase`, or success for an empty phrase.
void expect_outcome(const test::ProcessResult &r, const char *phrase) {
    // An empty phrase stands for success, so the pointer itself must never be null.
    if (*phrase) {
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_TRUE(r.err_text().contains(QString::fromUtf8(phrase))) << r.err_text().toStdString();
    } else {
        EXPECT_EQ(r.exit_code, 0) << r.err_text().toStdString();
    }
}

// One unit at 100 net with 23% VAT comes to 123.00 gross, the amount that sale_on() puts in its
// payment.
DraftItem service_line() {
    DraftItem it;
    it.name = QStringLiteral("Usługa");
    it.quantity = QStringLiteral("1");
    it.price = QStringLiteral("100");
    it.vat_rate = 0.23;
    it.vat_rate_name = QStringLiteral("23%");
    return it;
}

// Drives the same date rules by two routes: save_invoice called in this process, and tarvalo-cli
// started on the same database file. The first takes its day from a PinnedClock, the second from
// the environment that cli() passes.
class CalendarRules : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = test::fresh_database();
        Session s = get_db();
        company_ = test::insert_company(s);
        buyer_ = test::insert_contractor(s, test::domestic_contractor());
        // Without the commit the commands would find neither company nor buyer. The JSON texts
        // below name the buyer as contractor 1.
        s.commit();
    }

    // Builds a draft that is valid unless `issued` lies after today, so each case can break a
    // single rule by changing a field or two. The payment date is a due date seven days on and may
    // lie in the future, unlike the date given to `pay`.
    InvoiceDraft sale_on(const QDate &issued) const {
        InvoiceDraft d;
        d.date_issue = d.date_sale = issued;
        d.contractor_id = buyer_.id;
        d.items = {service_line()};
        DraftPayment p;
        p.method = QStringLiteral("Przelew");
        p.amount = QStringLiteral("123.00");
        p.date = issued.addDays(7);
        d.payments = {p};
        return d;
    }

    test::ProcessResult cli(const QStringList &args) {
        // TARVALO_NOW, which the test process passes on, would win over the day.
        return test::run_cli(dir_->db_path(), args,
                             {QStringLiteral("TARVALO_NOW="), QStringLiteral("TARVALO_TODAY=") + kToday.toString(Qt::ISODate)});
    }

    // Every call reuses one file name, and truncating it keeps the tail of a longer earlier
    // document out of a shorter one. The file is closed before the command starts, so the whole
    // text is on disk.
    test::ProcessResult save_json(const QByteArray &json) {
        const QString path = dir_->file(QStringLiteral("faktura.json"));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(json);
        f.close();
        return cli({QStringLiteral("invoice"), QStringLiteral("save"), QStringLiteral("--json"), path});
    }

    std::unique_ptr<test::TempDataDir> dir_;
    CompanyConfig company_;
    Contractor buyer_;
};

TEST_F(CalendarRules, SavingRefusesDatesTheLawCannotTakeAndStoresNothing) {
    // Must stay in scope for the whole test, since save_invoice compares the issue date with this
    // clock.
    clock::PinnedClock day(kToday);
    InvoiceDraft tomorrow = sale_on(kToday.addDays(1));
    InvoiceDraft purchase_tomorrow = sale_on(kToday.addDays(1));
    purchase_tomorrow.category = InvoiceCategory::PURCHASE;
    // A purchase carries the supplier's number, so the draft sets one; the sales drafts leave it
    // out.
    purchase_tomorrow.number = QStringLiteral("FZ/1");
    // Issued today, so only the reversed period can cause the refusal.
    InvoiceDraft backwards_period = sale_on(kToday);
    backwards_period.use_period = true;
    backwards_period.period_start = QDate(2026, 12, 31);
    backwards_period.period_end = QDate(2026, 12, 1);
    // Both days lie in the past, so the refusal can come only from their order: received on the
    // 19th, issued on the 20th.
    InvoiceDraft received_before_issue = sale_on(QDate(2026, 12, 20));
    received_before_issue.category = InvoiceCategory::PURCHASE;
    received_before_issue.number = QStringLiteral("FZ/2");
    received_before_issue.receipt_date = QDate(2026, 12, 19);

    const struct {
        const char *what;
        InvoiceDraft draft;
        const char *text_start;
        DraftField field;
    } cases[] = {
        {"sale issued tomorrow", tomorrow, "Data wystawienia 06.01.2027 jest późniejsza niż dzisiejsza (05.01.2027).",
         DraftField::DateIssue},
        {"purchase issued tomorrow", purchase_tomorrow, "Data wystawienia 06.01.2027", DraftField::DateIssue},
        {"period ending before it starts", backwards_period,
         "Koniec okresu sprzedaży (01.12.2026) jest wcześniejszy niż jego początek (31.12.2026).", DraftField::PeriodEnd},
        {"received before issue", received_before_issue,
         "Data wpływu (19.12.2026) jest wcześniejsza niż data wystawienia faktury (20.12.2026).", DraftField::ReceiptDate},
    };
    Session s = get_db();
    // Taken and compared in the same session, which sees its own uncommitted rows, so even a
    // half-finished save would show up.
    const QString before = test::database_dump(s);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        try {
            save_invoice(s, c.draft);
            // Reached only when the save didn't throw. An exception of another type isn't caught
            // here and fails the test as well.
            ADD_FAILURE() << "stored";
        } catch (const InvoiceSaveError &e) {
            EXPECT_TRUE(e.text().startsWith(QString::fromUtf8(c.text_start))) << e.text().toStdString();
            // The field tells the caller which input the message belongs to, so it is checked
            // along with the text.
            EXPECT_EQ(e.field(), c.field);
            EXPECT_TRUE(e.is_warning());
        }
    }
    EXPECT_EQ(test::database_dump(s), before);

    // The edges themselves are fine: issued today, a one-day period, received the day it was issued.
    InvoiceDraft one_day = sale_on(kToday);
    one_day.use_period = true;
    one_day.period_start = one_day.period_end = kToday;
    // Start and end may be the same day, so the period check refuses only an end strictly before
    // the start.
    EXPECT_NO_THROW(save_invoice(s, one_day));
    InvoiceDraft same_day = sale_on(kToday);
    same_day.category = InvoiceCategory::PURCHASE;
    same_day.number = QStringLiteral("FZ/3");
    same_day.receipt_date = kToday;
    EXPECT_NO_THROW(save_invoice(s, same_day));
}

TEST_F(CalendarRules, CommandLineRefusesTheSameDatesOnTheDayItIsGiven) {
    const struct {
        const char *what;
        QByteArray json;
        const char *phrase;  // empty: stored
    } cases[] = {
        {"tomorrow", R"({"contractor_id": 1, "date_issue": "2027-01-06", "items": [{"name": "A", "price": "100"}]})",
         "Data wystawienia 06.01.2027 jest późniejsza niż dzisiejsza (05.01.2027)."},
        {"backwards period",
         R"({"contractor_id": 1, "date_issue": "2027-01-05", "period": {"start": "2026-12-31", "end": "2026-12-01"}, "items": [{"name": "A", "price": "100"}]})",
         "Koniec okresu sprzedaży (01.12.2026)"},
        {"receipt before issue",
         R"({"contractor_id": 1, "category": "purchase", "number": "FZ/9", "date_issue": "2026-12-20", "receipt_date": "2026-12-10", "items": [{"name": "A", "price": "100"}]})",
         "Data wpływu (10.12.2026)"},
        {"today", R"({"contractor_id": 1, "date_issue": "2027-01-05", "items": [{"name": "A", "price": "100"}]})", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const test::ProcessResult r = save_json(c.json);
        expect_outcome(r, c.phrase);
    }
    Session s = get_db();
    // Of the four documents only "today" is stored, so a count of 1 also shows that the three
    // refusals left no row behind.
    EXPECT_EQ(s.scalar(QStringLiteral("SELECT count(*) FROM invoices")).toInt(), 1);
}

// The allowed days run from one year before the issue date up to today, both ends included. For a
// document of 2026-12-15 that is 2025-12-15 to 2027-01-05, and 2027-01-06 is already refused.
TEST_F(CalendarRules, APaymentIsBookedOnlyOnADayThatCanBeTrue) {
    const test::ProcessResult saved =
        save_json(R"({"contractor_id": 1, "date_issue": "2026-12-15", "items": [{"name": "A", "price": "100"}]})");
    ASSERT_EQ(saved.exit_code, 0) << saved.err_text().toStdString();
    // The id is read from the JSON that the save command prints, so the test needn't assume its
    // value.
    const QString id = QString::number(QJsonDocument::fromJson(saved.out).object().value("id").toInteger());
    const struct {
        const char *date;
        const char *phrase;  // empty: booked
    } cases[] = {
        {"1999-01-01", "o ponad rok wcześniejsza niż data wystawienia dokumentu (15.12.2026)"},
        {"2099-01-01", "Data płatności 01.01.2099 jest późniejsza niż dzisiejsza (05.01.2027)."},
        {"2027-01-06", "jest późniejsza niż dzisiejsza"},
        {"2025-12-15", ""},  // a year before the document: an advance, still possible
        {"2027-01-05", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.date);
        const test::ProcessResult r = cli({QStringLiteral("pay"), QStringLiteral("--invoice"), id,
                                           QStringLiteral("--amount"), QStringLiteral("10"), QStringLiteral("--date"),
                                           QString::fromLatin1(c.date)});
        expect_outcome(r, c.phrase);
    }
    Session s = get_db();
    // Two of the five payments are accepted, at 10 each; a refused one that was still booked would
    // push the sum above 20.
    EXPECT_DOUBLE_EQ(s.scalar(QStringLiteral("SELECT paid_amount FROM invoices WHERE id = ?"), {id}).toDouble(), 20.0);
}

TEST_F(CalendarRules, YearsRunFromTheFirstDocumentOrTheActivityStartToNextYear) {
    clock::PinnedClock day(kToday);
    Session s = get_db();
    // With no documents stored, the range is just this year and the next.
    EXPECT_EQ(document_years(s, s.first<CompanyConfig>()).first, 2027);
    EXPECT_EQ(document_years(s, s.first<CompanyConfig>()).last, 2028);
    InvoiceDraft old = sale_on(QDate(2021, 3, 1));
    save_invoice(s, old);
    s.commit();
    EXPECT_EQ(document_years(s, s.first<CompanyConfig>()).first, 2021);
    CompanyConfig c = *s.first<CompanyConfig>();
    // Set only on this copy and never stored: document_years takes the start from the company it
    // is given. 2019 lies before the oldest document of 2021, so it becomes the first year.
    c.activity_start_date = QDateTime(QDate(2019, 6, 1), QTime(0, 0));
    EXPECT_EQ(document_years(s, c).first, 2019);
    EXPECT_EQ(document_years(s, c).last, 2028);
}

TEST_F(CalendarRules, TheDayComesFromTheEnvironmentOrAPinInWarsawTime) {
    // The pinned clock runs on from this moment, so the rest of the test has 30 seconds before the
    // date turns to 2027.
    clock::PinnedClock late(QDateTime(QDate(2026, 12, 31), QTime(23, 59, 30), QTimeZone(QByteArrayLiteral("Europe/Warsaw"))));
    EXPECT_EQ(clock::today(), QDate(2026, 12, 31));
    EXPECT_EQ(clock::now().toUTC().time().hour(), 22);  // winter: UTC+1
    // The pin is also written to the environment, in UTC, which is how started programs inherit
    // it. The first 19 characters are the date and time down to the second; whatever follows is
    // ignored.
    EXPECT_EQ(qEnvironmentVariable("TARVALO_NOW").left(19), QStringLiteral("2026-12-31T22:59:30"));
    {
        // A pin given only a date starts at noon. Pins nest: when the inner one goes out of scope,
        // the outer moment applies again.
        clock::PinnedClock leap(QDate(2028, 2, 29));
        EXPECT_EQ(clock::today(), QDate(2028, 2, 29));
        // Time has moved past noon by now, so secsTo() can turn negative; hence the absolute value
        // and the few seconds of tolerance.
        EXPECT_LT(std::abs(clock::now_warsaw().time().secsTo(QTime(12, 0))), 5);  // noon, running on
    }
    EXPECT_EQ(clock::today(), QDate(2026, 12, 31));  // put back
    // TARVALO_NOW is emptied so that the unreadable day is really looked at. The command only
    // writes a number in words, yet it must still stop, with exit code 2 instead of the 1 used for
    // refused dates.
    const test::ProcessResult bad = test::run_cli(dir_->db_path(), {QStringLiteral("words"), QStringLiteral("1")},
                                                  {QStringLiteral("TARVALO_NOW="), QStringLiteral("TARVALO_TODAY=jutro")});
    EXPECT_EQ(bad.exit_code, 2);
    EXPECT_TRUE(bad.err_text().contains(QStringLiteral("TARVALO_TODAY"))) << bad.err_text().toStdString();
}

}  // namespace
