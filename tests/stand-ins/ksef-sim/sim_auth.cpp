// Authentication: challenge, KSeF token and XAdES logins, status, redeem, refresh.
#include "ksef_sim.h"
#include "sim_upo.h"
#include "sim_xades_verify.h"

#include "ksef/encryption.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <openssl/x509.h>
#include <openssl/x509v3.h>

using namespace tarvalo::ksef;

namespace ksef_sim {

namespace {
// These texts are the general description of a failed login; the particular cause goes into the
// status details. Token failures use code 450, certificate failures 460 and missing rights 415.
const QString kTokenFailed = QStringLiteral("Uwierzytelnianie zakończone niepowodzeniem z powodu błędnego tokenu");
const QString kCertFailed = QStringLiteral("Uwierzytelnianie zakończone niepowodzeniem z powodu błędu certyfikatu");
const QString kNoRights =
    QStringLiteral("Uwierzytelnianie zakończone niepowodzeniem z powodu braku przypisanych uprawnień");

// Checks the form only: ten digits, the first not zero and the second and third not both zero, so
// a number starting with 100 is refused. The check digit is not verified.
bool valid_nip(const QString &nip) {
    static const QRegularExpression re(QStringLiteral("^[1-9]((\\d[1-9])|([1-9]\\d))\\d{7}$"));
    return re.match(nip).hasMatch();
}

// Turns a login still being built into a failed one. It leaves polls_left alone, so a failure is
// also reported only after the configured number of "in progress" answers.
void fail_status(AsyncStatus &s, int code, const QString &description, const QString &detail) {
    s.code = code;
    s.description = description;
    s.details = QStringList{detail};
}

// The identifiers of a certificate subject: organizationIdentifier "VATPL-<nip>",
// serialNumber "TINPL-<nip>".
QStringList subject_nips(X509 *cert) {
    QStringList out;
    X509_NAME *name = X509_get_subject_name(cert);
    for (int i = 0; i < X509_NAME_entry_count(name); ++i) {
        X509_NAME_ENTRY *e = X509_NAME_get_entry(name, i);
        const int nid = OBJ_obj2nid(X509_NAME_ENTRY_get_object(e));
        unsigned char *utf8 = nullptr;
        const int len = ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(e));
        // A negative length means the conversion failed and there is no buffer to free. Otherwise
        // OpenSSL has allocated one, which is copied into the string and then released.
        if (len < 0)
            continue;
        const QString v = QString::fromUtf8(reinterpret_cast<char *>(utf8), len);
        OPENSSL_free(utf8);
        // Each prefix counts only in its own attribute, and both are six characters long, so
        // "VATPL-5265877635" yields "5265877635".
        if ((nid == NID_organizationIdentifier && v.startsWith("VATPL-")) ||
            (nid == NID_serialNumber && v.startsWith("TINPL-")))
            out << v.mid(6);
    }
    return out;
}
}  // namespace

SimResponse KsefSim::public_keys(const SimRequest &) {
    return SimResponse::json(200, QJsonDocument(keys_.public_key_list()));
}

SimResponse KsefSim::challenge(const SimRequest &r) {
    // The API defines no body for this call.
    if (!r.body.trimmed().isEmpty())
        return bad_request(21405, QStringLiteral("Błąd walidacji danych wejściowych."),
                           {QStringLiteral("Żądanie nie przyjmuje treści.")});
    // One clock reading serves both the stored challenge and the answer. init_token compares the
    // client's timestamp with the stored one to the millisecond, so a second reading could make
    // correct logins fail.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QString value = new_reference("CR");
    challenges_.insert(value, Challenge{now.toMSecsSinceEpoch(), now, false});
    return SimResponse::json(200, QJsonDocument(QJsonObject{{"challenge", value},
                                                            {"timestamp", iso_utc(now)},
                                                            {"timestampMs", now.toMSecsSinceEpoch()},
                                                            {"clientIp", r.remote_ip}}));
}

// Accepts a challenge once. An empty result means it was accepted; otherwise the result is the
// refusal to send.
std::optional<SimResponse> KsefSim::take_challenge(const QString &value) {
    auto it = challenges_.find(value);
    // Unknown, used and expired challenges get the same answer. An age of 600 whole seconds still
    // passes, 601 does not.
    if (it == challenges_.end() || it->used || it->created.secsTo(QDateTime::currentDateTimeUtc()) > 600)
        return bad_request(21111, QStringLiteral("Nieprawidłowe wyzwanie autoryzacyjne."));
    // Marked before the outcome of the login is known, so a login that later fails has used up its
    // challenge too.
    it->used = true;
    return std::nullopt;
}

// Registers a login whose result the caller has already decided and answers 202 even if that
// result is a failure. The client learns the outcome by polling auth_status with the
// authentication token returned here.
SimResponse KsefSim::start_auth(AuthOperation op) {
    op.reference = new_reference("AU");
    op.authentication_token = new_secret("sim-authentication");
    op.start = QDateTime::currentDateTimeUtc();
    op.status.polls_left = options_.auth_delay;
    // 200 is the default code, so it still stands only if no fail_status call replaced it; a
    // failure keeps its own description.
    if (op.status.code == 200)
        op.status.description = QStringLiteral("Uwierzytelnianie zakończone sukcesem");
    const QJsonObject answer{{"referenceNumber", op.reference},
                             {"authenticationToken", QJsonObject{{"token", op.authentication_token},
                                                                 {"validUntil", iso_utc(op.start.addSecs(3600))}}}};
    auth_.insert(op.reference, op);
    return SimResponse::json(202, QJsonDocument(answer));
}

// Errors fall into two groups. A malformed request, an unknown key or a bad challenge is answered
// with 400 at once, while a fault inside the encrypted token becomes the status of a login that is
// accepted with 202.
SimResponse KsefSim::init_token(const SimRequest &r) {
    SimResponse error;
    const auto body = json_body(r, {"challenge", "contextIdentifier", "encryptedToken", "publicKeyId",
                                    "authorizationPolicy"},
                                {"challenge", "contextIdentifier", "encryptedToken"}, &error);
    if (!body)
        return error;
    QStringList problems;
    // A contextIdentifier that is not an object turns into an empty one here, and check_members
    // then reports both of its members as missing.
    const QJsonObject ctx = body->value("contextIdentifier").toObject();
    check_members(ctx, {"type", "value"}, {"type", "value"}, "contextIdentifier.", &problems);
    // The value is judged only if both members are there, so one mistake does not produce two
    // messages.
    if (problems.isEmpty() && (ctx.value("type").toString() != "Nip" || !valid_nip(ctx.value("value").toString())))
        problems << QStringLiteral("Nieprawidłowy identyfikator kontekstu (obsługiwany jest Nip).");
    if (!problems.isEmpty())
        return bad_request(21405, QStringLiteral("Błąd walidacji danych wejściowych."), problems);
    // The key identifier is optional, but if it is sent it must be that of the token encryption
    // key.
    if (body->contains("publicKeyId") && body->value("publicKeyId").toString() != keys_.token.public_key_id)
        return bad_request(21470, QStringLiteral("Nieznany lub wycofany identyfikator klucza publicznego."));
    const QString challenge_value = body->value("challenge").toString();
    // For an unknown challenge this yields the default of 0, which is never compared, because
    // take_challenge refuses the request on the next line.
    const qint64 expected_ms = challenges_.value(challenge_value).timestamp_ms;
    if (auto refused = take_challenge(challenge_value))
        return *refused;

    AuthOperation op;
    op.nip = ctx.value("value").toString();
    op.by_token = true;
    // What KSeF finds on decrypting becomes the result of the operation.
    QByteArray plain;
    // Decoding does not report bad Base64 here; damaged input shows up as a failed decryption.
    const QByteArray cipher = QByteArray::fromBase64(body->value("encryptedToken").toString().toLatin1());
    if (!rsa_oaep_decrypt(keys_.token.private_key.get(), cipher, &plain)) {
        fail_status(op.status, 450, kTokenFailed, QStringLiteral("Nie można odszyfrować tokenu."));
    } else {
        const QString text = QString::fromUtf8(plain);
        // The plain text is the token, a bar and the challenge's timestamp in milliseconds. The
        // token may contain bars itself, so only the last one separates: "A|B|C|1750000000000"
        // gives the token "A|B|C".
        const int bar = text.lastIndexOf('|');
        const QString token = bar > 0 ? text.left(bar) : QString();
        // Covers a missing bar (-1) and an empty token (0) as well as a wrong time. The comparison
        // is between strings, so the timestamp must be written exactly as a plain decimal number.
        // The token list is consulted only after this, and an empty list accepts any token.
        if (bar <= 0 || text.mid(bar + 1) != QString::number(expected_ms))
            fail_status(op.status, 450, kTokenFailed, QStringLiteral("Nieprawidłowy czas tokena."));
        else if (!options_.tokens.isEmpty() && !options_.tokens.contains(token))
            fail_status(op.status, 450, kTokenFailed, QStringLiteral("Nieprawidłowy token."));
        else
            op.token_reference = token_reference(token);
    }
    return start_auth(op);
}

SimResponse KsefSim::init_xades(const SimRequest &r) {
    // Only the start is compared, so a parameter such as "; charset=utf-8" may follow the type.
    const QByteArray type = r.header("Content-Type").toLower();
    if (!type.startsWith("application/xml") && !type.startsWith("text/xml"))
        return SimResponse::problem(415, QStringLiteral("Unsupported Media Type"),
                                    QStringLiteral("Oczekiwano treści application/xml."), r.path);
    const QString verify_chain = r.query.queryItemValue(QStringLiteral("verifyCertificateChain"));
    // The parameter may be absent, which has the same effect as "false"; any other text is
    // refused.
    if (!verify_chain.isEmpty() && verify_chain != "true" && verify_chain != "false")
        return bad_request(21405, QStringLiteral("Błąd walidacji danych wejściowych."),
                           {QStringLiteral("verifyCertificateChain musi być wartością logiczną.")});

    // The signature and the context are checked before the challenge is taken, so a document
    // refused for either of them does not use it up.
    SignedLogin login = verify_signed_login(r.body);
    if (login.error_code)
        return bad_request(login.error_code, login.error);
    if (login.context_type != "Nip" || !valid_nip(login.context_value))
        return bad_request(21405, QStringLiteral("Błąd walidacji danych wejściowych."),
                           {QStringLiteral("Nieprawidłowy identyfikator kontekstu (obsługiwany jest Nip).")});
    if (auto refused = take_challenge(login.challenge))
        return *refused;

    AuthOperation op;
    op.nip = login.context_value;
    op.by_token = false;
    op.document_hash = QString::fromLatin1(sha256(r.body).toBase64());
    // A borrowed pointer: login owns the certificate and has to outlive the checks below.
    X509 *cert = login.certificate.get();
    // Asks whether the certificate counts as its own issuer. Such a certificate is accepted unless
    // the client requested chain verification.
    const bool self_signed = X509_check_issued(cert, cert) == X509_V_OK;
    // A positive result for notBefore means that the validity has not begun, a negative one for
    // notAfter that it has ended. The tests form one chain, so only the first failure is recorded:
    // dates, then the chain, then the NIP in the subject.
    if (X509_cmp_current_time(X509_get0_notBefore(cert)) > 0 || X509_cmp_current_time(X509_get0_notAfter(cert)) < 0)
        fail_status(op.status, 460, kCertFailed, QStringLiteral("Certyfikat nieważny."));
    else if (verify_chain == "true" && self_signed)
        fail_status(op.status, 460, kCertFailed, QStringLiteral("Niezaufany łańcuch certyfikatów."));
    else if (login.subject_identifier_type == "certificateSubject" && !subject_nips(cert).contains(op.nip))
        fail_status(op.status, 415, kNoRights,
                    QStringLiteral("Podmiot certyfikatu nie ma uprawnień w kontekście %1.").arg(op.nip));
    return start_auth(op);
}

SimResponse KsefSim::auth_status(const SimRequest &r, const QString &reference) {
    auto it = auth_.find(reference);
    const std::optional<QString> token = bearer(r);
    // This call takes the authentication token of the login, not an access token. An unknown
    // reference and a wrong token get the same 401.
    if (it == auth_.end() || !token || *token != it->authentication_token)
        return unauthorized(r);
    QJsonObject status;
    // Each poll uses up one "in progress" answer. With a delay of 2 the first two polls answer 100
    // and the third gives the result; with 0 the first one does.
    if (it->status.polls_left > 0) {
        --it->status.polls_left;
        status = {{"code", 100}, {"description", "Uwierzytelnianie w toku"}};
    } else {
        status = {{"code", it->status.code}, {"description", it->status.description}};
        if (!it->status.details.isEmpty())
            status.insert("details", QJsonArray::fromStringList(it->status.details));
    }
    const QJsonObject method =
        it->by_token ? QJsonObject{{"category", "Token"}, {"code", "token"}, {"displayName", "Token KSeF"}}
                     : QJsonObject{{"category", "XadesSignature"}, {"code", "xades"}, {"displayName", "Podpis XAdES"}};
    return SimResponse::json(200, QJsonDocument(QJsonObject{{"startDate", iso_utc(it->start)},
                                                            {"authenticationMethod", it->by_token ? "Token" : "QualifiedSeal"},
                                                            {"authenticationMethodInfo", method},
                                                            {"status", status},
                                                            {"isTokenRedeemed", it->redeemed}}));
}

// Exchanges a successful login for an access and a refresh token, once per login.
SimResponse KsefSim::redeem(const SimRequest &r) {
    if (!r.body.trimmed().isEmpty())
        return bad_request(21405, QStringLiteral("Błąd walidacji danych wejściowych."),
                           {QStringLiteral("Żądanie nie przyjmuje treści.")});
    const std::optional<QString> token = bearer(r);
    AuthOperation *op = nullptr;
    // The request carries only the authentication token, while auth_ is keyed by reference, hence
    // the search. Candidates are taken by reference so that the redeemed flag is set on the stored
    // login and not on a copy.
    for (AuthOperation &candidate : auth_)
        if (token && candidate.authentication_token == *token)
            op = &candidate;
    if (!op)
        return unauthorized(r);
    if (op->redeemed)
        return bad_request(21301, QStringLiteral("Brak autoryzacji."), {QStringLiteral("Tokeny zostały już pobrane.")});
    // Only auth_status lowers polls_left, so with a delay configured a client that redeems without
    // polling is refused even though its login will succeed.
    if (op->status.polls_left > 0 || op->status.code != 200)
        return bad_request(21301, QStringLiteral("Brak autoryzacji."),
                           {QStringLiteral("Uwierzytelnianie nie zakończyło się sukcesem.")});
    op->redeemed = true;
    const QString access_token = access_token_for(op->reference);
    const QString refresh_token = new_secret("sim-refresh");
    // The flag set to true lets refresh accept this token and makes access refuse it.
    grants_.insert(refresh_token, Grant{op->reference, true, {}});
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // The access token's end of validity is read back from its grant, so the client is told the
    // same moment that access enforces.
    return SimResponse::json(
        200, QJsonDocument(QJsonObject{
                 {"accessToken", QJsonObject{{"token", access_token}, {"validUntil", iso_utc(grants_[access_token].valid_until)}}},
                 {"refreshToken", QJsonObject{{"token", refresh_token}, {"validUntil", iso_utc(now.addDays(7))}}}}));
}

// Issues a further access token for the same login. The refresh token stays in the table and can
// be used again, and access tokens issued earlier run until their own time is up.
SimResponse KsefSim::refresh(const SimRequest &r) {
    if (!r.body.trimmed().isEmpty())
        return bad_request(21405, QStringLiteral("Błąd walidacji danych wejściowych."),
                           {QStringLiteral("Żądanie nie przyjmuje treści.")});
    const std::optional<QString> token = bearer(r);
    const auto grant = token ? grants_.constFind(*token) : grants_.constEnd();
    // An access token is found in the same table but refused here, so it cannot be used to extend
    // itself.
    if (grant == grants_.constEnd() || !grant->refresh)
        return unauthorized(r);
    // This inserts into grants_ and may move its entries, so the iterator grant must not be used
    // after the call.
    const QString access_token = access_token_for(grant->auth_reference);
    return SimResponse::json(
        200, QJsonDocument(QJsonObject{{"accessToken", QJsonObject{{"token", access_token},
                                                                   {"validUntil", iso_utc(grants_[access_token].valid_until)}}}}));
}

QString KsefSim::access_token_for(const QString &auth_reference) {
    const QString token = new_secret("sim-access");
    // The Grant copies the reference before the insertion starts. That matters when refresh calls,
    // because the argument then refers to an entry of this same table.
    grants_.insert(token, Grant{auth_reference, false, QDateTime::currentDateTimeUtc().addSecs(options_.access_ttl_s)});
    return token;
}

QString KsefSim::token_reference(const QString &token) const {
    // A stable reference number per KSeF token, in the format of KSeF references.
    const QByteArray h = sha256(token.toUtf8()).toHex().toUpper();
    const QString head = QStringLiteral("20250101-EC-") + QString::fromLatin1(h.left(10)) + '-' +
                         QString::fromLatin1(h.mid(10, 10));
    return head + '-' + QString::fromLatin1(h.mid(20, 2));
}

}  // namespace ksef_sim
