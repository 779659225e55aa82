// KsefClient: obtaining an access token with a KSeF token or with a
// certificate (an XAdES-signed AuthTokenRequest).
#include "ksef/client.h"

#include "ksef/iso_time.h"
#include "ksef/public_keys.h"
#include "ksef/xades.h"
#include "logic/text_utils.h"

#include <QFile>
#include <QJsonDocument>
#include <QUrlQuery>

#include <libxml/tree.h>

namespace tarvalo::ksef {

namespace {


// A body that is not a JSON object gives an empty object here, so a missing or unreadable field
// reaches the callers as an empty string or 0 instead of an exception.
QJsonObject json_object(const net::HttpResponse &r) { return QJsonDocument::fromJson(r.body).object(); }

QJsonObject context_identifier(const QString &nip) {
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("Nip")}, {QStringLiteral("value"), clean_nip(nip)}};
}

// Reads the 202 answer of both login routes. The token sits one level down, in
// authenticationToken.token; a field that is absent comes back as an empty string.
AuthInit read_auth_init(const net::HttpResponse &r) {
    const QJsonObject o = json_object(r);
    AuthInit init;
    init.reference_number = o.value(QStringLiteral("referenceNumber")).toString();
    init.authentication_token = o.value(QStringLiteral("authenticationToken")).toObject().value(QStringLiteral("token")).toString();
    return init;
}

// A token of 30 characters shows its first 10, one of 8 characters shows 4, and one of a single
// character shows none.
void log_session_active(const QString &token) {
    // Never more than half of a token reaches the log.
    const int shown = std::min<int>(10, static_cast<int>(token.size() / 2));
    log_info(QStringLiteral("Sesja aktywna! Token sesji: ") + token.left(shown) + QStringLiteral("..."));
}

// Lets unique_ptr release the document when signing throws halfway. xmlFreeDoc frees the nodes
// attached to the tree as well, so they need no owner of their own.
struct XmlDocFree {
    void operator()(xmlDocPtr d) const { xmlFreeDoc(d); }
};

// libxml2 takes unsigned characters; this casts the pointer and copies nothing, so the source
// bytes must outlive the call they are passed to.
const xmlChar *X(const char *s) { return reinterpret_cast<const xmlChar *>(s); }

}  // namespace

qint64 challenge_timestamp_ms(const AuthChallenge &c) {
    if (c.timestamp_ms) return *c.timestamp_ms;
    const auto ms = iso_to_epoch_ms(c.timestamp);
    if (!ms) throw KsefError(QStringLiteral("Nieprawidłowy znacznik czasu challenge: ") + c.timestamp);
    return *ms;
}

// Both routes leave the access token in session_token_ and return true; failure is reported by an
// exception, not by false.
bool KsefClient::authenticate(const QString &nip) {
    const QString mode = ksef_auth_mode_of(config_);
    log_info(QStringLiteral("Rozpoczynam autentykację metodą: %1").arg(mode));
    return mode == QLatin1String("CERT") ? authenticate_cert(nip) : authenticate_token(nip);
}

AuthChallenge KsefClient::get_challenge() {
    // The API defines no body for this call; the context is named later.
    const net::HttpResponse r = request("POST", url(QStringLiteral("/auth/challenge")), common_headers());
    if (r.status != 200)
        throw KsefHttpError(QStringLiteral("Błąd challenge: %1 %2").arg(r.status).arg(ksef_answer_text(r)), r.status, QString::fromUtf8(r.body));
    const QJsonObject o = json_object(r);
    AuthChallenge c;
    c.challenge = o.value(QStringLiteral("challenge")).toString();
    c.timestamp = o.value(QStringLiteral("timestamp")).toString();
    const QJsonValue ms = o.value(QStringLiteral("timestampMs"));
    // timestampMs is taken as a JSON number or as a string. A double holds whole numbers exactly
    // up to 2^53, far above a present-day time in milliseconds (about 1.7e12), so the cast loses
    // nothing.
    if (ms.isDouble()) c.timestamp_ms = static_cast<qint64>(ms.toDouble());
    else if (ms.isString() && !ms.toString().isEmpty()) c.timestamp_ms = ms.toString().toLongLong();
    return c;
}

// The timestamp must come from the same challenge that init_token_auth sends next; token_login
// takes both from one AuthChallenge.
QString KsefClient::encrypt_token(const QString &token, qint64 timestamp_ms) {
    ensure_public_key_file();
    if (public_key_.isEmpty()) {
        // Another client of the process may have written the file since.
        QFile f(public_key_path_);
        if (f.open(QIODevice::ReadOnly)) public_key_ = f.readAll();
    }
    // Built anew for each call from the current public_key_, so the second login of
    // authenticate_token encrypts with the key that fetch_public_key has just brought.
    EncryptionManager manager(public_key_path_, token_key_pem(public_key_));
    return manager.encrypt_ksef_token(token, timestamp_ms);
}

AuthInit KsefClient::init_token_auth(const QString &nip, const QString &challenge, const QString &encrypted_token) {
    const QJsonObject body{{QStringLiteral("challenge"), challenge},
                           {QStringLiteral("contextIdentifier"), context_identifier(nip)},
                           {QStringLiteral("encryptedToken"), encrypted_token}};
    const net::HttpResponse r = request("POST", url(QStringLiteral("/auth/ksef-token")), common_headers(), body);
    // 202 means that the login was accepted for processing, not that it succeeded; the outcome is
    // read by wait_for_session_active. The status travels in the exception because token_login
    // decides by it whether to start over.
    if (r.status != 202)
        throw KsefHttpError(QStringLiteral("Błąd init token: %1 %2").arg(r.status).arg(ksef_answer_text(r)), r.status, QString::fromUtf8(r.body));
    return read_auth_init(r);
}

// Returns the access token without storing it in session_token_; that is left to
// authenticate_token. The refresh token, however, is already stored by redeem_token on the way.
QString KsefClient::token_login(const QString &nip) {
    // The challenge and the status reads are repeated by request() itself. A
    // challenge serves one login and a redeem is done once, so a transient
    // failure (5xx, a dropped connection) of the token step or the redeem
    // starts the login again with a new challenge, after the same back-off.
    for (int attempt = 0;; ++attempt) {
        // The challenge, its time and the encryption stand outside the try, so a failure in them
        // ends the login without another round of this loop.
        const AuthChallenge c = get_challenge();
        const qint64 ts = challenge_timestamp_ms(c);
        const QString encrypted = encrypt_token(token_, ts);
        QString why;
        try {
            const AuthInit init = init_token_auth(nip, c.challenge, encrypted);
            return wait_for_session_active(init.reference_number, init.authentication_token);
        } catch (const KsefTransportError &e) {
            // With transient_retries at 3, attempts 0 to 2 may be followed by a wait and attempt 3
            // passes its error on: four logins at most.
            if (e.too_large() || attempt >= options_.transient_retries) throw;
            why = e.detail();
        } catch (const KsefHttpError &e) {
            // Answers outside 500 to 504, such as a 400 or 401, leave the loop at once and reach
            // authenticate_token, which then looks for a changed key.
            if (e.status() < 500 || e.status() > 504 || attempt >= options_.transient_retries) throw;
            why = QStringLiteral("HTTP %1").arg(e.status());
        }
        // Doubles with each attempt: with the base of 1000 ms the waits are 1000, 2000 and 4000
        // ms.
        const int wait = options_.transient_retry_base_ms * (1 << attempt);
        log_warning(QStringLiteral("KSeF: chwilowy błąd logowania (%1). Ponowne logowanie za %2 ms (próba %3 z %4).")
                        .arg(why)
                        .arg(wait)
                        .arg(attempt + 1)
                        .arg(options_.transient_retries));
        wait_ms(wait);
    }
}

// Runs token_login once, and a second time only if the first was refused and the key has changed
// meanwhile. Whatever error remains is logged once by the outer handler and passed on.
bool KsefClient::authenticate_token(const QString &nip) {
    try {
        if (token_.isEmpty()) throw KsefError(QStringLiteral("Brak tokenu KSeF w konfiguracji."));
        try {
            session_token_ = token_login(nip);
        } catch (const KsefTransportError &) {
            // A lost connection or a time-out says nothing about the key, so no new keys are
            // fetched for it.
            throw;
        } catch (const KsefError &first) {
            // A refusal may come from a key KSeF has since rotated out: take its
            // keys once more and, when they changed, log in again with them.
            const QByteArray before = token_key_pem(public_key_);
            try {
                fetch_public_key();
            } catch (const std::exception &) {
                // A bare throw would pass on the failure of the key fetch here; naming the first
                // error lets the caller see why the login was refused.
                throw first;
            }
            // Compares just the part that encrypt_token uses. With the same key a further login
            // would only repeat the refusal, so the bare throw passes on the first error, which is
            // again the one being handled.
            if (token_key_pem(public_key_) == before) throw;
            log_warning(QStringLiteral("Klucz publiczny KSeF (%1) zmienił się - ponowne logowanie z nowym kluczem.").arg(env_));
            // An error of this second login goes to the outer handler, so there is no third try
            // with yet another key.
            session_token_ = token_login(nip);
        }
    } catch (const std::exception &e) {
        log_error(QStringLiteral("Błąd autentykacji KSeF (Token): ") + QString::fromUtf8(e.what()));
        throw;
    }
    log_session_active(session_token_);
    return true;
}

// Builds the AuthTokenRequest with the challenge, the NIP and the way the subject is identified,
// signs it and returns the bytes to post. private_key_ and cert_data_ must be loaded;
// authenticate_cert checks has_certificate() first.
QByteArray KsefClient::prepare_signed_request(const QString &challenge, const QString &nip) {
    std::unique_ptr<xmlDoc, XmlDocFree> doc(xmlNewDoc(X("1.0")));
    xmlNodePtr root = xmlNewNode(nullptr, X("AuthTokenRequest"));
    xmlNsPtr ns = xmlNewNs(root, X(kAuthTokenRequestNs), nullptr);
    xmlSetNs(root, ns);
    // From here the document owns root and all that is added below it, and its deleter frees them.
    xmlDocSetRootElement(doc.get(), root);
    const QByteArray challenge_text = challenge.toUtf8();
    // xmlNewTextChild escapes characters such as & and < in the value, whereas xmlNewChild expects
    // content that is already escaped.
    xmlNewTextChild(root, ns, X("Challenge"), X(challenge_text.constData()));
    xmlNodePtr ctx = xmlNewChild(root, ns, X("ContextIdentifier"), nullptr);
    const QByteArray nip_text = clean_nip(nip).trimmed().toUtf8();
    xmlNewTextChild(ctx, ns, X("Nip"), X(nip_text.constData()));
    xmlNewTextChild(root, ns, X("SubjectIdentifierType"), X("certificateSubject"));

    // Signing comes after the last element is in place: a later change to the signed content would
    // make the signature invalid.
    sign_xades_bes(root, private_key_.get(), cert_data_);

    xmlChar *mem = nullptr;
    int size = 0;
    // This call writes the tree without indentation. Whitespace added after signing would alter
    // the signed content.
    xmlDocDumpMemoryEnc(doc.get(), &mem, &size, "UTF-8");
    // The byte array takes its own copy, so the buffer that libxml2 allocated can be released
    // straight after.
    QByteArray out(reinterpret_cast<const char *>(mem), size);
    xmlFree(mem);
    return out;
}

AuthInit KsefClient::init_session_signed(const QByteArray &signed_xml) {
    // The body is XML while the answer is JSON, so the headers are set by hand instead of taken
    // from common_headers(), which names JSON for both.
    HeaderList headers{{"Content-Type", "application/xml"}, {"Accept", "application/json"}};
    if (!session_token_.isEmpty()) headers.append({"Authorization", "Bearer " + session_token_.toUtf8()});
    QUrl target = url(QStringLiteral("/auth/xades-signature"));
    // Outside production the request asks KSeF not to verify the certificate chain; in production
    // the address carries no such parameter.
    if (env_ != QLatin1String("prod")) {
        QUrlQuery q;
        q.addQueryItem(QStringLiteral("verifyCertificateChain"), QStringLiteral("false"));
        target.setQuery(q);
    }
    const net::HttpResponse r = request("POST", target, headers, std::nullopt, signed_xml);
    if (r.status != 202) {
        throw KsefError(QStringLiteral("Błąd AuthXadesSignature: %1 %2").arg(r.status).arg(ksef_answer_text(r)));
    }
    return read_auth_init(r);
}

// A single pass of challenge, signature, submission and wait. Unlike token_login it does not start
// again with a new challenge after a transient failure.
bool KsefClient::authenticate_cert(const QString &nip) {
    try {
        if (!has_certificate()) throw KsefError(QStringLiteral("Brak załadowanego certyfikatu/klucza."));
        const AuthChallenge c = get_challenge();
        const QByteArray signed_xml = prepare_signed_request(c.challenge, nip);
        const AuthInit init = init_session_signed(signed_xml);
        session_token_ = wait_for_session_active(init.reference_number, init.authentication_token);
    } catch (const std::exception &e) {
        log_error(QStringLiteral("Błąd autentykacji KSeF (Cert): ") + QString::fromUtf8(e.what()));
        throw;
    }
    log_session_active(session_token_);
    return true;
}

QString KsefClient::wait_for_session_active(const QString &reference_number, const QString &authentication_token) {
    HeaderList headers = common_headers();
    // An access token of an earlier login may be among the common headers. It is removed first, so
    // that the request carries one Authorization header, with the authentication token of this
    // login.
    headers.removeIf([](const auto &h) { return h.first.compare("Authorization", Qt::CaseInsensitive) == 0; });
    headers.append({"Authorization", "Bearer " + authentication_token.toUtf8()});
    bool done = false;
    // With the defaults of 30 rounds and 2000 ms the waits add up to 60 seconds, besides the time
    // of the requests. A status read that fails uses up a round but does not end the login.
    for (int round = 0; round < options_.auth_poll_rounds && !done; ++round) {
        wait_ms(options_.auth_poll_interval_ms);
        const net::HttpResponse r = request("GET", url(QStringLiteral("/auth/") + reference_number), headers);
        if (r.status != 200) {
            log_warning(QStringLiteral("Błąd pobrania statusu: %1").arg(r.status));
            continue;
        }
        const QJsonObject status = json_object(r).value(QStringLiteral("status")).toObject();
        const int code = status.value(QStringLiteral("code")).toInt();
        const QString description = status.value(QStringLiteral("description")).toString();
        // This code comes from the body and is separate from the HTTP status checked above. 200
        // ends the wait, 400 or more is a refusal, and anything lower, including the 0 of a
        // missing field, leads to another round.
        if (code == 200) {
            done = true;
        } else if (code >= 400) {
            throw KsefError(QStringLiteral("Błąd przetwarzania sesji: ") + description);
        } else {
            log_info(QStringLiteral("Status przetwarzania: %1 - %2").arg(code).arg(description));
        }
    }
    if (!done) throw KsefError(QStringLiteral("Timeout oczekiwania na sesję KSeF."));
    return redeem_token(authentication_token);
}

QString KsefClient::redeem_token(const QString &authentication_token) {
    HeaderList headers = common_headers();
    headers.removeIf([](const auto &h) { return h.first.compare("Authorization", Qt::CaseInsensitive) == 0; });
    headers.append({"Authorization", "Bearer " + authentication_token.toUtf8()});
    // The API defines no body for the redeem call.
    const net::HttpResponse r = request("POST", url(QStringLiteral("/auth/token/redeem")), headers);
    if (r.status != 200)
        throw KsefHttpError(QStringLiteral("Błąd redeem token: %1 %2").arg(r.status).arg(ksef_answer_text(r)), r.status, QString::fromUtf8(r.body));
    const QString token =
        json_object(r).value(QStringLiteral("accessToken")).toObject().value(QStringLiteral("token")).toString();
    // Replaced at every successful redeem, even by an empty string when the answer has no refresh
    // token; refresh_access_token then returns false without a request.
    refresh_token_ =
        json_object(r).value(QStringLiteral("refreshToken")).toObject().value(QStringLiteral("token")).toString();
    if (token.isEmpty()) {
        // The error text reaches the log and the screen: the answer's other
        // tokens (refreshToken) are masked in it as in the transaction log.
        const QJsonDocument answer = QJsonDocument::fromJson(r.body);
        const QString shown = answer.isObject()
                                  ? QString::fromUtf8(QJsonDocument(mask_tokens(answer.object()).toObject())
                                                          .toJson(QJsonDocument::Compact))
                                  : ksef_answer_text(r);
        throw KsefError(QStringLiteral("Brak pola accessToken.token w odpowiedzi redeem: ") + shown);
    }
    return token;
}

bool KsefClient::refresh_access_token() {
    if (refresh_token_.isEmpty()) return false;
    try {
        // The API defines no body for the refresh call.
        const net::HttpResponse r = request("POST", url(QStringLiteral("/auth/token/refresh")),
                                            {{"Accept", "application/json"}, {"Authorization", "Bearer " + refresh_token_.toUtf8()}});
        const QString token =
            json_object(r).value(QStringLiteral("accessToken")).toObject().value(QStringLiteral("token")).toString();
        // session_token_ is overwritten only after both checks pass, so a refused refresh leaves
        // the former token in place.
        if (r.status != 200 || token.isEmpty()) {
            log_warning(QStringLiteral("Nie udało się odświeżyć tokenu dostępu: %1").arg(r.status));
            return false;
        }
        session_token_ = token;
        log_info(QStringLiteral("Odświeżono token dostępu KSeF."));
        return true;
    } catch (const std::exception &e) {
        // Errors become false here, so the caller can go on with the answer it already has.
        log_warning(QStringLiteral("Nie udało się odświeżyć tokenu dostępu: ") + QString::fromUtf8(e.what()));
        return false;
    }
}

}  // namespace tarvalo::ksef
