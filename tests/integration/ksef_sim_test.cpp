// Direct checks of ksef-sim: it must refuse what KSeF refuses, so that the
// client's tests against it mean something. Requests are built here with the
// program's own encryption and signing, not with the KSeF client.
#include "ksef/encryption.h"
#include "logic/clock.h"
#include "ksef/fa3_validator.h"
#include "ksef/ksef_number.h"
#include "ksef/self_signed.h"
#include "ksef/xades.h"
#include "net/http_client.h"
#include "support/stand_in.h"
#include "support/test_env.h"

#include <QFile>
#include <QTemporaryDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include <libxml/parser.h>

using namespace tarvalo;
using namespace tarvalo::ksef;
using tarvalo::test::StandIn;

namespace {

// Talks to a ksef-sim process over plain HTTP and checks both what it accepts and what it refuses.
// Api sends the requests, and the helpers join them into longer steps: a challenge is answered by
// a token or a signature, the login status is polled, the token is redeemed, then a session is
// opened, encrypted invoices are sent and their status is polled. That order matters, as each step
// needs a reference or token from the one before. Server state lives in the process that the
// KsefSim fixture starts for a test; on this side there are just the address, the bearer token and
// the session's keys.
const QString kNip = QStringLiteral("5265877635");

// A small value holding an address and a token. One test can keep several side by side, for
// example one with the login operation's token and one with the access token. An empty bearer
// means that no Authorization header is sent.
struct Api {
    QString base;
    QString bearer;

    // Content-Type goes out only with a body, so a call without one is a truly bodyless request.
    // Some endpoints refuse any body, which makes the difference matter. The time limit counts
    // idle time.
    net::HttpResponse call(const QByteArray &method, const QString &path, const QByteArray &body = {},
                           const QByteArray &content_type = "application/json", int timeout_ms = 20000) const {
        net::HttpRequest req;
        req.method = method;
        req.url = QUrl(base + path);
        req.body = body;
        req.idle_timeout_ms = timeout_ms;
        req.headers.append(qMakePair(QByteArray("Accept"), QByteArray("application/json")));
        if (!body.isEmpty())
            req.headers.append(qMakePair(QByteArray("Content-Type"), content_type));
        if (!bearer.isEmpty())
            req.headers.append(qMakePair(QByteArray("Authorization"), "Bearer " + bearer.toLatin1()));
        return net::send(req);
    }
    // An empty object still goes out as the two bytes "{}". For an endpoint that takes no body,
    // use call() instead.
    net::HttpResponse post(const QString &path, const QJsonObject &o) const {
        return call("POST", path, QJsonDocument(o).toJson(QJsonDocument::Compact));
    }
    // Returns a new Api for the same address and leaves this one unchanged.
    Api with(const QString &token) const { return Api{base, token}; }
};

// A body that is not a JSON object gives an empty object, so later lookups yield empty strings and
// zeros, and a check fails on its value instead of crashing.
QJsonObject obj(const net::HttpResponse &r) { return QJsonDocument::fromJson(r.body).object(); }
// Takes the code of the first entry in the detail list, and 0 when there is none. For
// {"exception":{"exceptionDetailList":[{"exceptionCode":21405}]}} the result is 21405.
int exception_code(const net::HttpResponse &r) {
    return obj(r)["exception"].toObject()["exceptionDetailList"].toArray().at(0).toObject()["exceptionCode"].toInt();
}

// Returns the first certificate whose usage list contains the given purpose, with PEM lines put
// around the Base64 text from the answer. Without a match the result is empty.
QByteArray key_pem(const Api &api, const QString &usage) {
    const QJsonArray list = QJsonDocument::fromJson(api.call("GET", "/security/public-key-certificates").body).array();
    for (const QJsonValue &v : list)
        if (v["usage"].toArray().contains(usage))
            return "-----BEGIN CERTIFICATE-----\n" + v["certificate"].toString().toLatin1() + "\n-----END CERTIFICATE-----";
    return {};
}

QJsonObject nip_context(const QString &nip = kNip) { return QJsonObject{{"type", "Nip"}, {"value", nip}}; }

// Polls the authentication status until it leaves 100; returns its final code.
int final_auth_code(const Api &api, const QJsonObject &init, QJsonObject *last = nullptr) {
    // The status is asked for with the token given for this one login, not with the token of the
    // Api passed in.
    const Api as_op = api.with(init["authenticationToken"].toObject()["token"].toString());
    // At most ten requests without a pause between them. That covers the short delays these tests
    // ask for and still ends if the status stays at 100.
    for (int i = 0; i < 10; ++i) {
        const net::HttpResponse r = as_op.call("GET", "/auth/" + init["referenceNumber"].toString());
        // An HTTP failure comes back negative, so a 401 gives -401 and cannot be mistaken for a
        // login status such as 415.
        if (r.status != 200)
            return -r.status;
        const QJsonObject status = obj(r)["status"].toObject();
        // Stored for each answer, so after the loop the caller holds the last status, details
        // included.
        if (last)
            *last = status;
        if (status["code"].toInt() != 100)
            return status["code"].toInt();
    }
    // Still pending after ten answers. The callers compare with a final code, so this fails their
    // check.
    return 100;
}

// Fetches a fresh challenge, encrypts the token together with the challenge's time under the given
// certificate, and starts the login. shift_ms falsifies that time, and pem may be the wrong
// certificate; the tests use both to provoke refusals.
QJsonObject token_init(const Api &api, const QString &token, const QByteArray &pem, qint64 shift_ms = 0,
                       const QString &nip = kNip) {
    const QJsonObject challenge = obj(api.call("POST", "/auth/challenge"));
    const EncryptionManager enc(QString(), pem);
    // The time is in milliseconds, around 1.7 million million, far beyond a 32-bit int, so it is
    // read as a 64-bit number through toVariant().
    const QJsonObject body{{"challenge", challenge["challenge"]},
                           {"contextIdentifier", nip_context(nip)},
                           {"encryptedToken", enc.encrypt_ksef_token(token, challenge["timestampMs"].toVariant().toLongLong() + shift_ms)}};
    const net::HttpResponse r = api.post("/auth/ksef-token", body);
    // A wrong token also gets 202 here. The verdict comes later, from the login status.
    EXPECT_EQ(r.status, 202) << r.body.toStdString();
    return obj(r);
}

// A full token login; returns the access token ("" on failure).
QString token_login(const Api &api, const QString &token, const QString &nip = kNip) {
    // Uses the certificate meant for tokens; the one for session keys would end in status 450.
    const QJsonObject init = token_init(api, token, key_pem(api, "KsefTokenEncryption"), 0, nip);
    if (final_auth_code(api, init) != 200)
        return {};
    const Api as_op = api.with(init["authenticationToken"].toObject()["token"].toString());
    // Redeeming takes the login operation's token and no body. The access token it returns is the
    // one for sessions and queries.
    return obj(as_op.call("POST", "/auth/token/redeem"))["accessToken"].toObject()["token"].toString();
}

// Opened without text mode, so the bytes arrive unchanged; hashes and exact comparisons are
// computed from them.
QByteArray read_data(const QString &name) {
    QFile f(QStringLiteral(TARVALO_TEST_DATA "/ksef/") + name);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// Keeps the session reference together with the encryption manager that holds its symmetric key.
// They belong together: a document encrypted by another manager could not be decrypted in this
// session.
struct Session {
    QString reference;
    EncryptionManager enc{QString()};
};

Session open_session(const Api &api) {
    Session s;
    // The manager is replaced before the keys are made. In the other order the new keys would be
    // lost with the old object.
    s.enc = EncryptionManager(QString(), key_pem(api, "SymmetricKeyEncryption"));
    // Creates the symmetric key inside s.enc, where encrypt_data uses it later, and returns it in
    // encrypted form with the initialization vector for the request.
    const SessionKeys keys = s.enc.initialize_session_keys();
    const net::HttpResponse r = api.post(
        "/sessions/online",
        QJsonObject{{"formCode", QJsonObject{{"systemCode", "FA (3)"}, {"schemaVersion", "1-0E"}, {"value", "FA"}}},
                    {"encryption", QJsonObject{{"encryptedSymmetricKey", keys.encrypted_key},
                                               {"initializationVector", keys.iv_base64}}}});
    EXPECT_EQ(r.status, 201) << r.body.toStdString();
    s.reference = obj(r)["referenceNumber"].toString();
    return s;
}

// Describes the document twice, plain and encrypted, each with its size and the Base64 of its
// SHA-256. The values agree with each other, so a test can falsify a single member and know what
// caused the refusal.
QJsonObject send_body(const Session &s, const QByteArray &doc) {
    const QByteArray enc = s.enc.encrypt_data(doc);
    return QJsonObject{{"invoiceHash", QString::fromLatin1(sha256(doc).toBase64())},
                       {"invoiceSize", doc.size()},
                       {"encryptedInvoiceHash", QString::fromLatin1(sha256(enc).toBase64())},
                       {"encryptedInvoiceSize", enc.size()},
                       {"encryptedInvoiceContent", QString::fromLatin1(enc.toBase64())}};
}

// Sends and polls the status until it leaves 100/150; returns the last answer.
QJsonObject send_and_wait(const Api &api, const Session &s, const QByteArray &doc, int *processing_answers = nullptr) {
    const net::HttpResponse sent = api.post("/sessions/online/" + s.reference + "/invoices", send_body(s, doc));
    EXPECT_EQ(sent.status, 202) << sent.body.toStdString();
    // The status is under /sessions/, without the "online" part used for sending.
    const QString path = "/sessions/" + s.reference + "/invoices/" + obj(sent)["referenceNumber"].toString();
    QJsonObject answer;
    // Stops at the first final answer. If there is none within ten requests, the last one is
    // returned still carrying 100 or 150, which the stalled status test relies on.
    for (int i = 0; i < 10; ++i) {
        answer = obj(api.call("GET", path));
        const int code = answer["status"].toObject()["code"].toInt();
        if (code != 100 && code != 150)
            break;
        // Counts only unfinished answers. The counter is not set to zero here, so the caller must
        // do it.
        if (processing_answers)
            ++*processing_answers;
    }
    return answer;
}

// googletest makes a new fixture for each test, so each one has its own process and an api_ that
// starts without a token. Tests that log in build their own Api with api_.with().
class KsefSim : public ::testing::Test {
protected:
    // The address is read again on each start, because a test may start a second process after
    // ending the first.
    void start(const QStringList &args = {}) {
        sim_ = tarvalo::test::start_ksef_sim(args);
        ASSERT_TRUE(sim_->running()) << sim_->diagnostics().toStdString();
        api_.base = tarvalo::test::ksef_api_url(*sim_);
    }
    std::unique_ptr<StandIn> sim_;
    Api api_;
};

TEST_F(KsefSim, TokenLoginChecksTheEncryptedTokenAgainstTheChallenge) {
    // The delay keeps the login pending at first, so the polling in final_auth_code is exercised
    // too.
    start({"--token", "good-token", "--auth-delay", "2"});
    const QByteArray token_key = key_pem(api_, "KsefTokenEncryption");
    const QByteArray session_key = key_pem(api_, "SymmetricKeyEncryption");
    ASSERT_FALSE(token_key.isEmpty());
    ASSERT_NE(token_key, session_key);  // two certificates, as KSeF publishes

    struct Case { const char *what; QString token; QByteArray pem; qint64 shift; int code; };
    // Each refused case differs from the accepted one in a single respect. The second is off by
    // just one millisecond, which shows that the time is compared exactly.
    const Case cases[] = {
        {"right token", "good-token", token_key, 0, 200},
        {"timestamp other than the challenge's", "good-token", token_key, 1, 450},
        {"token not issued", "other-token", token_key, 0, 450},
        {"encrypted for session keys", "good-token", session_key, 0, 450},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QJsonObject last;
        EXPECT_EQ(final_auth_code(api_, token_init(api_, c.token, c.pem, c.shift), &last), c.code);
        // A refusal has to explain itself in the details as well as by its code.
        if (c.code != 200) {
            EXPECT_FALSE(last["details"].toArray().isEmpty());
        }
    }

    // A challenge serves one login only; an unknown one none.
    const QJsonObject challenge = obj(api_.call("POST", "/auth/challenge"));
    // Built once and posted twice, so the second request differs in nothing but coming later.
    const QJsonObject body{{"challenge", challenge["challenge"]},
                           {"contextIdentifier", nip_context()},
                           {"encryptedToken", EncryptionManager(QString(), token_key).encrypt_ksef_token(
                                                  "good-token", challenge["timestampMs"].toVariant().toLongLong())}};
    EXPECT_EQ(api_.post("/auth/ksef-token", body).status, 202);
    const net::HttpResponse again = api_.post("/auth/ksef-token", body);
    // The first post used up the challenge, so even a correct repeat fails.
    EXPECT_EQ(again.status, 400);
    EXPECT_EQ(exception_code(again), 21111);
    // Members the API does not define are refused, and so is a body on the challenge.
    QJsonObject extra = body;
    // The challenge in this body is already used, yet the expected code is 21405 and not 21111:
    // the members are checked before the challenge is.
    extra.insert("nip", kNip);
    EXPECT_EQ(exception_code(api_.post("/auth/ksef-token", extra)), 21405);
    EXPECT_EQ(api_.post("/auth/challenge", QJsonObject{{"contextIdentifier", nip_context()}}).status, 400);
}

TEST_F(KsefSim, TokensAreRequiredAndRedeemedOnce) {
    start();
    // The empty object would not be a valid session request either, so a 401 shows that the token
    // is checked before the content.
    EXPECT_EQ(api_.post("/sessions/online", QJsonObject{}).status, 401);
    EXPECT_EQ(api_.call("GET", "/invoices/ksef/5265877635-20250826-0100001AF629-AF").status, 401);

    // The sim was started without --token, and this login with an arbitrary one is expected to
    // succeed.
    const QJsonObject init = token_init(api_, "any", key_pem(api_, "KsefTokenEncryption"));
    const Api as_op = api_.with(init["authenticationToken"].toObject()["token"].toString());
    // The status needs the operation's own token.
    EXPECT_EQ(api_.with("sim-authentication.forged").call("GET", "/auth/" + init["referenceNumber"].toString()).status, 401);
    ASSERT_EQ(final_auth_code(api_, init), 200);
    // This refused attempt must not use up the token, because the proper redeem right after it has
    // to succeed.
    EXPECT_EQ(as_op.call("POST", "/auth/token/redeem", "{}").status, 400);  // no body is defined
    const net::HttpResponse redeemed = as_op.call("POST", "/auth/token/redeem");
    ASSERT_EQ(redeemed.status, 200);
    const QString access = obj(redeemed)["accessToken"].toObject()["token"].toString();
    const QString refresh = obj(redeemed)["refreshToken"].toObject()["token"].toString();
    // The same call a second time: the operation's token has already been exchanged.
    EXPECT_EQ(exception_code(as_op.call("POST", "/auth/token/redeem")), 21301);
    // The authentication token is no access token; the refresh token gives a new one.
    EXPECT_EQ(as_op.post("/invoices/query/metadata", QJsonObject{}).status, 401);
    // A refresh token can be exchanged for an access token but does not open the API itself.
    EXPECT_EQ(api_.with(refresh).post("/invoices/query/metadata", QJsonObject{}).status, 401);
    const QString renewed = obj(api_.with(refresh).call("POST", "/auth/token/refresh"))["accessToken"].toObject()["token"].toString();
    EXPECT_FALSE(renewed.isEmpty());
    // The empty query may be refused for its content, so the check is only that the answer is not
    // 401, meaning that the token was accepted.
    EXPECT_NE(api_.with(renewed).post("/invoices/query/metadata", QJsonObject{}).status, 401);
    // The first access token still works after the refresh; a new one does not cancel it.
    EXPECT_NE(api_.with(access).post("/invoices/query/metadata", QJsonObject{}).status, 401);
}

// Lets unique_ptr release a libxml2 document with xmlFreeDoc, which is needed because the library
// allocated it.
struct DocFree { void operator()(xmlDoc *d) const { xmlFreeDoc(d); } };

// Builds the login request, signs it with the identity's key and certificate, and returns the
// bytes. The challenge and the NIP are parameters, so a test can send a correct signature over
// wrong data.
QByteArray signed_login(const QString &challenge, const SelfSignedIdentity &id, const QString &nip = kNip) {
    const QByteArray xml = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><AuthTokenRequest xmlns=\"http://ksef.mf.gov.pl/auth/token/2.0\">"
        "<Challenge>%1</Challenge><ContextIdentifier><Nip>%2</Nip></ContextIdentifier>"
        "<SubjectIdentifierType>certificateSubject</SubjectIdentifierType></AuthTokenRequest>").arg(challenge, nip).toUtf8();
    // XML_PARSE_NONET keeps the parser from fetching anything over the network.
    std::unique_ptr<xmlDoc, DocFree> doc(xmlReadMemory(xml.constData(), xml.size(), nullptr, nullptr, XML_PARSE_NONET));
    EvpPkeyPtr key = load_private_key_pem(id.private_key_pem);
    // The signature is added to the tree itself, so the document has to be written out after this
    // call.
    sign_xades_bes(xmlDocGetRootElement(doc.get()), key.get(), id.certificate_pem);
    xmlChar *buf = nullptr;
    int len = 0;
    // Written without reformatting: added whitespace would change the signed content and break the
    // signature.
    xmlDocDumpMemoryEnc(doc.get(), &buf, &len, "UTF-8");
    // The bytes are copied, so the buffer can be released with xmlFree straight after.
    QByteArray out(reinterpret_cast<char *>(buf), len);
    xmlFree(buf);
    return out;
}

TEST_F(KsefSim, SignedLoginIsVerified) {
    start();
    // The first two identities carry the NIP used for the login, one with an RSA key and one with
    // an elliptic curve key. The third belongs to another NIP.
    const SelfSignedIdentity rsa = generate_self_signed(KeyKind::Rsa2048, "Firma", kNip);
    const SelfSignedIdentity ec = generate_self_signed(KeyKind::EcP256, "Pieczęć", kNip);
    const SelfSignedIdentity stranger = generate_self_signed(KeyKind::EcP256, "Obcy", "7352765225");
    // A new challenge for each login, since a challenge can be used only once.
    auto challenge = [&] { return obj(api_.call("POST", "/auth/challenge"))["challenge"].toString(); };
    // The chain check is off by default because the certificates are self-signed and have no
    // issuer to verify.
    auto post = [&](const QByteArray &doc, const QString &query = "?verifyCertificateChain=false") {
        return api_.call("POST", "/auth/xades-signature" + query, doc, "application/xml");
    };

    // Both kinds of key must pass, as they lead to different signature algorithms.
    for (const SelfSignedIdentity *id : {&rsa, &ec}) {
        const net::HttpResponse r = post(signed_login(challenge(), *id));
        ASSERT_EQ(r.status, 202) << r.body.toStdString();
        EXPECT_EQ(final_auth_code(api_, obj(r)), 200);
    }
    // The certificate's subject must be the context's; a chain check fails a self-signed one.
    EXPECT_EQ(final_auth_code(api_, obj(post(signed_login(challenge(), stranger)))), 415);
    // The request itself is taken, as with the stranger's certificate above, and the refusal
    // appears in the login status.
    EXPECT_EQ(final_auth_code(api_, obj(post(signed_login(challenge(), ec), "?verifyCertificateChain=true"))), 460);

    QByteArray tampered = signed_login(challenge(), rsa);
    // Changes signed content after signing. The document stays well formed, so the refusal comes
    // from the signature and not from the parser.
    tampered.replace("certificateSubject", "certificateFingerprint");
    EXPECT_EQ(exception_code(post(tampered)), 9105);
    QByteArray retimed = signed_login(challenge(), ec);
    // Turns a year such as 2026 into 1926. The signing time sits inside the signature's own
    // properties, so this checks that they are covered as well as the request.
    retimed.replace("<xades:SigningTime>20", "<xades:SigningTime>19");
    EXPECT_EQ(exception_code(post(retimed)), 9105);
    const QString c = challenge();
    QByteArray unsigned_doc = signed_login(c, rsa);
    // Cuts the document where the signature begins and closes the root element by hand, leaving a
    // well-formed request with no signature.
    unsigned_doc = unsigned_doc.left(unsigned_doc.indexOf("<ds:Signature")) + "</AuthTokenRequest>";
    EXPECT_EQ(exception_code(post(unsigned_doc)), 9102);
    // The signature is correct here, but this challenge was not issued by the running sim.
    EXPECT_EQ(exception_code(post(signed_login("20250514-CR-226FB7B000-3ACF9BE4C0-10", rsa))), 21111);
    // A correct login still passes after the refusals. The next line sends the same kind of
    // document with the wrong content type, and its 415 is an HTTP status, unlike the login status
    // 415 above.
    EXPECT_EQ(post(signed_login(challenge(), rsa)).status, 202);
    EXPECT_EQ(api_.call("POST", "/auth/xades-signature", signed_login(challenge(), rsa), "application/json").status, 415);
}

TEST_F(KsefSim, InvoiceIsCheckedNumberedAndServedWithItsUpo) {
    // A delay of 2 makes the invoice status answer "processing" twice before the result, which the
    // count below checks.
    start({"--environment", "prod", "--status-delay", "2"});
    const Api api = api_.with(token_login(api_, "t"));
    ASSERT_FALSE(api.bearer.isEmpty());
    const QByteArray doc = read_data("fa3-example.xml");
    // Makes sure the sample is valid before it is sent, so a later refusal cannot be blamed on the
    // data.
    ASSERT_TRUE(validate_fa3(doc).valid);

    // The session opening takes only the members the API defines.
    EXPECT_EQ(exception_code(api.post(
                  "/sessions/online",
                  QJsonObject{{"contextIdentifier", nip_context()},
                              {"formCode", QJsonObject{{"systemCode", "FA (3)"}, {"schemaVersion", "1-0E"}, {"value", "FA"}}},
                              {"encryption", QJsonObject{{"encryptedSymmetricKey", "AA=="}, {"initializationVector", "AA=="}}}})),
              21405);
    const Session s = open_session(api);
    ASSERT_FALSE(s.reference.isEmpty());

    int processing = 0;
    const QJsonObject done = send_and_wait(api, s, doc, &processing);
    // An exact count is possible because send_and_wait does not pause: the delay is measured in
    // answers, not in time.
    EXPECT_EQ(processing, 2);  // "processing" first, the number later
    ASSERT_EQ(done["status"].toObject()["code"].toInt(), 200) << QJsonDocument(done).toJson().toStdString();
    const QString number = done["ksefNumber"].toString();
    EXPECT_TRUE(is_valid_ksef_number(number)) << number.toStdString();
    // The number starts with the seller's NIP and the day of acceptance, for example
    // 5265877635-20260310-.
    EXPECT_TRUE(number.startsWith(kNip + "-" + tarvalo::clock::today().toString("yyyyMMdd") + "-"));
    EXPECT_EQ(done["invoiceHash"].toString().toLatin1(), sha256(doc).toBase64());

    // The UPO link is pre-signed: fetched without a token, refused with one.
    net::HttpRequest upo_req;
    // A bare request without Api, because Api::call would add its own headers and the token.
    upo_req.url = QUrl(done["upoDownloadUrl"].toString());
    const net::HttpResponse upo = net::send(upo_req);
    ASSERT_EQ(upo.status, 200);
    const XmlValidationResult upo_valid = validate_xml_against(upo.body, kUpoV43Schema);
    EXPECT_TRUE(upo_valid.valid) << upo_valid.message().toStdString();
    EXPECT_TRUE(upo.body.contains("<NumerKSeFDokumentu>" + number.toLatin1() + "</NumerKSeFDokumentu>"));
    // The UPO confirms the hash of the plain document, not of the encrypted one that was sent.
    EXPECT_TRUE(upo.body.contains("<SkrotDokumentu>" + sha256(doc).toBase64() + "</SkrotDokumentu>"));
    upo_req.headers.append(qMakePair(QByteArray("Authorization"), "Bearer " + api.bearer.toLatin1()));
    EXPECT_EQ(net::send(upo_req).status, 403);
    // The same UPO is also served through the API with a token, and must be identical byte for
    // byte.
    EXPECT_EQ(api.call("GET", "/sessions/" + s.reference + "/invoices/ksef/" + number + "/upo").body, upo.body);

    // The document comes back byte for byte.
    const net::HttpResponse back = api.call("GET", "/invoices/ksef/" + number);
    EXPECT_EQ(back.status, 200);
    EXPECT_EQ(back.body, doc);

    // A second copy is a duplicate naming the original.
    const QJsonObject dup = send_and_wait(api, s, doc);
    EXPECT_EQ(dup["status"].toObject()["code"].toInt(), 440);
    EXPECT_EQ(dup["status"].toObject()["extensions"].toObject()["originalKsefNumber"].toString(), number);
    EXPECT_EQ(dup["status"].toObject()["extensions"].toObject()["originalSessionReferenceNumber"].toString(), s.reference);
    // A duplicate gets no number of its own; the member may be null or absent.
    EXPECT_TRUE(dup["ksefNumber"].isNull() || !dup.contains("ksefNumber"));

    // The session's invoice list shows both, each as its status does; paging is
    // checked as strictly as KSeF does.
    const QString list = "/sessions/" + s.reference + "/invoices";
    const net::HttpResponse listed = api.call("GET", list + "?pageSize=10");
    ASSERT_EQ(listed.status, 200) << listed.body.toStdString();
    const QJsonArray entries = obj(listed)["invoices"].toArray();
    // The entries are expected in the order of sending: the accepted invoice first, the duplicate
    // second.
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0].toObject()["ksefNumber"].toString(), number);
    EXPECT_EQ(entries[0].toObject()["upoDownloadUrl"].toString().isEmpty(), false);
    EXPECT_EQ(entries[1].toObject()["status"].toObject()["code"].toInt(), 440);
    // Two entries fit in a page of ten, so there is nothing to continue with.
    EXPECT_TRUE(obj(listed)["continuationToken"].isNull());
    EXPECT_EQ(api_.call("GET", list).status, 401);
    // Nine is just below the smallest page allowed, while ten was accepted above. This list
    // continues by a token in a header, so a page offset is refused as well.
    EXPECT_EQ(exception_code(api.call("GET", list + "?pageSize=9")), 21405);
    EXPECT_EQ(exception_code(api.call("GET", list + "?pageSize=10&pageOffset=1")), 21405);
    net::HttpRequest forged;
    forged.url = QUrl(api.base + list);
    // The headers are set by hand because Api::call cannot add extra ones. The login is valid, so
    // the refusal concerns the continuation token, which the sim did not issue.
    forged.headers = {qMakePair(QByteArray("Authorization"), "Bearer " + api.bearer.toLatin1()),
                      qMakePair(QByteArray("x-continuation-token"), QByteArray("bm90LWEtdG9rZW4="))};
    EXPECT_EQ(exception_code(net::send(forged)), 21418);

    // Closing starts the session UPO: "closed" first, then processed with its page.
    EXPECT_EQ(api.call("POST", "/sessions/online/" + s.reference + "/close").status, 204);
    // A closed session takes no more invoices, even well-formed ones.
    EXPECT_EQ(api.post("/sessions/online/" + s.reference + "/invoices", send_body(s, doc)).status, 400);
    // The first status request after closing shows 170 and the next one 200. The order of these
    // two reads matters, and an extra request between them would change the result.
    EXPECT_EQ(obj(api.call("GET", "/sessions/" + s.reference))["status"].toObject()["code"].toInt(), 170);
    const QJsonObject processed = obj(api.call("GET", "/sessions/" + s.reference));
    EXPECT_EQ(processed["status"].toObject()["code"].toInt(), 200);
    // The session received two documents. The duplicate counts as failed, which gives one and one.
    EXPECT_EQ(processed["successfulInvoiceCount"].toInt(), 1);
    EXPECT_EQ(processed["failedInvoiceCount"].toInt(), 1);
    const QJsonObject page = processed["upo"].toObject()["pages"].toArray().at(0).toObject();
    const net::HttpResponse session_upo =
        api.call("GET", "/sessions/" + s.reference + "/upo/" + page["referenceNumber"].toString());
    ASSERT_EQ(session_upo.status, 200);
    EXPECT_TRUE(validate_xml_against(session_upo.body, kUpoV43Schema).valid);
    // The session's UPO lists only the accepted invoice, so the duplicate must not appear.
    EXPECT_EQ(session_upo.body.count("<Dokument>"), 1);
}

TEST_F(KsefSim, BrokenInvoicesAreRefused) {
    // Without a delay the first status answer already carries the verdict.
    start({"--status-delay", "0"});
    const Api api = api_.with(token_login(api_, "t"));
    const Session s = open_session(api);
    const QByteArray doc = read_data("fa3-example.xml");
    const QString send_path = "/sessions/online/" + s.reference + "/invoices";

    QJsonObject wrong_hash = send_body(s, doc);
    // The hash of other bytes, while the content and sizes stay true. A mismatch of this kind is
    // found at once and refused by the request itself.
    wrong_hash["encryptedInvoiceHash"] = QString::fromLatin1(sha256("x").toBase64());
    EXPECT_EQ(exception_code(api.post(send_path, wrong_hash)), 21403);
    QJsonObject wrong_size = send_body(s, doc);
    // Here the hash is right and just the stated size is wrong, so a different code is expected.
    wrong_size["encryptedInvoiceSize"] = wrong_size["encryptedInvoiceSize"].toInt() + 16;
    EXPECT_EQ(exception_code(api.post(send_path, wrong_size)), 21402);

    struct Case { const char *what; QByteArray doc; int code; };
    QByteArray invalid = doc;
    // Both tags are renamed, so the document stays well-formed XML and breaks only the schema.
    invalid.replace("<P_2>", "<P_2X>").replace("</P_2>", "</P_2X>");
    QByteArray future = doc;
    // Two days ahead rather than one, so the date is still in the future if midnight passes during
    // the test.
    future.replace("<P_1>2025-10-31</P_1>", "<P_1>" + tarvalo::clock::today().addDays(2).toString(Qt::ISODate).toLatin1() + "</P_1>");
    QByteArray other_seller = doc;
    // The document stays valid, but its seller is no longer the company that logged in.
    other_seller.replace("<NIP>5265877635</NIP>", "<NIP>7352765225</NIP>");
    // send_body computes hashes and sizes from the altered bytes, so these refusals concern the
    // document and not its description.
    const Case cases[] = {{"not FA(3)", invalid, 450},
                          {"with a BOM", "\xEF\xBB\xBF" + doc, 430},
                          {"issued in the future", future, 450},
                          {"of another seller", other_seller, 410}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QJsonObject answer = send_and_wait(api, s, c.doc);
        EXPECT_EQ(answer["status"].toObject()["code"].toInt(), c.code);
        EXPECT_FALSE(answer["status"].toObject()["details"].toArray().isEmpty());
    }
    // Plain hash that does not match the decrypted document.
    QJsonObject lying = send_body(s, doc);
    // The encrypted part is described correctly, so the request is accepted with 202. The false
    // hash can be noticed only after decryption and therefore appears in the invoice status.
    lying["invoiceHash"] = QString::fromLatin1(sha256("other").toBase64());
    const net::HttpResponse sent = api.post(send_path, lying);
    ASSERT_EQ(sent.status, 202);
    EXPECT_EQ(obj(api.call("GET", "/sessions/" + s.reference + "/invoices/" + obj(sent)["referenceNumber"].toString()))
                  ["status"].toObject()["code"].toInt(),
              430);
}

TEST_F(KsefSim, MetadataQueryPagesAndLimitsTheRange) {
    // Seeds 25 invoices sold by the logged-in company and 3 received by it. The two counts differ,
    // so mixing up the roles would show.
    start({"--seed", "25,seller=5265877635,buyer=7352765225,from=2026-03-10", "--seed",
           "3,seller=7352765225,buyer=5265877635,from=2026-03-11"});
    const Api api = api_.with(token_login(api_, "t"));
    // The page size is fixed at 10, and offset counts pages, not invoices.
    auto query = [&](int offset, const QString &subject, const QString &from, const QString &to) {
        return api.post(QStringLiteral("/invoices/query/metadata?pageOffset=%1&pageSize=10").arg(offset),
                        QJsonObject{{"subjectType", subject},
                                    {"dateRange", QJsonObject{{"dateType", "Invoicing"}, {"from", from}, {"to", to}}}});
    };
    QStringList seen;
    for (int page = 0; page < 3; ++page) {
        const QJsonObject answer = obj(query(page, "Subject1", "2026-03-01T00:00:00", "2026-03-31T23:59:59"));
        // With 25 invoices the pages hold 10, 10 and 5, so more is announced on pages 0 and 1 and
        // not on page 2.
        EXPECT_EQ(answer["hasMore"].toBool(), page < 2) << page;
        EXPECT_EQ(answer["invoices"].toArray().size(), page < 2 ? 10 : 5);
        for (const QJsonValue &v : answer["invoices"].toArray())
            seen << v["ksefNumber"].toString();
    }
    // Pages that overlap would repeat numbers. Removing the repeats turns an overlap into a total
    // below 25.
    seen.removeDuplicates();
    EXPECT_EQ(seen.size(), 25);
    // Subject2 asks as the buyer, so the other company is the seller of what comes back.
    const QJsonObject received = obj(query(0, "Subject2", "2026-03-01T00:00:00", "2026-03-31T23:59:59"));
    EXPECT_EQ(received["invoices"].toArray().size(), 3);
    EXPECT_FALSE(received["hasMore"].toBool());
    EXPECT_EQ(received["invoices"].toArray().at(0)["seller"]["nip"].toString(), "7352765225");
    // Received invoices can be downloaded by the buyer.
    const QString number = received["invoices"].toArray().at(0)["ksefNumber"].toString();
    const net::HttpResponse xml = api.call("GET", "/invoices/ksef/" + number);
    EXPECT_EQ(xml.status, 200);
    EXPECT_TRUE(validate_fa3(xml.body).valid);

    // From 1 January to 2 April is one day more than three months, which is too long a range.
    EXPECT_EQ(exception_code(query(0, "Subject1", "2026-01-01T00:00:00", "2026-04-02T00:00:00")), 21405);
    // A page of 5 is below the minimum of 10.
    EXPECT_EQ(exception_code(api.post("/invoices/query/metadata?pageSize=5",
                                      QJsonObject{{"subjectType", "Subject1"},
                                                  {"dateRange", QJsonObject{{"dateType", "Invoicing"}, {"from", "2026-03-01T00:00:00"}}}})),
              21405);
    // The date type is written in lower case here; the values are case-sensitive.
    EXPECT_EQ(exception_code(api.post("/invoices/query/metadata",
                                      QJsonObject{{"subjectType", "Subject1"},
                                                  {"dateRange", QJsonObject{{"dateType", "invoicing"}, {"from", "2026-03-01T00:00:00"}}}})),
              21405);
}

TEST_F(KsefSim, FaultsArePlayedAsAsked) {
    // On one path the faults follow each other: a 502, a dropped request, a stall.
    start({"--fault", "429,path=/security/,retry-after=7", "--fault", "5xx,path=/auth/challenge,status=502",
           "--fault", "drop,path=/auth/challenge", "--fault", "stall,path=/auth/challenge", "--fault",
           "stall-status"});
    // The first request under this path meets the fault, and its wait of 7 seconds is passed on in
    // the header.
    const net::HttpResponse limited = api_.call("GET", "/security/public-key-certificates");
    EXPECT_EQ(limited.status, 429);
    EXPECT_EQ(limited.header("Retry-After"), "7");
    EXPECT_EQ(api_.call("GET", "/security/public-key-certificates").status, 200);  // once only

    // The three faults on this path are used up one per request, in the order given at the start.
    // The calls below must keep that order, and the fourth gets a normal answer.
    EXPECT_EQ(api_.call("POST", "/auth/challenge").status, 502);
    const net::HttpResponse dropped = api_.call("POST", "/auth/challenge");
    EXPECT_TRUE(dropped.transport_error);
    // A dropped connection and a timeout have to stay distinguishable, so both flags are checked.
    EXPECT_FALSE(dropped.timed_out);
    // The limit is cut to 1.5 seconds, or the stalled request would hold the test for the default
    // 20.
    const net::HttpResponse stalled = api_.call("POST", "/auth/challenge", {}, "application/json", 1500);
    EXPECT_TRUE(stalled.timed_out);
    EXPECT_EQ(api_.call("POST", "/auth/challenge").status, 200);

    // The invoice status never completes.
    const Api api = api_.with(token_login(api_, "t"));
    const Session s = open_session(api);
    const QJsonObject answer = send_and_wait(api, s, read_data("fa3-example.xml"));
    // send_and_wait gives up after ten answers and returns the last one, still in processing and
    // without a number.
    EXPECT_EQ(answer["status"].toObject()["code"].toInt(), 150);
    EXPECT_TRUE(answer["ksefNumber"].isNull());
}

TEST_F(KsefSim, SlowAnswersArriveLate) {
    // The answer is held back for 3 seconds, and only once.
    start({"--fault", "slow,path=/security/,ms=3000,count=1"});
    // A client that waits less gives up; the next answer is prompt again.
    EXPECT_TRUE(api_.call("GET", "/security/public-key-certificates", {}, "application/json", 500).timed_out);
    // The limit of 2.5 seconds is shorter than the delay, so a second slow answer would fail here.
    EXPECT_EQ(api_.call("GET", "/security/public-key-certificates", {}, "application/json", 2500).status, 200);
}

TEST_F(KsefSim, StateDirectoryKeepsKeysAndInvoices) {
    QTemporaryDir dir;
    QByteArray first_key;
    {
        start({"--state-dir", dir.path(), "--seed", "2,from=2026-02-02"});
        first_key = key_pem(api_, "KsefTokenEncryption");
        // Ends the first process before another one opens the same directory.
        sim_.reset();
    }
    // No --seed this time, so any invoices found below can come only from the directory.
    start({"--state-dir", dir.path(), "--token", "t"});
    EXPECT_EQ(key_pem(api_, "KsefTokenEncryption"), first_key);  // a cached key stays valid
    const Api api = api_.with(token_login(api_, "t"));
    const QJsonObject answer = obj(api.post(
        "/invoices/query/metadata?pageSize=10",
        QJsonObject{{"subjectType", "Subject1"},
                    {"dateRange", QJsonObject{{"dateType", "Issue"}, {"from", "2026-02-01T00:00:00"}, {"to", "2026-02-28T00:00:00"}}}}));
    // Both invoices seeded in the first run, dated from 2 February, fall within the queried month.
    EXPECT_EQ(answer["invoices"].toArray().size(), 2);
}

}  // namespace
