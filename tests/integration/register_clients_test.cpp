// The white-list and VIES clients against the local register stand-in.
#include "mf_whitelist/client.h"
#include "logic/clock.h"
#include "net/http_client.h"
#include "support/stand_in.h"
#include "support/test_env.h"
#include "vies/client.h"

#include <QDate>
#include <QElapsedTimer>
#include <QThread>
#include <functional>
#include <QJsonObject>
#include <QSettings>
#include <QTcpServer>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

using namespace tarvalo;
using tarvalo::test::StandIn;

namespace {

class RegisterClients : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(sim.running()) << sim.diagnostics().toStdString(); }
    net::ServiceEndpoint endpoint(int timeout_ms = 10000) const { return {sim.base_url(), timeout_ms}; }
    // With an empty log this gives an empty object, so the checks that follow fail on empty
    // strings; calling last() on an empty QJsonArray is not allowed.
    QJsonObject last_request() const {
        const QJsonArray all = sim.requests();
        return all.isEmpty() ? QJsonObject() : all.last().toObject();
    }
    StandIn sim{QStringLiteral("register-sim")};
};

TEST_F(RegisterClients, WhiteListRegisteredPayerWithEveryField) {
    const MfWhitelistResult r = MfWhitelistClient(endpoint()).check_nip(QStringLiteral("5260250274"));
    ASSERT_TRUE(r.success) << r.error.toStdString();
    EXPECT_TRUE(r.active);
    EXPECT_EQ(r.status, QStringLiteral("Czynny"));
    EXPECT_EQ(r.name, QStringLiteral("PRZYKŁADOWA SPÓŁKA Z OGRANICZONĄ ODPOWIEDZIALNOŚCIĄ"));
    EXPECT_EQ(r.regon, QStringLiteral("012345678"));
    EXPECT_EQ(r.krs, QStringLiteral("0000123456"));
    EXPECT_EQ(r.residence_address, QStringLiteral("UL. ŚWIĘTOKRZYSKA 12, 00-916 WARSZAWA"));
    EXPECT_TRUE(r.working_address.isEmpty());  // null in the answer
    EXPECT_EQ(r.account_numbers.size(), 4);
    EXPECT_FALSE(r.request_id.isEmpty());
    EXPECT_TRUE(r.error.isEmpty());

    const QJsonObject req = last_request();
    EXPECT_EQ(req.value("method").toString(), QStringLiteral("GET"));
    EXPECT_EQ(req.value("path").toString(), QStringLiteral("/api/search/nip/5260250274"));
    // The expected day comes from tarvalo::clock and not from QDate::currentDate(), so it follows
    // whatever day that clock reports. For 19 March 2026 the query is "date=2026-03-19".
    EXPECT_EQ(req.value("query").toString(), QStringLiteral("date=") + tarvalo::clock::today().toString("yyyy-MM-dd"));
    EXPECT_EQ(req.value("headers").toObject().value("user-agent").toString(), QStringLiteral("TarvaloApp/1.0"));
}

TEST_F(RegisterClients, WhiteListOutcomes) {
    // success and error are independent here. An unknown NIP is a successful lookup that still
    // carries a text, so an empty error cannot serve as the test for success.
    struct Case {
        const char *nip;
        bool success;
        bool active;
        const char *status;
        const char *error;
    };
    const Case cases[] = {
        {"1132853869", true, false, "Zwolniony", ""},
        {"1234567890", true, false, "Nieznany", "Podmiot nie figuruje w rejestrze"},
        {"123456789", false, false, "", "Błąd HTTP 400"},
        {"DE12345678", false, false, "", "Błąd HTTP 400"},
        {"7777777777", false, false, "", "Błąd HTTP 500"},
        {"8888888888", false, false, "", "Brak pola result w odpowiedzi"},
    };
    // One client serves every row, so the table also shows that a failed lookup does not spoil the
    // next: the row after the HTTP 500 still gets its own error text.
    const MfWhitelistClient client(endpoint());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.nip);
        const MfWhitelistResult r = client.check_nip(QString::fromUtf8(c.nip));
        EXPECT_EQ(r.success, c.success);
        EXPECT_EQ(r.active, c.active);
        EXPECT_EQ(r.status, QString::fromUtf8(c.status));
        // The expected texts are UTF-8 bytes with Polish letters, hence fromUtf8. Qt treats a null
        // and an empty QString as equal, so "" matches a result field that was never set.
        EXPECT_EQ(r.error, QString::fromUtf8(c.error));
    }
    // The exempt payer has no accounts and no KRS; the unknown NIP has no data at all.
    const MfWhitelistResult exempt = client.check_nip(QStringLiteral("1132853869"));
    EXPECT_TRUE(exempt.account_numbers.isEmpty());
    EXPECT_TRUE(exempt.krs.isEmpty());
    EXPECT_EQ(exempt.residence_address, QStringLiteral("ZIELONA 5 KRAKÓW"));
    EXPECT_TRUE(client.check_nip(QStringLiteral("1234567890")).name.isEmpty());
}

TEST_F(RegisterClients, ViesValidWithNameAndAddressAndTheRequestSent) {
    const ViesResult r = ViesClient(endpoint()).check_vat(QStringLiteral("PL"), QStringLiteral("5260250274"));
    ASSERT_TRUE(r.success) << r.error.toStdString();
    EXPECT_TRUE(r.valid);
    EXPECT_EQ(r.name, QStringLiteral("PRZYKŁADOWA SPÓŁKA Z OGRANICZONĄ ODPOWIEDZIALNOŚCIĄ"));
    // The VIES address keeps its line break, whereas the white-list address of the same company is
    // a single line.
    EXPECT_EQ(r.address, QStringLiteral("UL. ŚWIĘTOKRZYSKA 12\n00-916 WARSZAWA"));

    const QJsonObject req = last_request();
    EXPECT_EQ(req.value("method").toString(), QStringLiteral("POST"));
    EXPECT_EQ(req.value("path").toString(), QStringLiteral("/taxation_customs/vies/services/checkVatService"));
    EXPECT_EQ(req.value("headers").toObject().value("content-type").toString(), QStringLiteral("text/xml"));
    // SOAP 1.1 envelope, checkVat in the VIES types namespace, the two arguments as text.
    QXmlStreamReader xml(req.value("body").toString());
    QStringList seen;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) continue;
        // Namespace and local name are recorded together, so the comparison below does not depend
        // on which prefixes the client picks for the envelope.
        seen << xml.namespaceUri().toString() + QLatin1Char('|') + xml.name().toString();
        if (xml.name() == QLatin1String("countryCode")) {
            // readElementText() moves the reader on to the matching end tag, so the loop carries
            // on behind the element. A child element inside it would raise a reader error, which
            // the hasError() check then reports.
            EXPECT_EQ(xml.readElementText(), QStringLiteral("PL"));
        } else if (xml.name() == QLatin1String("vatNumber")) {
            EXPECT_EQ(xml.readElementText(), QStringLiteral("5260250274"));
        }
    }
    // atEnd() is also true after a parse error, so the loop ends on malformed XML as well; only
    // this check tells the two endings apart.
    EXPECT_FALSE(xml.hasError());
    const QString soap = QStringLiteral("http://schemas.xmlsoap.org/soap/envelope/|");
    const QString types = QStringLiteral("urn:ec.europa.eu:taxud:vies:services:checkVat:types|");
    // The whole list is compared, so a missing, additional or reordered element fails. The SOAP
    // Header has to be present as well.
    EXPECT_EQ(seen, (QStringList{soap + "Envelope", soap + "Header", soap + "Body", types + "checkVat",
                                 types + "countryCode", types + "vatNumber"}));
}

TEST_F(RegisterClients, ViesOutcomes) {
    // success says whether the service gave a usable answer, valid what that answer was. PL
    // 1234567890 is success with valid false, while a SOAP fault is no success and carries a text
    // for the user.
    struct Case {
        const char *country;
        const char *number;
        bool success;
        bool valid;
        const char *name;
        const char *address;
        const char *error;
    };
    const Case cases[] = {
        {"DE", "123456789", true, true, "", "", ""},            // "---" name and address
        {"PL", "1234567890", true, false, "", "", ""},          // valid false
        {"FR", "12345678901", true, true, "SOCIETE EXEMPLE", "1 RUE DE LA PAIX\n75002 PARIS", ""},
        {"PL", "503503503", false, false, "", "", "Usługa VIES państwa członkowskiego jest chwilowo niedostępna. Spróbuj później."},  // SOAP fault MS_UNAVAILABLE
        {"PL", "", false, false, "", "", "VIES odrzucił numer: nieprawidłowy kod kraju lub format numeru VAT UE."},  // SOAP fault INVALID_INPUT
    };
    const ViesClient client(endpoint());
    for (const Case &c : cases) {
        // The first operand has to be a std::string, since two char pointers cannot be added.
        SCOPED_TRACE(std::string(c.country) + c.number);
        const ViesResult r = client.check_vat(QString::fromUtf8(c.country), QString::fromUtf8(c.number));
        EXPECT_EQ(r.success, c.success);
        EXPECT_EQ(r.valid, c.valid);
        EXPECT_EQ(r.name, QString::fromUtf8(c.name));
        EXPECT_EQ(r.address, QString::fromUtf8(c.address));
        EXPECT_EQ(r.error, QString::fromUtf8(c.error));
    }
}

TEST_F(RegisterClients, ViesArgumentsAreEscapedAsXmlText) {
    // Pasted in unescaped, this number would close the vatNumber element after the "1" and leave
    // broken markup behind it. The result of the call is ignored because only the recorded request
    // matters.
    ViesClient(endpoint()).check_vat(QStringLiteral("PL"), QStringLiteral("1</urn:vatNumber>&<x"));
    QXmlStreamReader xml(last_request().value("body").toString());
    QString number;
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("vatNumber")) {
            number = xml.readElementText();
        }
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    // The reader undoes the escaping, so the text has to come back exactly as it was passed in.
    EXPECT_EQ(number, QStringLiteral("1</urn:vatNumber>&<x"));
}

TEST_F(RegisterClients, ServerThatNeverAnswersFailsAfterTheTimeOut) {
    const MfWhitelistResult mf = MfWhitelistClient(endpoint(400)).check_nip(QStringLiteral("9999999999"));
    EXPECT_FALSE(mf.success);
    EXPECT_FALSE(mf.error.isEmpty());
    const ViesResult vies = ViesClient(endpoint(400)).check_vat(QStringLiteral("PL"), QStringLiteral("999999999"));
    EXPECT_FALSE(vies.success);
    EXPECT_FALSE(vies.error.isEmpty());
    // The stand-in is still there and answers the next query.
    EXPECT_TRUE(MfWhitelistClient(endpoint()).check_nip(QStringLiteral("5260250274")).success);
}

TEST_F(RegisterClients, ACancelFromAnotherThreadStopsTheRequestAtOnce) {
    // Both never answer; the time-out is far beyond what the test waits.
    struct Asked {
        // Starts as true so that a thread that ends without storing a result fails the check
        // below.
        bool success = true;
        QString error;
    };
    // Each lambda builds its client inside the call, so it is created in the worker thread that
    // uses it; Qt objects belong to the thread that creates them. The shared signature lets one
    // loop drive both clients.
    const std::function<Asked(const std::shared_ptr<net::RequestCancel> &)> lookups[] = {
        [this](const std::shared_ptr<net::RequestCancel> &cancel) {
            MfWhitelistClient client(endpoint(20000));
            client.set_cancel(cancel);
            const MfWhitelistResult r = client.check_nip(QStringLiteral("9999999999"));
            return Asked{r.success, r.error};
        },
        [this](const std::shared_ptr<net::RequestCancel> &cancel) {
            ViesClient client(endpoint(20000));
            client.set_cancel(cancel);
            const ViesResult r = client.check_vat(QStringLiteral("DE"), QStringLiteral("999999999"));
            return Asked{r.success, r.error};
        },
    };
    for (const auto &lookup : lookups) {
        for (const bool before : {false, true}) {  // flipped while waiting, or before the request went out
            SCOPED_TRACE(before ? "cancelled before" : "cancelled while waiting");
            // Each round gets a new switch, because one that was flipped in an earlier round would
            // cancel the next request before it began. The test and the client share ownership
            // across the two threads.
            auto cancel = std::make_shared<net::RequestCancel>();
            if (before) cancel->cancel();
            Asked asked;
            QElapsedTimer clock;
            clock.start();
            // The lambda captures locals by reference, so the thread has to finish before this
            // scope ends, and asked may only be read after wait() has returned true.
            std::unique_ptr<QThread> thread(QThread::create([&] { asked = lookup(cancel); }));
            thread->start();
            if (!before) {
                // Gives the request time to go out, so that the cancel meets a client that is
                // already waiting for the answer.
                QThread::msleep(300);
                cancel->cancel();
            }
            // The bound of 5 s lies well below the 20 s time-out of the clients, so a lookup that
            // ends in time was ended by the cancel and not by the time-out.
            ASSERT_TRUE(thread->wait(5000));
            EXPECT_LT(clock.elapsed(), 5000);
            EXPECT_FALSE(asked.success);
            EXPECT_EQ(asked.error, QStringLiteral("Przerwano na życzenie użytkownika"));
        }
    }
    // A cancel switch left alone changes nothing: the late answer arrives.
    MfWhitelistClient client(endpoint());
    client.set_cancel(std::make_shared<net::RequestCancel>());
    const MfWhitelistResult late = client.check_nip(QStringLiteral("5555555555"));
    EXPECT_TRUE(late.success) << late.error.toStdString();
    EXPECT_EQ(late.name, QStringLiteral("FIRMA Z OPÓŹNIENIEM SP. Z O.O."));
}

TEST(RegisterClientsNoServer, RefusedConnectionIsAFailureWithText) {
    QTcpServer probe;
    // Port 0 lets the system pick a free port.
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    // The port has to be read before close(), since serverPort() returns 0 once the server no
    // longer listens.
    const QString url = QStringLiteral("http://127.0.0.1:%1").arg(probe.serverPort());
    probe.close();  // nothing listens there any more
    const MfWhitelistResult mf = MfWhitelistClient({url, 3000}).check_nip(QStringLiteral("5260250274"));
    EXPECT_FALSE(mf.success);
    EXPECT_FALSE(mf.error.isEmpty());
    const ViesResult vies = ViesClient({url, 3000}).check_vat(QStringLiteral("PL"), QStringLiteral("5260250274"));
    EXPECT_FALSE(vies.success);
    EXPECT_FALSE(vies.error.isEmpty());
}

TEST(RegisterClientsNoServer, BaseAddressesDefaultToThePublicHttpsHostsAndFollowTheEnvironment) {
    auto data = tarvalo::test::fresh_database();  // a private settings store
    // The environment takes precedence over the settings, so variables inherited from the shell
    // would hide the defaults checked next.
    qunsetenv("TARVALO_MF_URL");
    qunsetenv("TARVALO_VIES_URL");
    qunsetenv("TARVALO_REGISTER_TIMEOUT_MS");
    EXPECT_EQ(MfWhitelistClient().endpoint().base_url, QStringLiteral("https://wl-api.mf.gov.pl"));
    EXPECT_EQ(ViesClient().endpoint().base_url, QStringLiteral("https://ec.europa.eu"));
    EXPECT_EQ(ViesClient().endpoint().timeout_ms, 10000);
    {
        // The inner scope destroys the QSettings object, which writes out pending changes, before
        // the clients below look the values up.
        QSettings settings(QStringLiteral("Tarvalo"), QStringLiteral("Tarvalo"));
        settings.setValue(QStringLiteral("registers/vies_base_url"), QStringLiteral("http://127.0.0.1:3"));
        settings.setValue(QStringLiteral("registers/timeout_ms"), 1500);
    }
    EXPECT_EQ(ViesClient().endpoint().base_url, QStringLiteral("http://127.0.0.1:3"));
    // The time-out key is common to both registers: it is stored once and read here through the
    // white-list client, while the address above has a key of its own for VIES.
    EXPECT_EQ(MfWhitelistClient().endpoint().timeout_ms, 1500);
    qputenv("TARVALO_MF_URL", "http://127.0.0.1:1");
    qputenv("TARVALO_VIES_URL", "http://127.0.0.1:2");
    qputenv("TARVALO_REGISTER_TIMEOUT_MS", "250");
    EXPECT_EQ(MfWhitelistClient().endpoint().base_url, QStringLiteral("http://127.0.0.1:1"));
    // The stored address with port 3 is still there, yet the variable with port 2 wins. In the
    // same way 250 ms replaces the stored 1500 ms.
    EXPECT_EQ(ViesClient().endpoint().base_url, QStringLiteral("http://127.0.0.1:2"));
    EXPECT_EQ(MfWhitelistClient().endpoint().timeout_ms, 250);
    // The environment belongs to the whole process, so values left behind would redirect clients
    // built by later tests in the same run.
    qunsetenv("TARVALO_MF_URL");
    qunsetenv("TARVALO_VIES_URL");
    qunsetenv("TARVALO_REGISTER_TIMEOUT_MS");
    QSettings(QStringLiteral("Tarvalo"), QStringLiteral("Tarvalo")).remove(QStringLiteral("registers"));
}

}  // namespace
