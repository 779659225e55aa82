// Recurring invoices: schedules over month ends and leap years, and the command
// line issuing what is due on the day the clock says, each with its own number
// and the dates of its period.
#include "database/database.h"
#include "recurring/schedule.h"
#include "support/fixtures.h"
#include "support/test_env.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace tarvalo;
using namespace tarvalo::recurring;

namespace {

std::vector<QDate> dates(std::initializer_list<const char *> texts) {
    std::vector<QDate> out;
    for (const char *t : texts) out.push_back(QDate::fromString(QString::fromLatin1(t), Qt::ISODate));
    return out;
}

// Each row sets up a schedule and asks due_dates for a day. The call returns the due dates up to
// and including that day and also moves s.next, which is why next_after is compared after it. A
// count of 2 from 31 October gives 31 October and 30 November only, though 31 December has passed
// by 5 January.
TEST(RecurringSchedule, MonthEndsLeapYearsEndDatesAndCounts) {
    const struct {
        const char *what;
        Frequency f;
        int day;
        const char *next;
        const char *until;
        std::optional<int> count;
        const char *today;
        std::vector<QDate> due;
        const char *next_after;
    } cases[] = {
        {"31st in short months", Frequency::Monthly, 31, "2027-01-31", nullptr, std::nullopt, "2027-05-01",
         dates({"2027-01-31", "2027-02-28", "2027-03-31", "2027-04-30"}), "2027-05-31"},
        {"29 February of a leap year", Frequency::Monthly, 29, "2028-01-29", nullptr, std::nullopt, "2028-03-29",
         dates({"2028-01-29", "2028-02-29", "2028-03-29"}), "2028-04-29"},
        {"yearly from a leap day", Frequency::Yearly, 29, "2028-02-29", nullptr, std::nullopt, "2032-03-01",
         dates({"2028-02-29", "2029-02-28", "2030-02-28", "2031-02-28", "2032-02-29"}), "2033-02-28"},
        {"quarterly on the 30th", Frequency::Quarterly, 30, "2026-11-30", nullptr, std::nullopt, "2027-08-30",
         dates({"2026-11-30", "2027-02-28", "2027-05-30", "2027-08-30"}), "2027-11-30"},
        {"a count", Frequency::Monthly, 31, "2026-10-31", nullptr, 2, "2027-01-05", dates({"2026-10-31", "2026-11-30"}),
         "2026-12-31"},
        {"an end date", Frequency::Monthly, 15, "2026-10-15", "2026-12-14", std::nullopt, "2027-01-05",
         dates({"2026-10-15", "2026-11-15"}), "2026-12-15"},
        {"nothing due yet", Frequency::Monthly, 10, "2027-01-10", nullptr, std::nullopt, "2027-01-05", {}, "2027-01-10"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Schedule s;
        s.frequency = c.f;
        // The wanted day is kept apart from next, because next loses it in short months: from 28
        // February alone the schedule could not get back to 31 March.
        s.day = c.day;
        s.next = QDate::fromString(QString::fromLatin1(c.next), Qt::ISODate);
        // An unset until means no end. With 2026-12-14 the date of 15 December comes one day too
        // late and is not due, yet next still moves to it.
        if (c.until) s.until = QDate::fromString(QString::fromLatin1(c.until), Qt::ISODate);
        s.remaining = c.count;
        EXPECT_EQ(due_dates(s, QDate::fromString(QString::fromLatin1(c.today), Qt::ISODate)), c.due);
        EXPECT_EQ(s.next, QDate::fromString(QString::fromLatin1(c.next_after), Qt::ISODate));
    }
    // 15 January is past the 10th, so the answer moves to February; day 31 is cut to 28 February;
    // and a date that already falls on the wanted day is returned itself.
    EXPECT_EQ(first_on_or_after(QDate(2027, 1, 15), 10), QDate(2027, 2, 10));
    EXPECT_EQ(first_on_or_after(QDate(2027, 2, 1), 31), QDate(2027, 2, 28));
    EXPECT_EQ(first_on_or_after(QDate(2027, 2, 28), 28), QDate(2027, 2, 28));
}

// Gives the test its own data directory with one company and one contractor, and drives the
// program through its command line.
class RecurringCli : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = test::fresh_database();
        Session s = get_db();
        test::insert_company(s);
        test::insert_contractor(s, test::domestic_contractor());
        // The command line works on the database file through its own connection and sees just
        // what is committed.
        s.commit();
    }
    // Fixes the program's date, so the outcome does not hang on the day the tests run. Passing it
    // with each call lets one test step from October to January.
    test::ProcessResult cli(const QStringList &args, const char *today) {
        return test::run_cli(dir_->db_path(), args,
                             {QStringLiteral("TARVALO_NOW="), QStringLiteral("TARVALO_TODAY=") + QString::fromLatin1(today)});
    }
    // Output that is not a JSON object gives an empty one, whose values read as 0 or empty. The
    // main steps therefore check exit_code before they read it.
    static QJsonObject object_of(const test::ProcessResult &r) { return QJsonDocument::fromJson(r.out).object(); }
    std::unique_ptr<test::TempDataDir> dir_;
};

TEST_F(RecurringCli, DueInvoicesWaitForConfirmationOrAreIssuedWithTheirOwnNumbersAndPeriods) {
    const QString json = dir_->file(QStringLiteral("abonament.json"));
    QFile f(json);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The source is issued on the last day of October, covers the whole month and is payable 14
    // days later. The issued copies below are checked for the same three relations.
    f.write(R"({"contractor_id": 1, "date_issue": "2026-10-31", "period": {"start": "2026-10-01", "end": "2026-10-31"},
               "items": [{"name": "Abonament", "price": "100"}],
               "payments": [{"method": "Przelew", "amount": "123.00", "date": "2026-11-14"}]})");
    // Closing flushes the text to disk before the command line reads the file.
    f.close();
    const test::ProcessResult saved = cli({"invoice", "save", "--json", json}, "2026-10-31");
    ASSERT_EQ(saved.exit_code, 0) << saved.err_text().toStdString();
    const QString source = QString::number(object_of(saved).value("id").toInteger());

    // Day 31 counted from 1 November falls on 30 November, the last day of that month.
    const test::ProcessResult added =
        cli({"recurring", "add", "--invoice", source, "--every", "miesiecznie", "--day", "31", "--start", "2026-11-01", "--count", "3"},
            "2026-10-31");
    ASSERT_EQ(added.exit_code, 0) << added.err_text().toStdString();
    EXPECT_EQ(object_of(added).value("next").toString(), QStringLiteral("2026-11-30"));

    // On 5 January two are due; they wait for the user's word.
    const test::ProcessResult waiting = cli({"recurring", "run"}, "2027-01-05");
    ASSERT_EQ(waiting.exit_code, 0) << waiting.err_text().toStdString();
    EXPECT_EQ(object_of(waiting).value("waiting").toArray().size(), 2);
    EXPECT_TRUE(object_of(waiting).value("issued").toArray().isEmpty());

    const test::ProcessResult run = cli({"recurring", "run", "--confirm"}, "2027-01-05");
    ASSERT_EQ(run.exit_code, 0) << run.err_text().toStdString();
    const QJsonArray issued = object_of(run).value("issued").toArray();
    ASSERT_EQ(issued.size(), 2);
    // The period stays a whole calendar month although its length changes, 31 days in October and
    // 30 in November. The payment date keeps its 14 days: 30 November gives 14 December, 31
    // December gives 14 January.
    const struct {
        const char *issue, *start, *end, *deadline;
    } expected[] = {{"2026-11-30", "2026-11-01", "2026-11-30", "2026-12-14"},
                    {"2026-12-31", "2026-12-01", "2026-12-31", "2027-01-14"}};
    QStringList numbers;
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(expected[i].issue);
        const qint64 id = issued[i].toObject().value("id").toInteger();
        numbers << issued[i].toObject().value("number").toString();
        Session s = get_db();
        const Invoice inv = *s.get<Invoice>(id);
        EXPECT_EQ(inv.date_issue.date().toString(Qt::ISODate), QString::fromLatin1(expected[i].issue));
        EXPECT_EQ(inv.payment_deadline.date().toString(Qt::ISODate), QString::fromLatin1(expected[i].deadline));
        // The item names a price of 100 and no VAT rate; 123 is that price with 23 % added.
        EXPECT_DOUBLE_EQ(inv.total_gross.value_or(0), 123.0);
        const QString shown = cli({"invoice", "show", QString::number(id)}, "2027-01-05").out_text();
        EXPECT_TRUE(shown.contains(QString::fromLatin1(expected[i].start))) << shown.toStdString();
        EXPECT_TRUE(shown.contains(QString::fromLatin1(expected[i].end))) << shown.toStdString();
    }
    EXPECT_NE(numbers[0], numbers[1]);
    // A missing number would read as an empty string, which Qt treats as equal to QString().
    EXPECT_FALSE(numbers.contains(QString()));

    // Issued once: a second run finds nothing; the last of the three comes on 31 January.
    EXPECT_TRUE(object_of(cli({"recurring", "run", "--confirm"}, "2027-01-05")).value("issued").toArray().isEmpty());
    const QJsonArray list = QJsonDocument::fromJson(cli({"recurring", "list"}, "2027-01-05").out).array();
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0].toObject().value("next").toString(), QStringLiteral("2027-01-31"));
    EXPECT_EQ(list[0].toObject().value("remaining").toInt(), 1);

    // A schedule of a purchase, or on day 32, is refused.
    EXPECT_EQ(cli({"recurring", "add", "--invoice", "999", "--every", "miesiecznie"}, "2027-01-05").exit_code, 1);
    // A value the option itself cannot take, such as day 32 or an unknown frequency word, ends
    // with exit code 2. The id 999 above is well formed but belongs to no invoice here, and that
    // ends with 1.
    EXPECT_EQ(cli({"recurring", "add", "--invoice", source, "--every", "miesiecznie", "--day", "32"}, "2027-01-05").exit_code, 2);
    EXPECT_EQ(cli({"recurring", "add", "--invoice", source, "--every", "co tydzień"}, "2027-01-05").exit_code, 2);
}

}  // namespace
