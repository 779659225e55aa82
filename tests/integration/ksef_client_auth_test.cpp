// Logging in to ksef-sim with the real client: both modes, rate limits and
// broken connections.
#include "integration/ksef_sim_fixture.h"
#include "ksef/self_signed.h"
#include "logic/security.h"

using namespace tarvalo;
using namespace tarvalo::ksef;
using tarvalo::test::KsefSimTest;
using tarvalo::test::kSimNip;
using tarvalo::test::kSimToken;

namespace {

class KsefClientAuthTest : public KsefSimTest {};

TEST_F(KsefClientAuthTest, TokenLoginFetchesKeysAndYieldsAnAccessToken) {
    start_sim({QStringLiteral("--auth-delay"), QStringLiteral("2")});
    KsefClient client(config_, {}, fast());  // the token comes decrypted from the configuration
    // The key is already there before authenticate() is called, so constructing the client is
    // enough to fetch it.
    EXPECT_FALSE(client.public_key().isEmpty());
    ASSERT_TRUE(client.authenticate(kSimNip));
    EXPECT_FALSE(client.session_token().isEmpty());
    expect_log_masked({kSimToken, client.session_token()});
}

TEST_F(KsefClientAuthTest, WrongTokenIsRefusedWithKsefsDescription) {
    start_sim();
    // A token passed here takes the place of the one in the configuration, which stays correct.
    KsefClient client(config_, QStringLiteral("20251221-EC-0000000000-0000000000-00|nip-5265877635|wrong"), fast());
    try {
        client.authenticate(kSimNip);
        FAIL() << "login with a wrong token succeeded";
    } catch (const KsefError &e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Błąd przetwarzania sesji: "))) << e.message().toStdString();
    }
    // A refused login must not leave a half-made session that later calls would take for a valid
    // one.
    EXPECT_TRUE(client.session_token().isEmpty());
}

TEST_F(KsefClientAuthTest, CertificateLoginWithRsaAndEcKeys) {
    start_sim();
    for (KeyKind kind : {KeyKind::Rsa2048, KeyKind::EcP256}) {
        const SelfSignedIdentity id = generate_self_signed(kind, QStringLiteral("Firma testowa"), kSimNip, 30, "tajne");
        CompanyConfig c = config_;
        c.ksef_auth_mode = QStringLiteral("CERT");
        c.ksef_cert_content_test = id.certificate_pem;
        // The key is protected twice: the PEM itself by the password "tajne", and the stored PEM
        // and password by SecurityManager. The client has to undo the outer layer on both before
        // it can open the key.
        c.ksef_private_key_content_test = *SecurityManager::encrypt_binary(id.private_key_pem);
        c.ksef_private_key_pass_test = *SecurityManager::encrypt(QStringLiteral("tajne"));
        KsefClient client(c, {}, fast());
        // Tells a certificate that failed to load apart from a login that the simulator refused.
        ASSERT_TRUE(client.has_certificate());
        ASSERT_TRUE(client.authenticate(kSimNip));
        EXPECT_FALSE(client.session_token().isEmpty());
        expect_log_masked({client.session_token()});
    }
}

TEST_F(KsefClientAuthTest, RateLimitedChallengeIsRetriedAfterItsWait) {
    // The simulator answers the challenge with 429 and a wait of one second, which is the "1 s"
    // expected in the log. Rate limits have their own allowance of five attempts, apart from the
    // retries for transient faults.
    start_sim({QStringLiteral("--fault"), QStringLiteral("429,path=/auth/challenge,retry-after=1")});
    KsefClient client(config_, {}, fast());
    ASSERT_TRUE(client.authenticate(kSimNip));
    const QString log = log_of_this_test();
    EXPECT_TRUE(log.contains(QStringLiteral("RESPONSE: Status 429")));
    EXPECT_TRUE(log.contains(QStringLiteral("Ponowienie za 1 s (próba 1 z 5)"))) << log.right(3000).toStdString();
}

TEST_F(KsefClientAuthTest, DroppedConnectionIsATransportFailure) {
    // Qt sends a request once more when the connection closes before any
    // answer, so each attempt takes two drops; more than every retry has.
    start_sim({QStringLiteral("--fault"), QStringLiteral("drop,path=/auth/challenge,count=20")});
    KsefClient client(config_, {}, fast());
    try {
        client.authenticate(kSimNip);
        FAIL() << "login over a dropped connection succeeded";
    } catch (const KsefTransportError &e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Błąd połączenia z KSeF: "))) << e.message().toStdString();
    }
    const QString log = log_of_this_test();
    EXPECT_TRUE(log.contains(QStringLiteral("Request failed: POST ")));
    // A request that got no answer is no exchange with a status.
    EXPECT_FALSE(log.contains(QStringLiteral("RESPONSE: Status 0")));
    // One line for the first attempt and one for each retry. With three retries that is 4 attempts
    // and, at two drops each, 8 of the 20 drops, so the fault cannot run out and let the login
    // through.
    EXPECT_EQ(log.count(QStringLiteral("Request failed: POST ")), 1 + fast().transient_retries);
}

TEST_F(KsefClientAuthTest, OneTransientFaultOfARepeatableCallIsWaitedOut) {
    // The challenge is dropped (twice, as Qt resends once), then answered 503,
    // then stalls: three retries, and the login goes through. The second
    // login's token request fails with 503 once: that login starts again with
    // a new challenge (a challenge serves one login) and goes through.
    start_sim({QStringLiteral("--fault"), QStringLiteral("drop,path=/auth/challenge,count=2"), QStringLiteral("--fault"),
               QStringLiteral("5xx,path=/auth/challenge,status=503"), QStringLiteral("--fault"),
               QStringLiteral("stall,path=/auth/challenge,count=1"), QStringLiteral("--fault"),
               QStringLiteral("5xx,path=/auth/ksef-token,status=503,skip=1")});
    KsefClientOptions o = fast();
    o.read_timeout_ms = 700;
    KsefClient client(config_, {}, o);
    EXPECT_TRUE(client.authenticate(kSimNip));
    const QString log = log_of_this_test();
    EXPECT_EQ(log.count(QStringLiteral("KSeF: chwilowy błąd")), 3) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("chwilowy błąd (HTTP 503)")));
    EXPECT_TRUE(log.contains(QStringLiteral("(próba 3 z 3)")));

    KsefClient second(config_, {}, o);
    EXPECT_TRUE(second.authenticate(kSimNip));
    EXPECT_EQ(log_of_this_test().count(QStringLiteral("KSeF: chwilowy błąd logowania (HTTP 503)")), 1);
    // Answered challenges: the first login's 503 and its own, then one per login of the second.
    EXPECT_EQ(log_of_this_test().count(QStringLiteral("REQUEST: POST ") + sim_url() + QStringLiteral("/auth/challenge")), 2 + 2);

    EXPECT_TRUE(ksef_call_is_repeatable("POST", QUrl(QStringLiteral("http://h/v2/sessions/online/REF-1/invoices"))));
    EXPECT_TRUE(ksef_call_is_repeatable("GET", QUrl(QStringLiteral("http://h/v2/auth/REF-1"))));
    EXPECT_TRUE(ksef_call_is_repeatable("POST", QUrl(QStringLiteral("http://h/v2/sessions/online"))));
    EXPECT_FALSE(ksef_call_is_repeatable("POST", QUrl(QStringLiteral("http://h/v2/auth/ksef-token"))));
}

TEST_F(KsefClientAuthTest, StalledServerEndsWithTheReadTimeout) {
    // More stalls than there are attempts, so every attempt runs into the read timeout.
    start_sim({QStringLiteral("--fault"), QStringLiteral("stall,path=/auth/challenge,count=10")});
    KsefClientOptions o = fast();
    o.read_timeout_ms = 700;
    KsefClient client(config_, {}, o);
    try {
        client.authenticate(kSimNip);
        FAIL() << "login against a stalled server succeeded";
    } catch (const KsefTransportError &e) {
        // detail() holds the bare cause, without the connection-error prefix that message() puts
        // in front.
        EXPECT_EQ(e.detail(), QStringLiteral("Przekroczono czas oczekiwania na odpowiedź serwera"));
    }
}

}  // namespace
