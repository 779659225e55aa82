/*
 * Gives a test its own database, a stored company row and, on request, a ksef-sim process, then
 * lets it read back what it wrote to the transaction log. SetUp keeps the row in config_ and the
 * log's current size in log_start_; start_sim publishes the sim's address through an environment
 * variable, which TearDown clears again. The log file outlives a single test, so the log checks
 * read from log_start_ onwards.
 */
#include "integration/ksef_sim_fixture.h"

#include "database/database.h"
#include "ksef/transaction_log.h"
#include "logic/security.h"
#include "support/fixtures.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRegularExpression>

namespace tarvalo::test {

void KsefSimTest::SetUp() {
    QLoggingCategory::setFilterRules(QStringLiteral("ksef.transactions.debug=false"));
    data_ = fresh_database();
    CompanyConfig c;
    c.company_name = QStringLiteral("Firma testowa");
    c.nip = kSimNip;
    c.ksef_environment = QStringLiteral("test");
    c.ksef_auth_mode = QStringLiteral("TOKEN");
    c.ksef_token_test = *SecurityManager::encrypt(kSimToken);
    Session s = get_db();
    s.insert(c);
    s.commit();
    config_ = c;
    if (ksef::transaction_log_path().isEmpty()) {
        // The log lives in the working directory; test processes run side by
        // side, so each keeps its own for the checks of its tests.
        static QTemporaryDir log_dir;
        // The changed directory lasts only for the creation of the log; relative paths used later
        // still start from the old one.
        const QString previous = QDir::currentPath();
        QDir::setCurrent(log_dir.path());
        ksef::ensure_transaction_log();
        QDir::setCurrent(previous);
    }
    log_start_ = QFileInfo(ksef::transaction_log_path()).size();
}

void KsefSimTest::TearDown() {
    sim_.reset();
    qunsetenv("TARVALO_KSEF_URL");
}

void KsefSimTest::start_sim(const QStringList &options) {
    sim_ = start_ksef_sim(QStringList{QStringLiteral("--token"), kSimToken} + options);
    ASSERT_TRUE(sim_->running()) << sim_->diagnostics().toStdString();
    qputenv("TARVALO_KSEF_URL", sim_url().toUtf8());
}

ksef::KsefClientOptions KsefSimTest::fast() {
    ksef::KsefClientOptions o;
    o.auth_poll_interval_ms = 20;
    o.processing_poll_interval_ms = 20;
    o.processing_timeout_ms = 10000;
    o.read_timeout_ms = 10000;
    o.total_timeout_ms = 30000;
    o.transient_retry_base_ms = 20;
    return o;
}

QByteArray KsefSimTest::invoice_document(const QString &number) {
    QFile f(QStringLiteral(TARVALO_TEST_DATA "/ksef/fa3-example.xml"));
    if (!f.open(QIODevice::ReadOnly)) return {};
    QByteArray xml = f.readAll();
    // Matches the exact number in the example file; if that file carried another one, the document
    // would come back unchanged.
    xml.replace("<P_2>FA/YUCFO-4342344706/03/2026</P_2>", "<P_2>" + number.toUtf8() + "</P_2>");
    return xml;
}

Contractor KsefSimTest::complete_company(Session &s) {
    CompanyConfig c = sample_company();
    // Keeping the id makes the update hit the row that SetUp inserted. Nothing is committed here;
    // the session stays the caller's.
    c.id = config_.id;
    c.nip = kSimNip;
    c.ksef_environment = config_.ksef_environment;
    c.ksef_auth_mode = config_.ksef_auth_mode;
    c.ksef_token_test = config_.ksef_token_test;
    s.update(c);
    config_ = c;
    return insert_contractor(s, domestic_contractor());
}

QString KsefSimTest::log_of_this_test() const {
    QFile f(ksef::transaction_log_path());
    if (!f.open(QIODevice::ReadOnly)) return {};
    f.seek(log_start_);
    return QString::fromUtf8(f.readAll());
}

void KsefSimTest::expect_log_masked(const QStringList &secrets) const {
    const QString log = log_of_this_test();
    EXPECT_FALSE(log.isEmpty());
    static const QRegularExpression token_member(QStringLiteral(R"re("token":\s*"([^"]*)")re"));
    static const QRegularExpression authorization(QStringLiteral(R"re("Authorization":\s*"([^"]*)")re"));
    // Accepts at most ten characters between "Bearer " and the closing dots: "Bearer
    // abcdefghij..." passes, one more letter fails.
    static const QRegularExpression masked(QStringLiteral(R"(^Bearer [^"]{0,10}\.\.\.$)"));
    int seen = 0;
    for (const QRegularExpression *re : {&token_member, &authorization}) {
        auto it = re->globalMatch(log);
        while (it.hasNext()) {
            const QString value = it.next().captured(1);
            ++seen;
            EXPECT_TRUE(masked.match(value).hasMatch()) << value.toStdString();
        }
    }
    // Without this count, a log with no credentials in it would pass the loop above unchecked.
    EXPECT_GT(seen, 0) << "no credential was logged at all";
    for (const QString &s : secrets) {
        if (!s.isEmpty()) {
            EXPECT_FALSE(log.contains(s)) << "found in the log: " << s.toStdString();
        }
    }
}

}  // namespace tarvalo::test
