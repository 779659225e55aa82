// Reading invoices from ksef-sim with the real client: metadata over several
// pages and over more than three months, and downloading documents.
#include "integration/ksef_sim_fixture.h"
#include "logic/clock.h"

#include <QJsonArray>
#include <QSet>

using namespace tarvalo;
using namespace tarvalo::ksef;
using tarvalo::test::KsefSimTest;
using tarvalo::test::kSimNip;
using tarvalo::test::kSimToken;

namespace {

// Seeds a simulator with a known number of invoices, lists them through a logged-in client and
// compares counts. Each test starts the simulator, builds the client and authenticates before it
// asks for anything. numbers_of reduces a reply to its KSeF numbers, and the log shows how the
// result was reached: pages requested, ranges refused, waits before a retry.
class KsefClientQueryTest : public KsefSimTest {};

// An entry without a number adds an empty string instead of being skipped, so the size still
// equals the number of entries; a reply without "invoices" gives an empty list.
QStringList numbers_of(const QJsonObject &list) {
    QStringList out;
    for (const QJsonValue &v : list.value("invoices").toArray()) out << v.toObject().value("ksefNumber").toString();
    return out;
}

TEST_F(KsefClientQueryTest, AllPagesOfADayAreCollected) {
    const QDate day = tarvalo::clock::today().addDays(-1);
    start_sim({QStringLiteral("--seed"), QStringLiteral("250,seller=5265877635,from=") + day.toString(Qt::ISODate),
               QStringLiteral("--seed"), QStringLiteral("3,seller=1111111111,buyer=5265877635,from=") + day.toString(Qt::ISODate)});
    KsefClient client(config_, {}, fast());
    ASSERT_TRUE(client.authenticate(kSimNip));
    const QJsonObject issued = client.get_invoice_list(QDateTime(day, QTime(0, 0)), QDateTime(day, QTime(23, 59, 59)));
    const QStringList numbers = numbers_of(issued);
    EXPECT_EQ(numbers.size(), 250);
    // The plain count alone would pass if one page came twice and another was lost; the distinct
    // count rules that out.
    EXPECT_EQ(QSet<QString>(numbers.begin(), numbers.end()).size(), 250);
    // Counted before the second query below, whose own requests would add to the same log.
    EXPECT_EQ(log_of_this_test().count(QStringLiteral("/invoices/query/metadata?pageOffset=")), 3);

    // The 250 invoices name the company as seller and these 3 as buyer, so a mix-up of the two
    // roles changes either count.
    const QJsonObject received =
        client.get_invoice_list(QDateTime(day, QTime(0, 0)), QDateTime(day, QTime(23, 59, 59)), QStringLiteral("subject2"));
    EXPECT_EQ(numbers_of(received).size(), 3);
    expect_log_masked({kSimToken, client.session_token()});
}

TEST_F(KsefClientQueryTest, RangeLongerThanThreeMonthsIsQueriedInWindows) {
    const QDate today = tarvalo::clock::today();
    const QDate early = today.addMonths(-8);
    // The three seed dates lie about four months apart, so no three-month window covers two of
    // them and a skipped window shows as a missing pair.
    const QDate middle = today.addMonths(-4);
    start_sim({QStringLiteral("--seed"), QStringLiteral("2,seller=5265877635,from=") + early.toString(Qt::ISODate),
               QStringLiteral("--seed"), QStringLiteral("2,seller=5265877635,from=") + middle.toString(Qt::ISODate),
               QStringLiteral("--seed"), QStringLiteral("2,seller=5265877635,from=") + today.addDays(-1).toString(Qt::ISODate)});
    KsefClient client(config_, {}, fast());
    ASSERT_TRUE(client.authenticate(kSimNip));
    const QJsonObject list = client.get_invoice_list(QDateTime(early.addDays(-1), QTime(0, 0)), QDateTime(today, QTime(23, 59, 59)));
    // Three seeds of 2 make 6: fewer means a window was left out, more means overlapping windows
    // returned an invoice twice.
    EXPECT_EQ(numbers_of(list).size(), 6);
    EXPECT_FALSE(log_of_this_test().contains(QStringLiteral("RESPONSE: Status 400")));
}

TEST_F(KsefClientQueryTest, RateLimitedQueryIsRetriedAndDocumentsDownload) {
    const QDate day = tarvalo::clock::today().addDays(-1);
    start_sim({QStringLiteral("--seed"), QStringLiteral("2,seller=5265877635,from=") + day.toString(Qt::ISODate),
               QStringLiteral("--fault"), QStringLiteral("429,path=/invoices/query/metadata,retry-after=1")});
    KsefClient client(config_, {}, fast());
    ASSERT_TRUE(client.authenticate(kSimNip));
    const QStringList numbers =
        numbers_of(client.get_invoice_list(QDateTime(day, QTime(0, 0)), QDateTime(day, QTime(23, 59, 59))));
    // Fatal on purpose: with an empty list the loop below would check nothing and pass.
    ASSERT_EQ(numbers.size(), 2);
    EXPECT_TRUE(log_of_this_test().contains(QStringLiteral("Ponowienie za 1 s")));
    for (const QString &n : numbers) {
        const QByteArray xml = client.get_invoice_xml(n);
        EXPECT_TRUE(xml.startsWith("<?xml")) << xml.left(80).constData();
        EXPECT_TRUE(xml.contains("<NIP>5265877635</NIP>"));
    }
    try {
        client.get_invoice_xml(QStringLiteral("5265877635-20250101-000000000000-00"));
        // Reached only when nothing was thrown; FAIL() returns from the test, so the handler is
        // not involved.
        FAIL();
    } catch (const KsefError &e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Błąd pobierania XML faktury: "))) << e.message().toStdString();
    }
}

}  // namespace
