// KsefClient against a scripted local server: the edge cases of
// authentication, public keys, sending, UPO status and the invoice list, and
// the masking of the transaction log.
#include "database/database.h"
#include "logic/clock.h"
#include "ksef/client.h"
#include "ksef/crypto_util.h"
#include "ksef/iso_time.h"
#include "ksef/offline_invoices.h"
#include "ksef/public_keys.h"
#include "ksef/self_signed.h"
#include "ksef/transaction_log.h"
#include "logic/security.h"
#include "support/scripted_http_server.h"
#include "support/test_env.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUrlQuery>
#include <gtest/gtest.h>

#include <openssl/pem.h>
#include <openssl/rsa.h>

using namespace tarvalo;
using namespace tarvalo::ksef;
using test::ScriptedReply;
using test::ScriptedRequest;

namespace {

// Runs KsefClient over HTTP against a local scripted server and checks both what the client
// returns and which requests reached the server. The plain tests near the top call free functions
// alone; the fixture tests share a fresh database, one FakeKsef that answers the requests, and
// TARVALO_KSEF_URL pointing at its server. A test usually sets the fake's codes and handlers,
// builds the client, logs in with authenticate and then sends or queries. Building a client can
// already fetch the public keys, so the variable and the key list must be in place before that.
const QString kNip = QStringLiteral("5265877635");
// The token contains '|' itself, so the plaintext the login encrypts, token, '|' and milliseconds,
// holds three of them.
const QString kKsefToken = QStringLiteral("20250101-EC-ABCDEF1234-0123456789-AB|nip-5265877635|0123456789abcdef");
// The login status answer is authorised with this token, and redeeming it yields kAccessToken; the
// two must differ for a test to see which one was used where. Their first ten characters agree, so
// their masked forms are the same.
const QString kAuthToken = QStringLiteral("eyJhbGciOiJIUzI1NiJ9.auth-token-secret-part-1234567890");
const QString kAccessToken = QStringLiteral("eyJhbGciOiJIUzI1NiJ9.access-token-secret-part-0987654321");

// Goes from PEM to DER to base64, the form in which the key list carries a certificate. Comparing
// two certificates this way ignores line breaks and other differences of PEM layout.
QByteArray der_base64(const QByteArray &pem) {
    X509Ptr cert = load_certificate_pem(pem);
    return certificate_der(cert.get()).toBase64();
}

// Opens what the client encrypted and returns an empty array when a step of the decryption fails.
// A ciphertext made for another key fails the padding check, which is how the tests tell which
// certificate the client picked.
QByteArray oaep_decrypt(const QByteArray &private_pem, const QByteArray &cipher) {
    EvpPkeyPtr key = load_private_key_pem(private_pem);
    EvpPkeyCtxPtr ctx(EVP_PKEY_CTX_new(key.get(), nullptr));
    if (!ctx || EVP_PKEY_decrypt_init(ctx.get()) <= 0) return {};
    // Padding, label hash and mask hash must be the ones the client encrypted with; a different
    // hash in either place makes the decryption fail.
    EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_OAEP_PADDING);
    EVP_PKEY_CTX_set_rsa_oaep_md(ctx.get(), EVP_sha256());
    EVP_PKEY_CTX_set_rsa_mgf1_md(ctx.get(), EVP_sha256());
    size_t len = 0;
    const auto *in = reinterpret_cast<const unsigned char *>(cipher.constData());
    // With a null output the call decrypts nothing and stores in len the largest size the
    // plaintext can have, which is what the buffer needs.
    if (EVP_PKEY_decrypt(ctx.get(), nullptr, &len, in, cipher.size()) <= 0) return {};
    QByteArray out(static_cast<qsizetype>(len), '\0');
    if (EVP_PKEY_decrypt(ctx.get(), reinterpret_cast<unsigned char *>(out.data()), &len, in, cipher.size()) <= 0) return {};
    // The second call has put the true length into len. For a 2048-bit key the buffer is 256
    // bytes, and a 32-byte symmetric key cuts it to 32.
    out.resize(static_cast<qsizetype>(len));
    return out;
}

// A body that is empty or not a JSON object gives an empty object, so a later lookup yields an
// empty value and the expectation fails instead of the test crashing.
QJsonObject body_of(const ScriptedRequest &r) { return QJsonDocument::fromJson(r.body).object(); }

// Builds one entry of the service's key list. With the default end date in 2099 the entry is
// current; a test passes a past date to get an expired one. Both ids are the same in all entries,
// so they cannot serve to tell keys apart.
QByteArray key_entry(const QByteArray &cert_pem, const QStringList &usage, const QString &valid_to = QStringLiteral("2099-01-01T00:00:00Z")) {
    QJsonObject o{{QStringLiteral("certificate"), QString::fromLatin1(der_base64(cert_pem))},
                  {QStringLiteral("certificateId"), QStringLiteral("id")},
                  {QStringLiteral("publicKeyId"), QStringLiteral("pk")},
                  {QStringLiteral("validFrom"), QStringLiteral("2020-01-01T00:00:00Z")},
                  {QStringLiteral("validTo"), valid_to},
                  {QStringLiteral("usage"), QJsonArray::fromStringList(usage)}};
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// Identities are slow to generate; one pair serves every test.
const SelfSignedIdentity &token_key() {
    // As a function static the key is generated at the first call, not at program start, and the
    // returned reference stays good until the process ends.
    static const SelfSignedIdentity id = generate_self_signed(KeyKind::Rsa2048, QStringLiteral("KSeF token key"));
    return id;
}
const SelfSignedIdentity &session_key() {
    // A key pair of its own: what is encrypted for this one cannot be opened with token_key(), and
    // the tests rely on that.
    static const SelfSignedIdentity id = generate_self_signed(KeyKind::Rsa2048, QStringLiteral("KSeF session key"));
    return id;
}

// A small KSeF: two encryption certificates (as the real service has), the
// authentication steps, an online session, invoice status and the metadata
// query. Its behaviour is switched per test through the public members.
struct FakeKsef {
    QList<int> auth_codes{200};  // status code of each status round; the last repeats
    // Goes out with whichever code the status round gives, so a test of a failed login sets this
    // text along with the codes.
    QString auth_description = QStringLiteral("Uwierzytelnianie zakończone sukcesem");
    QByteArray key_list;
    // The handlers are empty until a test sets them. Without one, send_answer and redeem fall back
    // to a built-in success answer, while invoice_status, metadata and session_invoices end in the
    // 404.
    std::function<ScriptedReply(const ScriptedRequest &)> invoice_status;
    std::function<ScriptedReply(const ScriptedRequest &)> send_answer;
    std::function<ScriptedReply(const ScriptedRequest &)> metadata;
    std::function<ScriptedReply(const ScriptedRequest &)> session_invoices;
    std::function<ScriptedReply(const ScriptedRequest &)> redeem;
    // Counts over the whole life of the fake and is not reset by a new login, so a second login in
    // the same test goes on in auth_codes where the first one stopped.
    int status_rounds = 0;

    FakeKsef() {
        // The token certificate stands first here, while the client's bundle must have the session
        // certificate first; the order of the answer alone therefore cannot give the right result.
        key_list = "[" + key_entry(token_key().certificate_pem, {QStringLiteral("KsefTokenEncryption")}) + "," +
                   key_entry(session_key().certificate_pem, {QStringLiteral("SymmetricKeyEncryption")}) + "]";
    }

    // Chooses the answer by path alone; neither the method nor the Authorization header is looked
    // at, so tests check those on the recorded requests. The order of the branches matters: the
    // exact paths come before the looser prefix and suffix matches under /v2/sessions/.
    ScriptedReply operator()(const ScriptedRequest &r) {
        const QByteArray p = r.path();
        if (p == "/v2/security/public-key-certificates") return ScriptedReply::json(200, key_list);
        // The text and the number name the same instant, 123 ms after midnight UTC; the login test
        // expects 1735689600123 inside the encrypted token.
        if (p == "/v2/auth/challenge")
            return ScriptedReply::json(200, R"({"challenge":"20250514-CR-226FB7B000-3ACF9BE4C0-10",)"
                                            R"("timestamp":"2025-01-01T00:00:00.123456Z","timestampMs":1735689600123,"clientIp":"127.0.0.1"})");
        // Both ways of logging in get the same reference number and authentication token, so
        // status polling and redeeming run the same way after either.
        if (p == "/v2/auth/ksef-token" || p == "/v2/auth/xades-signature")
            return ScriptedReply::json(202, QJsonDocument(QJsonObject{
                                                {QStringLiteral("referenceNumber"), QStringLiteral("20250514-AU-1-2-3")},
                                                {QStringLiteral("authenticationToken"),
                                                 QJsonObject{{QStringLiteral("token"), kAuthToken},
                                                             {QStringLiteral("validUntil"), QStringLiteral("2099-01-01T00:00:00Z")}}}})
                                                .toJson());
        // The last part is the reference number handed out by the login answer above; the two
        // literals must stay equal or polling ends in the 404.
        if (p == "/v2/auth/20250514-AU-1-2-3") {
            // The index stops at the last entry: with {100, 450} the first round gives 100 and
            // later rounds give 450. An empty list would give index -1, for which value() returns
            // 0.
            const int code = auth_codes.value(std::min<int>(status_rounds, auth_codes.size() - 1));
            ++status_rounds;
            return ScriptedReply::json(200, QJsonDocument(QJsonObject{{QStringLiteral("status"),
                                                                       QJsonObject{{QStringLiteral("code"), code},
                                                                                   {QStringLiteral("description"), auth_description}}}})
                                                .toJson());
        }
        // Has to stand before the built-in redeem answer, which matches the same path and would
        // otherwise hide the test's handler.
        if (p == "/v2/auth/token/redeem" && redeem) return redeem(r);
        // The refresh token's value is searched for by the log test at the end, so both places
        // must change together.
        if (p == "/v2/auth/token/redeem")
            return ScriptedReply::json(200, QJsonDocument(QJsonObject{
                                                {QStringLiteral("accessToken"), QJsonObject{{QStringLiteral("token"), kAccessToken}}},
                                                {QStringLiteral("refreshToken"), QJsonObject{{QStringLiteral("token"), QStringLiteral("refresh-token-secret-xyz")}}}})
                                                .toJson());
        if (p == "/v2/sessions/online")
            return ScriptedReply::json(201, R"({"referenceNumber":"20250625-SO-2C3E6C8000-B675CF5D68-07","validUntil":"2099-01-01T00:00:00Z"})");
        // This path also ends in "/invoices"; placed before the session_invoices branch, it keeps
        // a sent invoice from being answered as a listing of a session.
        if (p == "/v2/sessions/online/20250625-SO-2C3E6C8000-B675CF5D68-07/invoices")
            return send_answer ? send_answer(r) : ScriptedReply::json(202, R"({"referenceNumber":"20250625-EE-1"})");
        // The slash after "invoices" tells one invoice's status, .../invoices/20250625-EE-1, from
        // the list of a session, which ends in "/invoices" and goes to the next branch.
        if (p.startsWith("/v2/sessions/") && p.contains("/invoices/") && invoice_status) return invoice_status(r);
        if (p.startsWith("/v2/sessions/") && p.endsWith("/invoices") && session_invoices) return session_invoices(r);
        if (p == "/v2/invoices/query/metadata" && metadata) return metadata(r);
        // A request the test did not prepare for lands here, so an unexpected call shows up as a
        // failed exchange and not as a silent success.
        return ScriptedReply::json(404, R"({"error":"not here"})");
    }
};

// Gives each test its own database, fake service, server and company settings. GoogleTest builds a
// new fixture object per test, so codes, handlers and counters start from their defaults every
// time.
class KsefClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Turns off the debug messages of this logging category. The transaction log file is still
        // written, and several tests read it.
        QLoggingCategory::setFilterRules(QStringLiteral("ksef.transactions.debug=false"));
        data_ = test::fresh_database();
        // The lambda calls ksef_ anew for each request, so a handler replaced in the middle of a
        // test takes effect from the next request on.
        server_ = std::make_unique<test::ScriptedHttpServer>([this](const ScriptedRequest &r) { return ksef_(r); });
        // The variable takes precedence over the address of the configured environment, so no
        // request goes to the public service. The /v2 is part of it because the fake's paths begin
        // with it.
        qputenv("TARVALO_KSEF_URL", (server_->base_url() + QStringLiteral("/v2")).toUtf8());
        CompanyConfig c;
        c.company_name = QStringLiteral("Firma testowa");
        c.nip = kNip;
        c.ksef_environment = QStringLiteral("test");
        Session s = get_db();
        // The row must be committed before a client is built: the client stores the keys it
        // fetched there, and the token login test reads them back.
        s.insert(c);
        s.commit();
        // Tests change this copy and pass it to the client; such changes do not reach the stored
        // row.
        config_ = c;
    }
    // The variable belongs to the whole process. Left in place, it would send a later test to a
    // server that is gone.
    void TearDown() override { qunsetenv("TARVALO_KSEF_URL"); }

    // Waits 1 ms between polls so that logins of several rounds stay quick, and gives up on
    // processing after 300 ms, which is how long a send lasts when the status never leaves 150.
    // The read timeout stays long, so a slow machine does not fail a test.
    KsefClientOptions fast() const {
        KsefClientOptions o;
        o.auth_poll_interval_ms = 1;
        o.processing_poll_interval_ms = 1;
        o.processing_timeout_ms = 300;
        o.read_timeout_ms = 5000;
        return o;
    }

    std::unique_ptr<test::TempDataDir> data_;
    // Declared before server_ and so destroyed after it: the server's callback uses this object,
    // which must outlive the server.
    FakeKsef ksef_;
    std::unique_ptr<test::ScriptedHttpServer> server_;
    CompanyConfig config_;
};

TEST(OfflineSendDeadline, TheNextWorkingDayAfterIssuePastWeekendsAndPublicHolidays) {
    // The count starts on the day after issue and stops at the first day that is neither weekend
    // nor holiday. Issued on Friday 3 April 2026, an invoice passes Saturday, Sunday and Easter
    // Monday and is due on Tuesday the 7th. Easter Monday and Corpus Christi move with Easter, so
    // a list of fixed dates would miss them.
    const std::vector<std::pair<QDate, QDate>> cases = {
        {QDate(2026, 11, 10), QDate(2026, 11, 12)},  // 11 November
        {QDate(2026, 12, 23), QDate(2026, 12, 28)},  // 24-26 December and a Sunday
        {QDate(2026, 4, 3), QDate(2026, 4, 7)},      // Easter Monday 2026
        {QDate(2026, 6, 3), QDate(2026, 6, 5)},      // Corpus Christi 2026
        {QDate(2027, 1, 5), QDate(2027, 1, 7)},      // Epiphany
        {QDate(2026, 12, 18), QDate(2026, 12, 21)},  // a Friday
    };
    // The issue date goes into the message because all cases fail on this one line.
    for (const auto &[issued, deadline] : cases) EXPECT_EQ(offline_send_deadline(issued), deadline) << issued.toString().toStdString();
}

TEST(KsefAnswerText, FailuresOfTheServiceBecomeAPolishSentenceOthersStayAsKsefWroteThem) {
    struct Case {
        int status;
        QByteArray body;
        QString expected;
    };
    // The 503 and 500 answers get different sentences, followed by KSeF's own words where the body
    // has them: "detail" in the first case, status.description in the third. The HTML page offers
    // neither, so its sentence stands alone and no markup reaches the user. The 400 body comes
    // back unchanged.
    const std::vector<Case> cases = {
        {503, R"({"title":"Service Unavailable","status":503,"detail":"Trwa przerwa techniczna."})",
         QStringLiteral("(usługa KSeF jest chwilowo niedostępna; spróbuj ponownie za kilka minut) KSeF podaje: Trwa przerwa techniczna.")},
        {503, "<html>busy</html>", QStringLiteral("(usługa KSeF jest chwilowo niedostępna; spróbuj ponownie za kilka minut)")},
        {500, R"({"status":{"code":500,"description":"Nieznany błąd"}})",
         QStringLiteral("(błąd po stronie KSeF; spróbuj ponownie za kilka minut) KSeF podaje: Nieznany błąd")},
        {400, R"({"exception":"21405"})", QStringLiteral(R"({"exception":"21405"})")},
    };
    for (const Case &c : cases) {
        net::HttpResponse r;
        r.status = c.status;
        r.body = c.body;
        EXPECT_EQ(ksef_answer_text(r), c.expected) << c.status;
    }
}

TEST(KsefChallengeTime, FractionTruncatedAndTimestampMsPreferred) {
    AuthChallenge c;
    c.timestamp = QStringLiteral("2025-01-01T00:00:00.123456Z");
    EXPECT_EQ(challenge_timestamp_ms(c), 1735689600123LL);
    // One o'clock at +01:00 is midnight UTC. The fraction .9999 is cut to 999 ms; rounding would
    // give 1000 and move the result into the next second, 1735689601000.
    c.timestamp = QStringLiteral("2025-01-01T01:00:00.9999+01:00");
    EXPECT_EQ(challenge_timestamp_ms(c), 1735689600999LL);
    // The text still holds a valid time, so getting 42 shows that the number wins whenever it is
    // present.
    c.timestamp_ms = 42;
    EXPECT_EQ(challenge_timestamp_ms(c), 42);
    // Needed for the next check: with the number still set, the unreadable text would not be
    // looked at and nothing would be thrown.
    c.timestamp_ms.reset();
    c.timestamp = QStringLiteral("gestern");
    EXPECT_THROW(challenge_timestamp_ms(c), KsefError);
}

TEST(KsefEnvironment, ChoiceOfEnvironmentBaseAndMode) {
    // A value inherited from the shell would override the two public addresses checked below.
    qunsetenv("TARVALO_KSEF_URL");
    CompanyConfig c;
    struct Case { QString env, mode, want_env, want_mode; };
    // The comparison is exact and respects case. "prod" and "CERT" are recognised as written,
    // while "PROD", "cert" and empty values fall back to "test" and "TOKEN", so a misspelt setting
    // does not select production.
    for (const Case &k : {Case{"prod", "CERT", "prod", "CERT"}, Case{"test", "cert", "test", "TOKEN"},
                          Case{"PROD", "", "test", "TOKEN"}, Case{"", "TOKEN", "test", "TOKEN"}}) {
        c.ksef_environment = k.env;
        c.ksef_auth_mode = k.mode;
        EXPECT_EQ(ksef_environment_of(c), k.want_env) << k.env.toStdString();
        EXPECT_EQ(ksef_auth_mode_of(c), k.want_mode) << k.mode.toStdString();
    }
    // With no company settings at all the answer is the test environment as well.
    EXPECT_EQ(ksef_environment_of(std::nullopt), QStringLiteral("test"));
    EXPECT_EQ(ksef_base_url(QStringLiteral("prod")), QStringLiteral("https://api.ksef.mf.gov.pl/v2"));
    EXPECT_EQ(ksef_base_url(QStringLiteral("test")), QStringLiteral("https://api-test.ksef.mf.gov.pl/v2"));
    // Set while "prod" is asked for, to show that the variable beats even the production address.
    qputenv("TARVALO_KSEF_URL", "http://127.0.0.1:9/v2");
    EXPECT_EQ(ksef_base_url(QStringLiteral("prod")), QStringLiteral("http://127.0.0.1:9/v2"));
    qunsetenv("TARVALO_KSEF_URL");
}

TEST(KsefPublicKeys, ChoiceByUsageAndValidity) {
    const QByteArray tok = key_entry(token_key().certificate_pem, {QStringLiteral("KsefTokenEncryption")});
    const QByteArray ses = key_entry(session_key().certificate_pem, {QStringLiteral("SymmetricKeyEncryption")});
    // Carries the token key's certificate under the session usage. Were the expired entry chosen,
    // the session key compared below would be the wrong certificate and the test would fail.
    const QByteArray expired_ses =
        key_entry(token_key().certificate_pem, {QStringLiteral("SymmetricKeyEncryption")}, QStringLiteral("2021-01-01T00:00:00Z"));

    // Only the token key: it serves for both, as one PEM certificate.
    const QByteArray only = public_key_bundle_from_answer("[" + tok + "]");
    EXPECT_EQ(pem_blocks(only).size(), 1);
    EXPECT_TRUE(only.startsWith("-----BEGIN CERTIFICATE-----\n"));
    // The bundle ends right at the marker, with no newline after it.
    EXPECT_TRUE(only.endsWith("-----END CERTIFICATE-----"));
    EXPECT_EQ(load_certificate_pem(only) != nullptr, true);

    // Two keys: session key first, token key last, whatever the list order; an
    // expired key is passed over.
    const QByteArray both = public_key_bundle_from_answer("[" + expired_ses + "," + tok + "," + ses + "]");
    ASSERT_EQ(pem_blocks(both).size(), 2);
    EXPECT_EQ(der_base64(session_key_pem(both)), der_base64(session_key().certificate_pem));
    EXPECT_EQ(der_base64(token_key_pem(both)), der_base64(token_key().certificate_pem));

    // The wrapped form of the list is read too.
    const QByteArray wrapped = public_key_bundle_from_answer("{\"publicKeyCertificateList\":[" + ses + "]}");
    // The answer lists this key for SymmetricKeyEncryption alone, yet asking for the token key
    // returns it: a bundle of one certificate serves both purposes, whichever usage it came with.
    EXPECT_EQ(der_base64(token_key_pem(wrapped)), der_base64(session_key().certificate_pem));

    // Three ways of having nothing to use: an empty list, an object without the list, and an entry
    // whose usage is neither of the two known ones. All three must end in the same error and not
    // in an empty bundle.
    for (const QByteArray &empty : {QByteArray("[]"), QByteArray("{}"), QByteArray("[{\"certificate\":\"x\",\"usage\":[\"Other\"]}]")}) {
        try {
            public_key_bundle_from_answer(empty);
            // ADD_FAILURE does not leave the test, so the remaining inputs are still tried.
            ADD_FAILURE() << empty.constData();
        } catch (const KsefError &e) {
            EXPECT_EQ(e.message(), QStringLiteral("KsefTokenEncryption key not found"));
        }
    }
}

TEST(KsefTransactionLog, TokensAndAuthorizationMasked) {
    const QString secret = QStringLiteral("abcdefghijklmnopqrstuvwxyz0123456789");
    // Of a long secret ten characters stay visible, of the five-character "short" two, so a short
    // value is not shown whole.
    EXPECT_EQ(mask_secret(secret), QStringLiteral("Bearer abcdefghij..."));
    EXPECT_EQ(mask_secret(QStringLiteral("short")), QStringLiteral("Bearer sh..."));

    // Puts a secret in an object within an object and another in an object within an array, so
    // masking has to descend through both. tokenCount has "token" in its name but must keep its
    // value.
    const QJsonObject nested{{QStringLiteral("accessToken"), QJsonObject{{QStringLiteral("token"), secret}}},
                             {QStringLiteral("list"), QJsonArray{QJsonObject{{QStringLiteral("token"), secret + "2"}}}},
                             {QStringLiteral("tokenCount"), 3}};
    TransactionRecord r;
    r.method = "POST";
    r.url = QStringLiteral("http://127.0.0.1/v2/auth/token/redeem");
    r.request_headers = {{"Authorization", ("Bearer " + secret).toUtf8()}, {"Accept", "application/json"}};
    r.has_json_body = true;
    // The same JSON serves as request and as response body, so one formatted text covers the
    // masking of both.
    r.json_body = nested;
    r.status = 200;
    r.response_headers = {{"Content-Type", "application/json; charset=utf-8"}};
    r.response_body = QJsonDocument(nested).toJson();
    const QString text = format_transaction(r);
    // The second secret is the first with a "2" added, so this search finds either of them.
    EXPECT_FALSE(text.contains(secret)) << text.toStdString();
    // Looks for what follows the ten visible characters, which catches a mask that leaks the rest
    // of the value apart from its beginning.
    EXPECT_FALSE(text.contains(secret.mid(10)));
    EXPECT_TRUE(text.contains(QStringLiteral("\"Authorization\":\"Bearer abcdefghij...\"")));
    EXPECT_TRUE(text.contains(QStringLiteral("\"tokenCount\": 3")));
    EXPECT_TRUE(text.contains(QStringLiteral("REQUEST: POST http://127.0.0.1/v2/auth/token/redeem")));
    EXPECT_TRUE(text.contains(QStringLiteral("RESPONSE: Status 200")));
    // The body is indented by two spaces, where QJsonDocument's indented form would use four.
    EXPECT_TRUE(text.contains(QStringLiteral("BODY (JSON): {\n  \"accessToken\"")));

    r.response_headers = {{"Content-Type", "application/json"}};
    // The header promises JSON but the body does not parse; it must then be logged as it came, not
    // dropped.
    r.response_body = "{not json";
    EXPECT_TRUE(format_transaction(r).contains(QStringLiteral("BODY (RAW): {not json")));
    // For a content type that is not text the log gives the size alone, here 7 bytes, and no
    // content.
    r.response_headers = {{"Content-Type", "application/octet-stream"}};
    r.response_body = QByteArray(7, 'x');
    EXPECT_TRUE(format_transaction(r).contains(QStringLiteral("BODY (BINARY/OTHER): 7 bytes")));
}

TEST_F(KsefClientTest, TokenLoginUsesTheTokenKeyAndRedeemsWithoutBodies) {
    // Three rounds of 100 keep the client polling and the fourth ends it, hence the four status
    // rounds expected below.
    ksef_.auth_codes = {100, 100, 100, 200};
    KsefClient client(config_, kKsefToken, fast());
    // Construction found no key in the database or the file and fetched it into both.
    EXPECT_EQ(pem_blocks(client.public_key()).size(), 2);
    QFile file(client.public_key_path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), client.public_key());
    // The company's environment is "test", so the bundle belongs in the column for that
    // environment.
    EXPECT_EQ(get_db().first<CompanyConfig>()->ksef_public_key_test, client.public_key());

    ASSERT_TRUE(client.authenticate(kNip));
    // The token kept for later calls is the one from redeem, not the authentication token used to
    // get it.
    EXPECT_EQ(client.session_token(), kAccessToken);
    EXPECT_EQ(ksef_.status_rounds, 4);

    const ScriptedRequest *init = nullptr;
    for (const auto &r : server_->requests()) {
        // Both steps are POST requests without content; a body or a Content-Type header on them
        // counts as an error here.
        if (r.path() == "/v2/auth/challenge" || r.path() == "/v2/auth/token/redeem") {
            EXPECT_TRUE(r.body.isEmpty()) << r.path().constData();
            EXPECT_TRUE(r.header("Content-Type").isEmpty()) << r.path().constData();
        }
        if (r.path() == "/v2/auth/ksef-token") init = &r;
        // Polling and redeeming come before the access token exists, so they must carry the
        // authentication token from the login answer.
        if (r.path().startsWith("/v2/auth/20250514") || r.path() == "/v2/auth/token/redeem") {
            EXPECT_EQ(r.header("Authorization"), "Bearer " + kAuthToken.toUtf8());
        }
    }
    ASSERT_NE(init, nullptr);
    const QJsonObject body = body_of(*init);
    EXPECT_EQ(body.value("contextIdentifier").toObject().value("value").toString(), kNip);
    EXPECT_EQ(body.value("challenge").toString(), QStringLiteral("20250514-CR-226FB7B000-3ACF9BE4C0-10"));
    const QByteArray cipher = QByteArray::fromBase64(body.value("encryptedToken").toString().toLatin1());
    // Encrypted for the KsefTokenEncryption certificate, not the session one.
    EXPECT_EQ(oaep_decrypt(token_key().private_key_pem, cipher), (kKsefToken + "|1735689600123").toUtf8());
    // The empty result means that the OAEP check failed under the other key.
    EXPECT_TRUE(oaep_decrypt(session_key().private_key_pem, cipher).isEmpty());
}

TEST_F(KsefClientTest, StatusCode450EndsAtOnceWithTheDescription) {
    // 100 means go on polling, 450 is final. Exactly two rounds are expected below, so the client
    // must not keep asking after a failure.
    ksef_.auth_codes = {100, 450};
    ksef_.auth_description = QStringLiteral("Uwierzytelnianie zakończone niepowodzeniem z powodu nieprawidłowego tokenu");
    KsefClient client(config_, kKsefToken, fast());
    try {
        client.authenticate(kNip);
        FAIL() << "authentication succeeded";
    } catch (const KsefError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Błąd przetwarzania sesji: ") + ksef_.auth_description);
    }
    EXPECT_EQ(ksef_.status_rounds, 2);
    // A failed login must stop before redeem and leave no session token behind, or later calls
    // could take the client for logged in.
    EXPECT_EQ(server_->count("POST", "/v2/auth/token/redeem"), 0);
    EXPECT_TRUE(client.session_token().isEmpty());
}

TEST_F(KsefClientTest, RedeemWithoutAccessTokenFailsWithoutShowingTheRefreshToken) {
    const QString refresh = QStringLiteral("refresh-token-secret-only-this-one-0123456789");
    // Answers with status 200 but without the accessToken member, so the failure has to come from
    // reading the body and not from the HTTP code.
    ksef_.redeem = [&](const ScriptedRequest &) {
        return ScriptedReply::json(200, QJsonDocument(QJsonObject{{QStringLiteral("refreshToken"),
                                                                   QJsonObject{{QStringLiteral("token"), refresh}}}})
                                            .toJson());
    };
    KsefClient client(config_, kKsefToken, fast());
    // ReadOnly does not create a file, so the log must already exist when it is opened here.
    QFile log(transaction_log_path());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    // Starting at the end leaves out what was logged earlier, so the later readAll returns what
    // the login itself appended.
    log.seek(log.size());
    try {
        client.authenticate(kNip);
        FAIL() << "authentication succeeded";
    } catch (const KsefError &e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Brak pola accessToken.token w odpowiedzi redeem: ")))
            << e.message().toStdString();
        // The message quotes the answer for diagnosis: the member's name stays readable while its
        // value must be masked.
        EXPECT_TRUE(e.message().contains(QStringLiteral("refreshToken")));
        EXPECT_FALSE(e.message().contains(refresh)) << e.message().toStdString();
    }
    const QString text = QString::fromUtf8(log.readAll());
    // The failure is logged as well as thrown, with the login mode in front, so the log needs the
    // same masking as the message.
    EXPECT_TRUE(text.contains(QStringLiteral("Błąd autentykacji KSeF (Token): Brak pola accessToken.token")));
    EXPECT_FALSE(text.contains(refresh));
}

TEST_F(KsefClientTest, LowerCaseCertSelectsTokenMode) {
    // The mode is compared with respect to case, so "cert" counts as unknown and falls back to the
    // token.
    config_.ksef_auth_mode = QStringLiteral("cert");
    KsefClient client(config_, kKsefToken, fast());
    EXPECT_FALSE(client.has_certificate());
    ASSERT_TRUE(client.authenticate(kNip));
    EXPECT_EQ(server_->count("POST", "/v2/auth/ksef-token"), 1);
    // Counting both login paths shows that the certificate way was not even tried before the token
    // one.
    EXPECT_EQ(server_->count("POST", "/v2/auth/xades-signature"), 0);
}

TEST_F(KsefClientTest, CertificateLoginPostsTheSignedRequest) {
    // The private key is protected with a password containing a non-ASCII letter, so the stored
    // password has to come back as the same UTF-8 bytes for the key to open.
    const SelfSignedIdentity me =
        generate_self_signed(KeyKind::EcP256, QStringLiteral("Firma testowa"), kNip, 30, QByteArray("hasło"));
    config_.ksef_auth_mode = QStringLiteral("CERT");
    // Written with dashes and passed to authenticate that way; the signed request must hold the
    // bare digits 5265877635.
    config_.nip = QStringLiteral("526-587-76-35");
    config_.ksef_cert_content_test = me.certificate_pem;
    // The private key and its password are encrypted for storage while the certificate is kept as
    // plain PEM, so the client has to decrypt two of the three values before loading.
    config_.ksef_private_key_content_test = *SecurityManager::encrypt_binary(me.private_key_pem);
    config_.ksef_private_key_pass_test = *SecurityManager::encrypt(QStringLiteral("hasło"));
    // The KSeF token is left empty: certificate mode must manage without one.
    KsefClient client(config_, {}, fast());
    ASSERT_TRUE(client.has_certificate());
    ASSERT_TRUE(client.authenticate(config_.nip));
    EXPECT_EQ(client.session_token(), kAccessToken);

    const ScriptedRequest *signed_request = nullptr;
    for (const auto &r : server_->requests()) {
        if (r.path() == "/v2/auth/xades-signature") signed_request = &r;
    }
    ASSERT_NE(signed_request, nullptr);
    // path() leaves out the query, so the whole target is compared to see the parameter too.
    EXPECT_EQ(signed_request->target, "/v2/auth/xades-signature?verifyCertificateChain=false");
    EXPECT_EQ(signed_request->header("Content-Type"), "application/xml");
    const QByteArray xml = signed_request->body;
    EXPECT_TRUE(xml.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    EXPECT_TRUE(xml.contains("<AuthTokenRequest xmlns=\"http://ksef.mf.gov.pl/auth/token/2.0\">"));
    EXPECT_TRUE(xml.contains("<Challenge>20250514-CR-226FB7B000-3ACF9BE4C0-10</Challenge>"));
    EXPECT_TRUE(xml.contains("<ContextIdentifier><Nip>5265877635</Nip></ContextIdentifier>"));
    // The signature must follow the last data element inside the request, with no whitespace in
    // between.
    EXPECT_TRUE(xml.contains("<SubjectIdentifierType>certificateSubject</SubjectIdentifierType><ds:Signature"));

    // A wrong password fails construction with the loading error.
    config_.ksef_private_key_pass_test = *SecurityManager::encrypt(QStringLiteral("zle"));
    // Here the constructor throws; no login is needed to notice the wrong password.
    try {
        KsefClient broken(config_, {}, fast());
        FAIL();
    } catch (const KsefError &e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Błąd ładowania certyfikatów: "))) << e.message().toStdString();
    }
    // Missing key data only leaves the client without a certificate.
    config_.ksef_private_key_content_test.clear();
    KsefClient without(config_, {}, fast());
    EXPECT_FALSE(without.has_certificate());
    // The client stays in certificate mode and reports the missing certificate; it does not fall
    // back to the token login, whose error for an empty token reads differently.
    try {
        without.authenticate(kNip);
        FAIL();
    } catch (const KsefError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Brak załadowanego certyfikatu/klucza."));
    }
}

TEST_F(KsefClientTest, MissingTokenAndNeverEndingStatus) {
    {
        // With an empty token authenticate must throw before any status is asked. The three rounds
        // counted at the end of the test leave no room for one from this client.
        KsefClient client(config_, {}, fast());
        try {
            client.authenticate(kNip);
            FAIL();
        } catch (const KsefError &e) {
            EXPECT_EQ(e.message(), QStringLiteral("Brak tokenu KSeF w konfiguracji."));
        }
    }
    // The single code repeats for ever, so nothing but the client's own limit of rounds can end
    // the polling.
    ksef_.auth_codes = {100};
    KsefClientOptions o = fast();
    o.auth_poll_rounds = 3;
    KsefClient client(config_, kKsefToken, o);
    try {
        client.authenticate(kNip);
        FAIL();
    } catch (const KsefError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Timeout oczekiwania na sesję KSeF."));
    }
    EXPECT_EQ(ksef_.status_rounds, 3);
}

TEST_F(KsefClientTest, SessionOpeningSendsOnlyApiMembersWithTheSessionKey) {
    // The reference comes back as elementReferenceNumber and not as referenceNumber; the client
    // must accept this name and use its value in the status request.
    ksef_.send_answer = [](const ScriptedRequest &) {
        return ScriptedReply::json(202, R"({"elementReferenceNumber":"20250625-EE-ELEM"})");
    };
    QString asked;
    ksef_.invoice_status = [&](const ScriptedRequest &r) {
        asked = QString::fromUtf8(r.path());
        return ScriptedReply::json(200, R"({"ksefNumber":"5265877635-20250826-0100001AF629-AF","invoicingDate":"2025-08-26T10:00:00+00:00",)"
                                        R"("upoDownloadUrl":"https://example.invalid/upo","status":{"code":200,"description":"Sukces"}})");
    };
    KsefClient client(config_, kKsefToken, fast());
    ASSERT_TRUE(client.authenticate(kNip));
    // One call opens the online session, posts the invoice and polls its status until a final code
    // arrives.
    const SendResult r = client.send_invoice("<Faktura/>");
    ASSERT_TRUE(r.success) << r.error.toStdString();
    // Joins the session reference from the opening answer with the invoice reference from the send
    // answer.
    EXPECT_EQ(asked, QStringLiteral("/v2/sessions/20250625-SO-2C3E6C8000-B675CF5D68-07/invoices/20250625-EE-ELEM"));
    EXPECT_EQ(r.ksef_number, QStringLiteral("5265877635-20250826-0100001AF629-AF"));
    EXPECT_EQ(r.timestamp, QStringLiteral("2025-08-26T10:00:00+00:00"));
    EXPECT_EQ(r.upo_url, QStringLiteral("https://example.invalid/upo"));
    EXPECT_EQ(r.session_reference, QStringLiteral("20250625-SO-2C3E6C8000-B675CF5D68-07"));
    EXPECT_EQ(r.invoice_reference, QStringLiteral("20250625-EE-ELEM"));

    for (const auto &req : server_->requests()) {
        if (req.path() != "/v2/sessions/online") continue;
        const QJsonObject body = body_of(req);
        // QJsonObject::keys() returns the names sorted, so the expected lists are alphabetical.
        // Comparing the full list also makes an additional member fail.
        EXPECT_EQ(body.keys(), (QStringList{"encryption", "formCode"}));
        EXPECT_EQ(body.value("formCode").toObject().keys(), (QStringList{"schemaVersion", "systemCode", "value"}));
        const QByteArray key = QByteArray::fromBase64(
            body.value("encryption").toObject().value("encryptedSymmetricKey").toString().toLatin1());
        // 32 bytes is the length of an AES-256 key. Had the client encrypted it for the token
        // certificate, decryption would return an empty array and the size would be 0.
        EXPECT_EQ(oaep_decrypt(session_key().private_key_pem, key).size(), 32);
    }
}

TEST_F(KsefClientTest, DuplicateWithoutOriginalNumberAndProcessingTimeout) {
    // Code 440 says duplicate, but the extensions are empty. Without the original's number there
    // is nothing to report as success, so the send must fail.
    ksef_.invoice_status = [](const ScriptedRequest &) {
        return ScriptedReply::json(200, R"({"status":{"code":440,"description":"Duplikat faktury","extensions":{}}})");
    };
    KsefClient client(config_, kKsefToken, fast());
    ASSERT_TRUE(client.authenticate(kNip));
    SendResult r = client.send_invoice("<Faktura/>");
    EXPECT_FALSE(r.success);
    EXPECT_EQ(r.error, QStringLiteral("Błąd przetwarzania faktury (Sesja: 20250625-SO-2C3E6C8000-B675CF5D68-07). Sprawdź logi."));

    // 150 is not a final code, so the second send polls until processing_timeout_ms, 300 ms here,
    // runs out. It ends in the same text as the duplicate.
    ksef_.invoice_status = [](const ScriptedRequest &) {
        return ScriptedReply::json(200, R"({"status":{"code":150,"description":"Trwa przetwarzanie"}})");
    };
    r = client.send_invoice("<Faktura/>");
    EXPECT_FALSE(r.success);
    EXPECT_EQ(r.error, QStringLiteral("Błąd przetwarzania faktury (Sesja: 20250625-SO-2C3E6C8000-B675CF5D68-07). Sprawdź logi."));
    // count() goes by the beginning of the path. With the trailing slash it finds the two invoice
    // posts; without it the session opening is counted too, which makes three.
    EXPECT_EQ(server_->count("POST", "/v2/sessions/online/"), 2);  // one session for both sends
    EXPECT_EQ(server_->count("POST", "/v2/sessions/online"), 3);
}

TEST_F(KsefClientTest, DuplicateRecoversTheOriginalNumberAndItsUpoLinkFromItsSession) {
    // This time the extensions name the original's session and KSeF number. The UPO link is not
    // among them, so the client has to look it up in the listing of that session.
    ksef_.invoice_status = [](const ScriptedRequest &) {
        return ScriptedReply::json(200, R"({"invoicingDate":"2025-07-11T12:23:56+00:00","status":{"code":440,"description":"Duplikat faktury",)"
                                        R"("extensions":{"originalSessionReferenceNumber":"20250626-SO-ORIG",)"
                                        R"("originalKsefNumber":"5265877635-20250626-010080DD2B5E-26"}}})");
    };
    QList<QByteArray> continuation;
    // The first page, asked for without a continuation token, holds a different invoice and a
    // token for the next page. The wanted number is on the second page, so a client that took the
    // first entry or stopped after one page would fail.
    ksef_.session_invoices = [&](const ScriptedRequest &r) {
        EXPECT_EQ(r.path(), "/v2/sessions/20250626-SO-ORIG/invoices");
        continuation << r.header("x-continuation-token");
        if (r.header("x-continuation-token").isEmpty())
            return ScriptedReply::json(200, R"({"continuationToken":"page-2","invoices":[{"referenceNumber":"20250626-EE-OTHER",)"
                                            R"("ksefNumber":"5265877635-20250626-010080DD2B5F-00","status":{"code":200}}]})");
        return ScriptedReply::json(200, R"({"invoices":[{"referenceNumber":"20250626-EE-ORIG","ksefNumber":"5265877635-20250626-010080DD2B5E-26",)"
                                        R"("upoDownloadUrl":"https://x/upo-orig","invoiceHash":"XWAwbj918SGCaDlMnqGTNpRl32IykC0imJOL6KKYyFs=","status":{"code":200}}]})");
    };
    KsefClient client(config_, kKsefToken, fast());
    ASSERT_TRUE(client.authenticate(kNip));
    const SendResult r = client.send_invoice("<Faktura/>");
    ASSERT_TRUE(r.success) << r.error.toStdString();
    EXPECT_TRUE(r.is_duplicate);
    EXPECT_EQ(r.ksef_number, QStringLiteral("5265877635-20250626-010080DD2B5E-26"));
    // The listing has no date, so the timestamp comes from the status answer for the duplicate.
    EXPECT_EQ(r.timestamp, QStringLiteral("2025-07-11T12:23:56+00:00"));
    EXPECT_EQ(r.upo_url, QStringLiteral("https://x/upo-orig"));
    // Both references must point at the original invoice, not at the session opened for this send,
    // since its UPO belongs there.
    EXPECT_EQ(r.session_reference, QStringLiteral("20250626-SO-ORIG"));
    EXPECT_EQ(r.invoice_reference, QStringLiteral("20250626-EE-ORIG"));
    // The empty first entry means that no token was sent with the first request; the second
    // repeats what the first page handed out.
    EXPECT_EQ(continuation, (QList<QByteArray>{"", "page-2"}));
}

TEST_F(KsefClientTest, SendWithoutLoginFailsWithAResult) {
    KsefClient client(config_, kKsefToken, fast());
    // Unlike authenticate, which throws, sending without a login reports the problem in the
    // result.
    const SendResult r = client.send_invoice("<Faktura/>");
    EXPECT_FALSE(r.success);
    EXPECT_EQ(r.error, QStringLiteral("Brak tokenu autoryzacyjnego (niezalogowany)."));
    EXPECT_EQ(r.to_json().value("error").toString(), r.error);
    // isNull() is false for a member that is absent, so ksef_number has to be present with the
    // value null.
    EXPECT_TRUE(r.to_json().value("ksef_number").isNull());
}

TEST_F(KsefClientTest, UpoWithStoredLinkAsksNothingAndStatusComesFromTheSession) {
    KsefClient client(config_, kKsefToken, fast());
    // Counted after the client is built, because construction fetches the public keys and that
    // request must not be mistaken for one of get_upo.
    const int before = server_->requests().size();
    QJsonObject upo = client.get_upo(QStringLiteral("5265877635-20250826-0100001AF629-AF"), QStringLiteral("https://x/upo"));
    EXPECT_EQ(server_->requests().size(), before);
    EXPECT_EQ(upo.value("processingCode").toInt(), 200);
    EXPECT_EQ(upo.value("processingDescription").toString(), QStringLiteral("Sukces (URL cached)"));
    EXPECT_EQ(upo.value("upoUrl").toString(), QStringLiteral("https://x/upo"));

    ksef_.invoice_status = [](const ScriptedRequest &r) {
        // Recognises a single invoice reference; any other gets a 404, which the last part of this
        // test uses.
        if (!r.path().endsWith("/invoices/20250625-EE-1")) return ScriptedReply::json(404, "{}");
        return ScriptedReply::json(200, R"({"referenceNumber":"20250625-EE-1","ksefNumber":"5265877635-20250826-0100001AF629-AF",)"
                                        R"("acquisitionDate":"2025-08-26T10:00:05+00:00","invoicingDate":"2025-08-26T10:00:00+00:00",)"
                                        R"("upoDownloadUrl":"https://x/fresh","status":{"code":200,"description":"Sukces"}})");
    };
    Invoice inv;
    inv.ksef_number = QStringLiteral("5265877635-20250826-0100001AF629-AF");
    inv.ksef_session_reference = QStringLiteral("20250625-SO-1");
    inv.ksef_invoice_reference = QStringLiteral("20250625-EE-1");
    // The session and invoice references stored on the invoice make up the status path,
    // .../20250625-SO-1/invoices/20250625-EE-1.
    upo = client.get_upo(inv);
    EXPECT_EQ(upo.value("processingCode").toInt(), 200);
    EXPECT_EQ(upo.value("upoUrl").toString(), QStringLiteral("https://x/fresh"));
    // The result's referenceNumber is the KSeF number, although the answer has a member of the
    // same name holding 20250625-EE-1.
    EXPECT_EQ(upo.value("referenceNumber").toString(), inv.ksef_number);
    // The answer holds two dates five seconds apart; the acquisition date is the one expected.
    EXPECT_EQ(upo.value("timestamp").toString(), QStringLiteral("2025-08-26T10:00:05+00:00"));

    inv.ksef_invoice_reference = QStringLiteral("20250625-EE-9");
    upo = client.get_upo(inv);
    // An HTTP error does not throw here: its status becomes processingCode, and the description
    // says that the server failed.
    EXPECT_EQ(upo.value("processingCode").toInt(), 404);
    EXPECT_TRUE(upo.value("processingDescription").toString().startsWith(QStringLiteral("Błąd serwera: ")));
}

TEST_F(KsefClientTest, LongRangeIsQueriedInWindowsAndPagesAreCountedByPage) {
    QList<QPair<QString, QString>> ranges;
    QList<int> offsets;
    ksef_.metadata = [&](const ScriptedRequest &r) {
        const QJsonObject range = body_of(r).value("dateRange").toObject();
        EXPECT_EQ(range.value("dateType").toString(), QStringLiteral("Invoicing"));
        // The caller passes "SUBJECT2"; the request must carry KSeF's own spelling.
        EXPECT_EQ(body_of(r).value("subjectType").toString(), QStringLiteral("Subject2"));
        // The target is a path with a query, so a scheme and a dummy host are put in front to let
        // QUrl parse it.
        const QUrlQuery q(QUrl(QString::fromUtf8("http://h" + r.target)));
        EXPECT_EQ(q.queryItemValue("pageSize"), QStringLiteral("100"));
        const int offset = q.queryItemValue("pageOffset").toInt();
        offsets << offset;
        // Noting the range at offset 0 alone records each window once, however many pages it has.
        if (offset == 0) ranges << qMakePair(range.value("from").toString(), range.value("to").toString());
        // Two pages per window; the window boundary entry comes twice.
        const QString n = offset == 0 ? range.value("from").toString() : range.value("to").toString();
        // hasMore is true for offset 0 and false for 1, which gives two pages per window. A client
        // that counted records would ask for offset 100 next, not 1.
        return ScriptedReply::json(200, QJsonDocument(QJsonObject{{"hasMore", offset == 0}, {"isTruncated", false},
                                                                  {"invoices", QJsonArray{QJsonObject{{"ksefNumber", n}}}}})
                                            .toJson());
    };
    KsefClient client(config_, kKsefToken, fast());
    ASSERT_TRUE(client.authenticate(kNip));
    const QTimeZone warsaw = warsaw_time_zone();
    const QJsonObject list = client.get_invoice_list(QDateTime(QDate(2025, 1, 1), QTime(0, 0), warsaw),
                                                     QDateTime(QDate(2025, 8, 15), QTime(23, 59, 59), warsaw),
                                                     QStringLiteral("SUBJECT2"));
    // Every date with its offset, winter and summer time alike.
    const QList<QPair<QString, QString>> want{{"2025-01-01T00:00:00.000+01:00", "2025-04-01T00:00:00.000+02:00"},
                                              {"2025-04-01T00:00:00.000+02:00", "2025-07-01T00:00:00.000+02:00"},
                                              {"2025-07-01T00:00:00.000+02:00", "2025-08-15T23:59:59.000+02:00"}};
    // Three windows of at most three months cover the range, each beginning at the instant where
    // the one before ended, so no invoice falls between two. The first begins at +01:00 and ends
    // at +02:00 because summer time starts within it.
    EXPECT_EQ(ranges, want);
    EXPECT_EQ(offsets, (QList<int>{0, 1, 0, 1, 0, 1}));
    QStringList numbers;
    for (const QJsonValue &v : list.value("invoices").toArray()) numbers << v.toObject().value("ksefNumber").toString();
    // Six pages bring six entries, but the end of one window and the start of the next have the
    // same number. Those two repeats are dropped, which leaves four in their order of arrival.
    EXPECT_EQ(numbers, (QStringList{want[0].first, want[1].first, want[2].first, want[2].second}));
    // The same instants asked from another zone are written the same way.
    EXPECT_EQ(warsaw_iso(QDateTime(QDate(2025, 1, 1), QTime(8, 30), QTimeZone("Asia/Tokyo"))),
              QStringLiteral("2025-01-01T00:30:00.000+01:00"));
    // 22:00 UTC is midnight in Warsaw's summer time, so the date moves on to 2 July.
    EXPECT_EQ(warsaw_iso(QDateTime(QDate(2025, 7, 1), QTime(22, 0), Qt::UTC)), QStringLiteral("2025-07-02T00:00:00.000+02:00"));
}

TEST_F(KsefClientTest, ListWithoutEndFailsAfter1001PagesAndErrorsNameThePage) {
    int calls = 0;
    ksef_.metadata = [&](const ScriptedRequest &) {
        ++calls;
        // The pages are empty but promise more, so the client cannot take an empty page for the
        // end of the list.
        return ScriptedReply::json(200, R"({"hasMore":true,"isTruncated":false,"invoices":[]})");
    };
    KsefClient client(config_, kKsefToken, fast());
    // Not logged in yet, so this must throw without asking the service: a request sent here would
    // push the count below past 1001.
    EXPECT_THROW(client.get_invoice_list(tarvalo::clock::now_warsaw(), tarvalo::clock::now_warsaw()), KsefError);
    ASSERT_TRUE(client.authenticate(kNip));
    // Never handed over as complete: the pages that could not be read make it an error.
    try {
        // One month fits into a single window, so all 1001 pages belong to the same query.
        client.get_invoice_list(QDateTime(QDate(2025, 1, 1), QTime(0, 0)), QDateTime(QDate(2025, 1, 31), QTime(0, 0)));
        FAIL() << "an endless list was reported complete";
    } catch (const KsefError &e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Lista faktur KSeF jest niepełna: przekroczono 1001 stron")))
            << e.message().toStdString();
    }
    EXPECT_EQ(calls, 1001);

    ksef_.metadata = [](const ScriptedRequest &r) {
        const bool second = r.target.contains("pageOffset=1");
        return second ? ScriptedReply::json(400, R"({"exception":"21405"})")
                      : ScriptedReply::json(200, R"({"hasMore":true,"isTruncated":false,"invoices":[]})");
    };
    try {
        client.get_invoice_list(QDateTime(QDate(2025, 1, 1), QTime(0, 0)), QDateTime(QDate(2025, 1, 31), QTime(0, 0)));
        FAIL();
    } catch (const KsefError &e) {
        // Pages are numbered from 0, as in the request, so "strona 1" is the second page. The 400
        // body is passed on as KSeF wrote it.
        EXPECT_EQ(e.message(), QStringLiteral("Błąd pobierania listy faktur (strona 1): 400 {\"exception\":\"21405\"}"));
    }
}

TEST_F(KsefClientTest, RateLimitIsWaitedOutWithinItsBound) {
    int challenges = 0;
    server_ = std::make_unique<test::ScriptedHttpServer>([&](const ScriptedRequest &r) {
        // The counter rises for challenge requests alone, because the path is tested first. The
        // calls that see 0 and 1 are refused and the one that sees 2 goes through, which makes 3
        // in all.
        if (r.path() == "/v2/auth/challenge" && challenges++ < 2) {
            ScriptedReply rep = ScriptedReply::json(429, R"({"status":{"code":429,"description":"Too Many Requests"}})");
            // Zero seconds lets the client retry at once and keeps the test quick.
            rep.headers.append(qMakePair(QByteArray("Retry-After"), QByteArray("0")));
            return rep;
        }
        return ksef_(r);
    });
    // The replacement server has its own address, so the variable must be set again before the
    // next client is built.
    qputenv("TARVALO_KSEF_URL", (server_->base_url() + QStringLiteral("/v2")).toUtf8());
    KsefClient client(config_, kKsefToken, fast());
    ASSERT_TRUE(client.authenticate(kNip));
    EXPECT_EQ(challenges, 3);

    // A Retry-After beyond the bound is not waited for: the 429 is the answer.
    server_ = std::make_unique<test::ScriptedHttpServer>([&](const ScriptedRequest &r) {
        if (r.path() == "/v2/auth/challenge") {
            ScriptedReply rep = ScriptedReply::json(429, R"({"status":{"code":429}})");
            // An hour, far more than the client is willing to wait.
            rep.headers.append(qMakePair(QByteArray("Retry-After"), QByteArray("3600")));
            return rep;
        }
        return ksef_(r);
    });
    qputenv("TARVALO_KSEF_URL", (server_->base_url() + QStringLiteral("/v2")).toUtf8());
    KsefClient second(config_, kKsefToken, fast());
    try {
        second.authenticate(kNip);
        FAIL();
    } catch (const KsefError &e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Błąd challenge: 429 "))) << e.message().toStdString();
    }
    // A single request shows that the client gave up at once. The count belongs to the new server,
    // so the challenges of the first part are not in it.
    EXPECT_EQ(server_->count("POST", "/v2/auth/challenge"), 1);
}

TEST_F(KsefClientTest, TransactionLogOfTheseExchangesHoldsNoSecret) {
    ksef_.invoice_status = [](const ScriptedRequest &) {
        return ScriptedReply::json(200, R"({"ksefNumber":"5265877635-20250826-0100001AF629-AF","status":{"code":200}})");
    };
    KsefClient client(config_, kKsefToken, fast());
    QFile log(transaction_log_path());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    // Skips what is already in the file, including the key fetch made by the constructor, so the
    // checks below see the login and the send.
    log.seek(log.size());
    ASSERT_TRUE(client.authenticate(kNip));
    ASSERT_TRUE(client.send_invoice("<Faktura/>").success);
    const QString text = QString::fromUtf8(log.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("REQUEST: POST ") + server_->base_url() + QStringLiteral("/v2/auth/token/redeem")));
    // A masked token must be there: it proves that the authorised requests were logged, so the
    // absence of the secrets below is not due to an empty log.
    EXPECT_TRUE(text.contains(QStringLiteral("Bearer ") + kAccessToken.left(10) + QStringLiteral("...")));
    // Covers the tokens of the whole exchange: the login token, which should leave the client in
    // encrypted form alone, and the three that arrive in answers.
    for (const QString &secret : {kAuthToken, kAccessToken, QStringLiteral("refresh-token-secret-xyz"), kKsefToken}) {
        EXPECT_FALSE(text.contains(secret)) << secret.toStdString();
    }
}

}  // namespace
