/*
 * Checks when a newer version is announced: first the comparison of version strings alone, then
 * the whole thread against a small HTTP server inside the test process. The UpdateSite fixture
 * serves body_ and status_ as they stand when a request arrives, so a test sets them and then
 * calls check(), which runs one UpdateCheckerThread to its end and returns the signals and
 * requests it caused. Server and signal receiver both live in the test's thread, so that thread
 * has to keep processing events while the checker works. The last test covers where the address
 * comes from.
 */
#include "gui_qt/update_checker.h"
#include "shell_fixture.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHttpServer>
#include <QHttpServerResponse>
#include <QSettings>

namespace tarvalo::test {
namespace {

using gui::UpdateCheckerThread;

TEST(UpdateVersionCompare, OnlyAStrictlyNewerRemoteVersionCounts) {
    struct Case {
        const char *current;
        const char *remote;
        bool newer;
    };
    // Text that does not read as a version counts as not newer, whichever side it is on. Missing
    // components are padded with zeros, so "2" is compared as 2.0.0 and beats 1.0.7.
    const Case cases[] = {
        {"1.0.7", "1.0.7 (Beta)", false},  // the suffix after the space is not compared
        {"1.0.7", "1.0.8 (Beta)", true},
        {"1.0.9", "1.0.10", true},         // numeric, not textual
        {"1.0.10", "1.0.9", false},
        {"1.0", "1.0.0", false},           // missing components are zeros
        {"1.0.0", "1.0.0.1", true},
        {"1.0.7", "1.0.6", false},
        {"1.0.7", "2", true},
        {"1.1.0", "1.1.0rc1", false},      // a pre-release sorts before its release
        {"1.1.0rc1", "1.1.0", true},
        {"1.1.0a2", "1.1.0b1", true},
        {"1.1.0b1", "1.1.0rc1", true},
        {"1.1.0rc1", "1.1.0rc2", true},
        {"1.0.7", "1.1.0rc1", true},
        {"1.0.7", "", false},
        {"1.0.7", "<!DOCTYPE html><html><body>1.0.9</body></html>", false},
        {"1.0.7", "nowa", false},
        {"1.0.7", "1..8", false},
        {"", "1.0.8", false},
        {"1.0.0 (Beta)", "1.0.1", true},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(UpdateCheckerThread::_is_newer(QString::fromUtf8(c.current), QString::fromUtf8(c.remote)), c.newer)
            << c.current << " vs " << c.remote;
    }
}

// The product site on 127.0.0.1: answers the version file and counts the requests.
class UpdateSite : public ::testing::Test {
protected:
    void SetUp() override {
        // The lambda reads the fields on each request, so a test may change the answer between two
        // checks without a new route.
        server_.route(QStringLiteral("/KSEF/version.txt"), [this] {
            ++requests_;
            return QHttpServerResponse(QByteArray("text/plain"), body_, status_);
        });
        // Port 0 lets the system pick a free port, so parallel runs do not collide; a returned 0
        // means that listening failed.
        const quint16 port = server_.listen(QHostAddress::LocalHost, 0);
        ASSERT_NE(port, 0);
        base_ = QStringLiteral("http://127.0.0.1:%1").arg(port);
    }

    struct Outcome {
        // Each signal adds two entries, so equality with a two-entry list also shows that the
        // signal came exactly once.
        QStringList announced;  // version, download address
        int requests = 0;
    };
    Outcome check(const QString &system, bool frozen) {
        UpdateCheckerThread t(QStringLiteral("1.0.7"));
        // These go in before start(), because the thread decides from them whether to ask and
        // where.
        t.system = system;
        t.frozen = frozen;
        t.base_url = base_;
        Outcome out;
        QObject receiver;
        // The signal is emitted while the checker runs in another thread. With the queued
        // connection the lambda runs in the receiver's thread, so out is touched by the test's
        // thread alone.
        QObject::connect(
            &t, &UpdateCheckerThread::update_available, &receiver,
            [&out](const QString &v, const QString &url) { out.announced << v << url; }, Qt::QueuedConnection);
        const int before = requests_;
        t.start();
        // A plain wait() here would block the server, which answers from this thread's event loop,
        // and the request would hang. The loop processes events until the thread ends or 30
        // seconds pass.
        QDeadlineTimer deadline(30000);
        while (!t.isFinished() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_TRUE(t.wait(1000));
        // A signal queued just before the thread finished may still be waiting after the loop;
        // this delivers it before out is read.
        QCoreApplication::processEvents();
        // The counter runs on through the whole test, so the difference belongs to this check
        // alone.
        out.requests = requests_ - before;
        return out;
    }

    TempSettings settings_;
    QHttpServer server_;
    QString base_;
    QByteArray body_ = "1.0.8";
    QHttpServerResponder::StatusCode status_ = QHttpServerResponder::StatusCode::Ok;
    int requests_ = 0;
};

TEST_F(UpdateSite, NewerVersionIsAnnouncedWithTheDownloadPage) {
    // The surrounding blanks and the CRLF are stripped, but the announced text keeps its "(Beta)"
    // suffix even though the comparison ignores it.
    body_ = "  1.0.8 (Beta)\r\n";
    const Outcome o = check(QStringLiteral("Windows"), true);
    EXPECT_EQ(o.requests, 1);
    EXPECT_EQ(o.announced, (QStringList{QStringLiteral("1.0.8 (Beta)"), base_ + QStringLiteral("/KSEF")}));
}

TEST_F(UpdateSite, SameVersionPagesAndErrorsStayQuiet) {
    struct Case {
        QByteArray body;
        QHttpServerResponder::StatusCode status;
    };
    const Case cases[] = {
        {"1.0.7 (Beta)", QHttpServerResponder::StatusCode::Ok},
        {"<html><head><title>Błąd</title></head><body>2.0.0</body></html>", QHttpServerResponder::StatusCode::Ok},
        {"", QHttpServerResponder::StatusCode::Ok},
        {"9.9.9", QHttpServerResponder::StatusCode::NotFound},
        {"9.9.9", QHttpServerResponder::StatusCode::InternalServerError},
    };
    for (const Case &c : cases) {
        body_ = c.body;
        status_ = c.status;
        const Outcome o = check(QStringLiteral("Windows"), true);
        // One request shows that the silence comes from the answer, not from a check that was
        // skipped. The 9.9.9 bodies would count as newer if the status were ignored.
        EXPECT_EQ(o.requests, 1) << c.body.constData();
        EXPECT_TRUE(o.announced.isEmpty()) << c.body.constData();
    }
}

TEST_F(UpdateSite, OnlyPackagedWindowsBuildsAndAppImagesAsk) {
    // The variable may be inherited from the environment of the test run, which would make the
    // plain Linux case ask.
    qunsetenv("APPIMAGE");
    EXPECT_EQ(check(QStringLiteral("Windows"), false).requests, 0);  // development tree
    EXPECT_EQ(check(QStringLiteral("Linux"), true).requests, 0);     // Linux, but not an AppImage
    EXPECT_EQ(check(QStringLiteral("Darwin"), true).requests, 0);
    qputenv("APPIMAGE", "/tmp/Tarvalo.AppImage");
    const Outcome o = check(QStringLiteral("Linux"), true);
    qunsetenv("APPIMAGE");
    EXPECT_EQ(o.requests, 1);
    // value(0) gives an empty string when nothing was announced, so the check fails normally
    // instead of indexing an empty list.
    EXPECT_EQ(o.announced.value(0), QStringLiteral("1.0.8"));
}

TEST_F(UpdateSite, UnreachableSiteEndsSilently) {
    UpdateCheckerThread t(QStringLiteral("1.0.7"));
    t.system = QStringLiteral("Windows");
    t.frozen = true;
    t.base_url = QStringLiteral("http://127.0.0.1:1");  // nothing listens on port 1
    bool announced = false;
    // Without a receiver object the lambda runs in the emitting thread, so the flag is read only
    // after wait() has returned.
    QObject::connect(&t, &UpdateCheckerThread::update_available, [&announced] { announced = true; });
    t.start();
    ASSERT_TRUE(t.wait(30000));
    EXPECT_FALSE(announced);
}

TEST(UpdateBaseUrl, EnvironmentOverridesTheSetting) {
    TempSettings settings;
    qunsetenv("TARVALO_UPDATE_URL");
    EXPECT_TRUE(gui::update_base_url().startsWith(QStringLiteral("https://")));
    // The stored address is written while the variable is unset, which shows that it is used by
    // itself; the variable set afterwards then has to win over it.
    QSettings(QStringLiteral("Tarvalo"), QStringLiteral("Tarvalo"))
        .setValue(QStringLiteral("update/base_url"), QStringLiteral("https://mirror.example"));
    EXPECT_EQ(gui::update_base_url(), QStringLiteral("https://mirror.example"));
    qputenv("TARVALO_UPDATE_URL", "http://127.0.0.1:9");
    EXPECT_EQ(gui::update_base_url(), QStringLiteral("http://127.0.0.1:9"));
    // A new checker starts with the address found this way; the fixture's check() replaces it with
    // the local server's.
    EXPECT_EQ(UpdateCheckerThread(QStringLiteral("1.0.7")).base_url, QStringLiteral("http://127.0.0.1:9"));
    qunsetenv("TARVALO_UPDATE_URL");
}

}  // namespace
}  // namespace tarvalo::test
