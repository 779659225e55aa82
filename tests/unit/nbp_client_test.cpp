// The NBP rate look-up against the local stand-in (tables on working days
// only, 404 for a range without any).
#include "nbp/client.h"
#include "support/nbp_stand_in.h"
#include "support/qt_print.h"
#include "support/scripted_http_server.h"
#include "support/test_env.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QThread>
#include <gtest/gtest.h>

using namespace tarvalo;
using namespace tarvalo::test;

namespace {

// The stand-in in a thread of its own, so that it answers while the test
// waits for the command-line program.
class ThreadedStandIn {
public:
    // The server has to live in thread_, because Qt objects are served by the event loop of the
    // thread that creates them. The thread is started first and home_ moved into it; calls posted
    // to home_ then run there.
    ThreadedStandIn() {
        thread_.start();
        home_.moveToThread(&thread_);
        // home_ is the context object, so the lambda runs in thread_. The blocking connection
        // holds the constructor until server_ is set, which lets base_url() read it from the
        // test's thread without a lock.
        QMetaObject::invokeMethod(&home_, [this] { server_ = new ScriptedHttpServer(nbp_stand_in); },
                                  Qt::BlockingQueuedConnection);
    }
    ~ThreadedStandIn() {
        // The server is deleted in the thread it was made in, and before quit(): a blocking call
        // needs a running event loop and would otherwise wait forever. wait() then lets the thread
        // end before its QThread is destroyed.
        QMetaObject::invokeMethod(&home_, [this] { delete server_; }, Qt::BlockingQueuedConnection);
        thread_.quit();
        thread_.wait();
    }
    QString base_url() const { return server_->base_url(); }

private:
    // Declared before home_, so it is destroyed after the object that was moved into it.
    QThread thread_;
    QObject home_;
    ScriptedHttpServer *server_ = nullptr;
};

}  // namespace

TEST(NbpClient, LastTablePublishedBeforeTheDay) {
    ScriptedHttpServer server(nbp_stand_in);
    const NbpClient client({server.base_url(), 5000});
    struct Case { QDate day; const char *date; const char *table; double rate; };
    const Case cases[] = {
        {QDate(2026, 1, 12), "2026-01-09", "005/A/NBP/2026", 4.2505},  // Monday: Friday's table
        {QDate(2026, 1, 7), "2026-01-05", "002/A/NBP/2026", 4.2202},   // after the holiday: the last working day
        {QDate(2026, 1, 8), "2026-01-07", "003/A/NBP/2026", 4.2303},   // never the day's own table
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.day.toString(Qt::ISODate).toStdString());
        // The code is passed in lower case on purpose; the request checked at the end carries EUR.
        const NbpRate r = client.rate_before(QStringLiteral("eur"), c.day);
        ASSERT_TRUE(r.success) << r.error.toStdString();
        EXPECT_EQ(r.date.toString(Qt::ISODate), QString::fromLatin1(c.date));
        EXPECT_EQ(r.table, QString::fromLatin1(c.table));
        EXPECT_DOUBLE_EQ(r.rate, c.rate);
    }
    ASSERT_FALSE(server.requests().isEmpty());
    // The first case asks about 12 January: the range ends the day before, 11 January, and starts
    // ten days before, 2 January. That leaves room for weekends and holidays while keeping the
    // day's own table out.
    EXPECT_EQ(server.requests().front().target, QByteArray("/api/exchangerates/rates/A/EUR/2026-01-02/2026-01-11/?format=json"));
}

TEST(NbpClient, FailuresAreToldInPolish) {
    ScriptedHttpServer server(nbp_stand_in);
    const NbpClient client({server.base_url(), 5000});
    NbpRate r = client.rate_before(QStringLiteral("USD"), QDate(2026, 1, 12));  // no table in the range
    EXPECT_FALSE(r.success);
    EXPECT_TRUE(r.error.contains(QStringLiteral("nie opublikował kursu USD"))) << r.error.toStdString();
    const qsizetype asked = server.requests().size();
    // One code is too short, one is the złoty itself, and one has a digit among its letters.
    for (const char *code : {"EU", "PLN", "E1R"}) {
        r = client.rate_before(QString::fromLatin1(code), QDate(2026, 1, 12));
        EXPECT_FALSE(r.success) << code;
        EXPECT_FALSE(r.error.isEmpty()) << code;
    }
    EXPECT_EQ(server.requests().size(), asked);  // refused before asking

    // Nobody listens at the address: a failure, never a rate.
    QTcpServer closed;
    // Listening without a port lets the system pick a free one. The port is read while the socket
    // is open, since serverPort() gives 0 after close(), and closing leaves an address where a
    // connection fails.
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const QString dead = QStringLiteral("http://127.0.0.1:%1").arg(closed.serverPort());
    closed.close();
    r = NbpClient({dead, 2000}).rate_before(QStringLiteral("EUR"), QDate(2026, 1, 12));
    EXPECT_FALSE(r.success);
    EXPECT_TRUE(r.error.contains(QStringLiteral("serwisem NBP"))) << r.error.toStdString();
}

TEST(NbpClient, CommandLinePrintsTheRateAsJsonOrSaysWhyNot) {
    auto dir = fresh_database();
    ThreadedStandIn stand_in;
    const QStringList env{QStringLiteral("TARVALO_NBP_URL=") + stand_in.base_url()};
    ProcessResult r = run_cli(dir->db_path(), {"nbp-rate", "--currency", "EUR", "--date", "2026-01-12"}, env);
    ASSERT_EQ(r.exit_code, 0) << r.err_text().toStdString();
    const QJsonObject o = QJsonDocument::fromJson(r.out).object();
    EXPECT_EQ(o.value("currency").toString(), QStringLiteral("EUR"));
    EXPECT_DOUBLE_EQ(o.value("rate").toDouble(), 4.2505);
    EXPECT_EQ(o.value("date").toString(), QStringLiteral("2026-01-09"));
    EXPECT_EQ(o.value("table").toString(), QStringLiteral("005/A/NBP/2026"));

    r = run_cli(dir->db_path(), {"nbp-rate", "--currency", "USD", "--date", "2026-01-12"}, env);
    // Exit code 1 means that the look-up found no rate; the malformed date below gives 2, so
    // scripts can tell the two apart.
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_TRUE(r.err_text().contains(QStringLiteral("nie opublikował"))) << r.err_text().toStdString();
    r = run_cli(dir->db_path(), {"nbp-rate", "--currency", "EUR", "--date", "12.01.2026"}, env);
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_TRUE(r.err_text().contains(QStringLiteral("Nieprawidłowa data"))) << r.err_text().toStdString();
}
