// Lists of more than one page (and more than one filter set) in any time zone,
// lists that cannot be completed, and the MF keys after a rotation or expiry.
#include "database/database.h"
#include "integration/ksef_sim_fixture.h"
#include "ksef/self_signed.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

using namespace tarvalo;
using namespace tarvalo::ksef;
using tarvalo::test::KsefSimTest;
using tarvalo::test::kSimNip;

namespace {

class KsefListAndKeysTest : public KsefSimTest {
protected:
    test::ProcessResult list_day(const QString &day, const QString &tz) {
        return test::run_cli(data_->db_path(),
                             {QStringLiteral("ksef"), QStringLiteral("list"), QStringLiteral("--from"), day,
                              QStringLiteral("--to"), day},
                             {QStringLiteral("TARVALO_KSEF_URL=") + sim_url(), QStringLiteral("TZ=") + tz});
    }
    // POST requests to `path` in this test's log, whichever stand-in they went to.
    int requests_to(const QString &path) const {
        const QRegularExpression line(QStringLiteral("REQUEST: POST \\S+") + QRegularExpression::escape(path) + QStringLiteral("$"),
                                      QRegularExpression::MultilineOption);
        int n = 0;
        for (auto it = line.globalMatch(log_of_this_test()); it.hasNext(); it.next()) ++n;
        return n;
    }
    CompanyConfig stored_config() {
        Session s = get_db();
        return *s.first<CompanyConfig>();
    }
};

}  // namespace

TEST_F(KsefListAndKeysTest, TruncatedListIsCompleteWhateverTheComputersZone) {
    // 250 invoices 20 s apart: an hour holds more than the 120 records one filter set
    // serves, so each restart must start exactly at the last record's instant.
    start_sim({QStringLiteral("--auth-delay"), QStringLiteral("0"), QStringLiteral("--seed"),
               QStringLiteral("250,from=2026-03-02,every=20"), QStringLiteral("--record-limit"), QStringLiteral("120")});
    for (const QString &tz : {QStringLiteral("UTC"), QStringLiteral("Asia/Tokyo"), QStringLiteral("Europe/Warsaw")}) {
        const test::ProcessResult r = list_day(QStringLiteral("2026-03-02"), tz);
        ASSERT_EQ(r.exit_code, 0) << tz.toStdString() << " " << r.err_text().toStdString();
        const QJsonArray invoices = QJsonDocument::fromJson(r.out).object().value(QStringLiteral("invoices")).toArray();
        QSet<QString> numbers;
        for (const QJsonValue &v : invoices) numbers.insert(v.toObject().value(QStringLiteral("invoiceNumber")).toString());
        EXPECT_EQ(invoices.size(), 250) << tz.toStdString();
        EXPECT_EQ(numbers.size(), 250) << tz.toStdString();
        // The day is Warsaw's: the neighbouring days hold none of them.
        const test::ProcessResult before = list_day(QStringLiteral("2026-03-01"), tz);
        ASSERT_EQ(before.exit_code, 0) << before.err_text().toStdString();
        EXPECT_TRUE(QJsonDocument::fromJson(before.out).object().value(QStringLiteral("invoices")).toArray().isEmpty())
            << tz.toStdString();
    }
}

TEST_F(KsefListAndKeysTest, ListThatCannotBeCompletedIsAnError) {
    // 150 invoices at one instant, 100 served per filter set: no narrower range exists.
    start_sim({QStringLiteral("--auth-delay"), QStringLiteral("0"), QStringLiteral("--seed"),
               QStringLiteral("150,from=2026-03-02,every=0"), QStringLiteral("--record-limit"), QStringLiteral("100")});
    const test::ProcessResult r = list_day(QStringLiteral("2026-03-02"), QStringLiteral("UTC"));
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_TRUE(r.out.isEmpty()) << r.out_text().toStdString();
    EXPECT_TRUE(r.err_text().contains(QStringLiteral("Lista faktur KSeF jest niepełna"))) << r.err_text().toStdString();
}

TEST_F(KsefListAndKeysTest, RotatedKeyIsRecoveredByTheNextLogin) {
    start_sim({QStringLiteral("--auth-delay"), QStringLiteral("0")});
    {
        KsefClient client(config_, {}, fast());
        ASSERT_TRUE(client.authenticate(kSimNip));
    }
    const QByteArray old_key = stored_config().ksef_public_key_test;
    ASSERT_FALSE(old_key.isEmpty());
    // A new stand-in has keys of its own: the cached ones are rotated out.
    start_sim({QStringLiteral("--auth-delay"), QStringLiteral("0")});
    KsefClient client(stored_config(), {}, fast());
    EXPECT_EQ(client.public_key(), old_key);  // still valid by its dates: used as it is
    ASSERT_TRUE(client.authenticate(kSimNip));
    EXPECT_FALSE(client.session_token().isEmpty());
    EXPECT_NE(stored_config().ksef_public_key_test, old_key);
    EXPECT_EQ(requests_to(QStringLiteral("/auth/ksef-token")), 3);  // the first login, the refused one, the retry
}

TEST_F(KsefListAndKeysTest, ExpiredCachedKeyIsReplacedBeforeUse) {
    const QByteArray expired =
        generate_self_signed(KeyKind::Rsa2048, QStringLiteral("Klucz MF"), {}, -1).certificate_pem;
    {
        Session s = get_db();
        auto c = *s.first<CompanyConfig>();
        c.ksef_public_key_test = expired;
        s.update(c);
        s.commit();
    }
    start_sim({QStringLiteral("--auth-delay"), QStringLiteral("0")});
    KsefClient client(stored_config(), {}, fast());
    EXPECT_NE(client.public_key(), expired);
    ASSERT_TRUE(client.authenticate(kSimNip));
    EXPECT_EQ(requests_to(QStringLiteral("/auth/ksef-token")), 1);  // never tried with the expired key
    EXPECT_NE(stored_config().ksef_public_key_test, expired);
}
