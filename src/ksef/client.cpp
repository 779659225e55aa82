// KsefClient: construction, the common request path, the public key and the
// authentication certificate.
#include "ksef/client.h"

#include "database/database.h"
#include "database/utils_paths.h"
#include "ksef/public_keys.h"
#include "logic/clock.h"
#include "logic/output_file.h"
#include "logic/security.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QRegularExpression>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTimer>

namespace tarvalo::ksef {

namespace {


// Names match in any letter case and all headers of that name go, so a header appended afterwards
// is the single one.
void remove_header(HeaderList &headers, const QByteArray &name) {
    headers.removeIf([&](const auto &h) { return h.first.compare(name, Qt::CaseInsensitive) == 0; });
}

// Retry-After is seconds or an HTTP date.
std::optional<int> retry_after_seconds(const QByteArray &value) {
    const QByteArray v = value.trimmed();
    if (v.isEmpty()) return std::nullopt;
    bool ok = false;
    const int secs = v.toInt(&ok);
    // A negative count becomes 0, which means no wait.
    if (ok) return std::max(0, secs);
    const QDateTime when = QDateTime::fromString(QString::fromLatin1(v), Qt::RFC2822Date);
    if (!when.isValid()) return std::nullopt;
    // A date already past also gives 0; text in neither form gives nullopt, and the callers put
    // their own default in its place.
    return static_cast<int>(std::max<qint64>(0, clock::now().secsTo(when)));
}

// No stored secret and one that cannot be decrypted both come out as empty text, so callers test
// for empty instead of handling an error.
QString decrypt_text(const QString &stored) {
    if (stored.isEmpty()) return {};
    return SecurityManager::decrypt(stored).value_or(QString());
}

}  // namespace

// Below 500 the body is passed on as received. From 500 up the user gets a general text, with
// KSeF's own detail added when the body holds one; a body that is not a JSON object parses to an
// empty object and leaves just the general text.
QString ksef_answer_text(const net::HttpResponse &r) {
    if (r.status < 500) return QString::fromUtf8(r.body);
    QString detail;
    const QJsonObject o = QJsonDocument::fromJson(r.body).object();
    // Problem details ("detail"), or the status of an exception answer.
    detail = o.value(QStringLiteral("detail")).toString();
    if (detail.isEmpty()) detail = o.value(QStringLiteral("status")).toObject().value(QStringLiteral("description")).toString();
    QString text = r.status == 503 ? QStringLiteral("(usługa KSeF jest chwilowo niedostępna; spróbuj ponownie za kilka minut)")
                                   : QStringLiteral("(błąd po stronie KSeF; spróbuj ponownie za kilka minut)");
    if (!detail.isEmpty()) text += QStringLiteral(" KSeF podaje: ") + detail;
    return text;
}

KsefRateLimitError rate_limit_error(const net::HttpResponse &r, const QString &what) {
    // Without a readable Retry-After the wait is taken as 60 seconds. It goes both into the text
    // and into the error itself, so a caller can use the number.
    const int wait = retry_after_seconds(r.header("Retry-After")).value_or(60);
    return KsefRateLimitError(QStringLiteral("Przekroczono limit pobierania %1 w KSeF; ponowienie możliwe za %2 s.").arg(what).arg(wait), wait);
}

// Anything but the exact text "prod", a missing company included, selects the test environment, so
// production needs an explicit setting.
QString ksef_environment_of(const std::optional<CompanyConfig> &config) {
    if (config && config->ksef_environment == QLatin1String("prod")) return QStringLiteral("prod");
    return QStringLiteral("test");
}

QString ksef_base_url(const QString &env) {
    // The override replaces the address for both environments, while the token, public key and
    // certificate still follow the configured one.
    const QString override_url = qEnvironmentVariable("TARVALO_KSEF_URL").trimmed();
    if (!override_url.isEmpty()) return override_url;
    return QString::fromLatin1(env == QLatin1String("prod") ? kProductionBaseUrl : kTestBaseUrl);
}

QString ksef_auth_mode_of(const std::optional<CompanyConfig> &config) {
    const QString mode = config ? config->ksef_auth_mode : QString();
    return mode == QLatin1String("CERT") ? QStringLiteral("CERT") : QStringLiteral("TOKEN");
}

// Every key is written on success and on failure, with null where a value does not apply: a failed
// send has a null ksef_number, a successful one a null error.
QJsonObject SendResult::to_json() const {
    QJsonObject o;
    o.insert(QStringLiteral("success"), success);
    o.insert(QStringLiteral("ksef_number"), success ? QJsonValue(ksef_number) : QJsonValue());
    o.insert(QStringLiteral("timestamp"), success ? QJsonValue(timestamp) : QJsonValue());
    o.insert(QStringLiteral("upo_url"), success && !upo_url.isEmpty() ? QJsonValue(upo_url) : QJsonValue());
    o.insert(QStringLiteral("is_duplicate"), is_duplicate);
    o.insert(QStringLiteral("error"), success ? QJsonValue() : QJsonValue(error));
    return o;
}

// One value replaces both polling intervals and the base of the transient back-off; waits after
// HTTP 429 keep their own options. An unset, unreadable or non-positive value changes nothing.
void apply_wait_override(KsefClientOptions &options) {
    bool ok = false;
    const int ms = qEnvironmentVariable("TARVALO_KSEF_WAIT_MS").toInt(&ok);
    if (!ok || ms <= 0) return;
    options.auth_poll_interval_ms = ms;
    options.processing_poll_interval_ms = ms;
    options.transient_retry_base_ms = ms;
}

// The order of steps matters: env_ must be settled before the token, address and key are picked,
// and the public key before encryption_ is built from it. A failed key download is only logged, so
// the client can still be constructed, but a certificate that is present and cannot be loaded
// makes the constructor throw.
KsefClient::KsefClient(std::optional<CompanyConfig> config, const QString &token, KsefClientOptions options)
    : config_(std::move(config)), options_(options) {
    apply_wait_override(options_);
    env_ = ksef_environment_of(config_);
    const bool prod = env_ == QLatin1String("prod");
    // A token passed in wins over the stored one and is used as given; only the stored one is
    // decrypted.
    if (!token.isEmpty()) token_ = token;
    else if (config_) token_ = decrypt_text(prod ? config_->ksef_token : config_->ksef_token_test);
    api_url_ = ksef_base_url(env_);
    public_key_path_ = get_file_path(prod ? QStringLiteral("public_key_prod.pem") : QStringLiteral("public_key_test.pem"));

    // Comes before the possible key download below, because that request already writes
    // transaction records.
    ensure_transaction_log();

    // The key kept with the company comes first, the file second, and a download follows when
    // neither gives a usable one.
    if (config_) public_key_ = prod ? config_->ksef_public_key_prod : config_->ksef_public_key_test;
    if (public_key_.isEmpty()) {
        QFile f(public_key_path_);
        if (f.open(QIODevice::ReadOnly)) public_key_ = f.readAll();
    }
    // A kept certificate past (or before) its validity is one KSeF no longer takes.
    const bool missing = public_key_.trimmed().isEmpty();
    // Only a blank key is cleared here; one outside its validity stays in public_key_ if the
    // download fails.
    if (missing || !bundle_usable_at(public_key_)) {
        if (missing) {
            public_key_.clear();
            log_info(QStringLiteral("Public Key (%1) not found in DB or File. Attempting download...").arg(env_));
        } else {
            log_info(QStringLiteral("Public Key (%1) is outside its validity. Attempting download...").arg(env_));
        }
        try {
            fetch_public_key();
        } catch (const std::exception &e) {
            log_warning(QStringLiteral("Could not auto-download public key: ") + QString::fromUtf8(e.what()));
        }
    }
    // A successful download has already built encryption_ in fetch_public_key; this covers a key
    // that needed no download and a download that failed.
    if (!encryption_) encryption_ = std::make_unique<EncryptionManager>(public_key_path_, session_key_pem(public_key_));

    if (ksef_auth_mode_of(config_) == QLatin1String("CERT")) load_certificates();
}

KsefClient::~KsefClient() = default;

QUrl KsefClient::url(const QString &path) const { return net::join_url(api_url_, path); }

// Before authentication there is no session token, and the Authorization header is left out rather
// than sent empty.
HeaderList KsefClient::common_headers() const {
    HeaderList h{{"Content-Type", "application/json"}, {"Accept", "application/json"}};
    if (!session_token_.isEmpty()) h.append({"Authorization", "Bearer " + session_token_.toUtf8()});
    return h;
}

void KsefClient::wait_ms(int ms) const {
    if (ms <= 0) return;
    // A local loop rather than a sleep: the GUI thread keeps painting while a
    // UPO request or a connection test waits.
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    // Clicks and key presses are held back until the wait ends, so they cannot start another
    // operation in the middle of this one. Timers and network events still run, so other code can
    // execute during the wait.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

// Decides which calls request() may send again when a failure leaves it unknown whether the server
// acted. GET passes in general, POST just for the listed paths: /sessions/online/X/invoices
// matches the pattern, /sessions/online/X/close does not.
bool ksef_call_is_repeatable(const QByteArray &method, const QUrl &url) {
    if (method.toUpper() == "GET") return true;
    if (method.toUpper() != "POST") return false;
    static const QRegularExpression send(QStringLiteral("/sessions/online/[^/]+/invoices$"));
    const QString path = url.path();
    // Opening a session twice leaves one unused, which KSeF closes itself.
    return path.endsWith(QLatin1String("/auth/challenge")) || path.endsWith(QLatin1String("/invoices/query/metadata")) ||
           path.endsWith(QLatin1String("/sessions/online")) || send.match(path).hasMatch();
}

namespace {
// Other 5xx answers, such as 501, are not repeated and go straight back to the caller.
bool is_transient_status(int status) { return status == 500 || status == 502 || status == 503 || status == 504; }
}  // namespace

// Sends one call and repeats it for three separate reasons, each with its own limit: transient
// failures, one token refresh after a 401, and rate-limit waits. An HTTP answer is returned
// whatever its status, so callers must check it; a transport failure with no try left is thrown as
// KsefTransportError.
net::HttpResponse KsefClient::request(const QByteArray &method, const QUrl &target, HeaderList headers,
                                      const std::optional<QJsonValue> &json, const QByteArray &raw) {
    net::HttpRequest req;
    req.method = method;
    req.url = target;
    req.idle_timeout_ms = options_.read_timeout_ms;
    req.total_timeout_ms = options_.total_timeout_ms;
    // When json is given, raw is ignored. A JSON value that is neither array nor object goes out
    // as an empty object.
    if (json) {
        req.body = json->isArray() ? QJsonDocument(json->toArray()).toJson(QJsonDocument::Compact)
                                   : QJsonDocument(json->toObject()).toJson(QJsonDocument::Compact);
    } else {
        req.body = raw;
    }
    // A call without a body (challenge, redeem) declares no content type.
    if (req.body.isEmpty()) remove_header(headers, "Content-Type");
    req.headers = headers;

    const QString url_text = target.toString();
    int rate_retries = 0;
    int transient_retries = 0;
    const bool repeatable = ksef_call_is_repeatable(method, target);
    // Waits before the next try of a transient failure; false when no try is left.
    auto retry_transient = [&](const QString &why) {
        if (!repeatable || transient_retries >= options_.transient_retries) return false;
        // The wait doubles with each try: a base of 1000 ms gives 1000, 2000, then 4000 ms.
        const int wait = options_.transient_retry_base_ms * (1 << transient_retries);
        ++transient_retries;
        log_warning(QStringLiteral("KSeF: chwilowy błąd (%1). Ponowienie za %2 ms (próba %3 z %4).")
                        .arg(why)
                        .arg(wait)
                        .arg(transient_retries)
                        .arg(options_.transient_retries));
        wait_ms(wait);
        return true;
    };
    bool refreshed = false;
    while (true) {
        const net::HttpResponse resp = net::send(req);
        // No answer, no record: the failure line below says what happened.
        if (resp.transport_error) {
            log_error(QStringLiteral("Request failed: %1 %2 - %3").arg(QString::fromLatin1(method), url_text, resp.error_text));
            // An answer over the size limit would be as large the next time.
            if (!resp.too_large && retry_transient(resp.error_text)) continue;
            throw KsefTransportError(resp.error_text, resp.too_large);
        }
        // Each answered try gets a record of its own, repeated ones too, filled before a token
        // refresh changes the request headers.
        TransactionRecord record;
        record.method = method;
        record.url = url_text;
        record.request_headers = req.headers;
        record.has_json_body = json.has_value();
        if (json) record.json_body = *json;
        record.status = resp.status;
        record.response_headers = resp.headers;
        record.response_body = resp.body;
        log_transaction(record);

        // An access token lives minutes; a long run (429 waits included)
        // outlives it. One refresh per request, then the answer stands.
        if (resp.status == 401 && !refreshed && !session_token_.isEmpty() &&
            req.headers.contains(qMakePair(QByteArray("Authorization"), "Bearer " + session_token_.toUtf8()))) {
            // Set before the refresh, so a second 401 is returned instead of looping. The
            // condition above also asks that this request carried the current session token, since
            // a refresh would not help a call that used another credential or none.
            refreshed = true;
            if (refresh_access_token()) {
                // The request still holds the old token, so its header has to be replaced before
                // the next try.
                remove_header(req.headers, "Authorization");
                req.headers.append({"Authorization", "Bearer " + session_token_.toUtf8()});
                continue;
            }
            return resp;
        }
        if (is_transient_status(resp.status) && retry_transient(QStringLiteral("HTTP %1").arg(resp.status))) continue;
        // A 429 goes back at once when waiting is switched off or its tries are used up; these
        // tries are counted apart from the transient ones.
        if (resp.status != 429 || !wait_rate_limits_ || rate_retries >= options_.rate_limit_retries) return resp;
        const int wait_s = retry_after_seconds(resp.header("Retry-After")).value_or(options_.default_retry_after_s);
        // A longer wait is not cut down to the limit, as a try before the time the server named
        // would likely be turned away again; the caller gets the 429.
        if (wait_s > options_.max_retry_after_s) {
            log_warning(QStringLiteral("KSeF: przekroczono limit zapytań (HTTP 429); serwer każe czekać %1 s, "
                                       "dłużej niż dopuszczalne %2 s - rezygnuję z ponowienia.")
                            .arg(wait_s)
                            .arg(options_.max_retry_after_s));
            return resp;
        }
        ++rate_retries;
        log_warning(QStringLiteral("KSeF: przekroczono limit zapytań (HTTP 429). Ponowienie za %1 s (próba %2 z %3).")
                        .arg(wait_s)
                        .arg(rate_retries)
                        .arg(options_.rate_limit_retries));
        wait_ms(wait_s * 1000);
    }
}

// --- public key ------------------------------------------------------------

QByteArray KsefClient::fetch_public_key() {
    try {
        // Carries no Authorization header, so it works before authentication and a 401 here
        // triggers no token refresh.
        const net::HttpResponse resp =
            request("GET", url(QStringLiteral("/security/public-key-certificates")), {{"Accept", "application/json"}});
        if (resp.status != 200) {
            throw KsefError(QStringLiteral("Błąd pobierania klucza publicznego: %1 %2").arg(resp.status).arg(ksef_answer_text(resp)));
        }
        const QByteArray pem = public_key_bundle_from_answer(resp.body);
        store_public_key(pem);
        public_key_ = pem;
        // Rebuilt along with public_key_, so that later encryption uses the key just fetched and
        // not the one encryption_ was made with.
        encryption_ = std::make_unique<EncryptionManager>(public_key_path_, session_key_pem(pem));
        return pem;
    } catch (const std::exception &e) {
        log_error(QStringLiteral("Failed to fetch public key: ") + QString::fromUtf8(e.what()));
        // The constructor catches this and goes on, while ensure_public_key_file lets it reach its
        // caller.
        throw;
    }
}

// Saves the key to the database and to the file, independently of each other. Failures are logged
// and not thrown, so a key just downloaded stays usable in memory. Without a company or its NIP
// only the file is written.
void KsefClient::store_public_key(const QByteArray &pem) {
    const bool prod = env_ == QLatin1String("prod");
    if (config_ && !config_->nip.isEmpty()) {
        try {
            Session s = get_db();
            auto row = s.first<CompanyConfig>(QStringLiteral("nip = ?"), {config_->nip});
            if (row) {
                // Only the cached key: a whole-row write could undo settings saved meanwhile.
                s.exec(QStringLiteral("UPDATE company_config SET %1 = ? WHERE id = ?")
                           .arg(prod ? QStringLiteral("ksef_public_key_prod") : QStringLiteral("ksef_public_key_test")),
                       {pem, row->id});
                // The copy in config_ is changed after the commit, so a failed write leaves it as
                // it was.
                s.commit();
                (prod ? config_->ksef_public_key_prod : config_->ksef_public_key_test) = pem;
                log_info(QStringLiteral("Public key updated in DB for NIP %1 (Env: %2)").arg(config_->nip, env_));
            } else {
                log_warning(QStringLiteral("Could not find CompanyConfig in DB to update public key."));
            }
        } catch (const DatabaseError &e) {
            log_error(QStringLiteral("Failed to update public key in DB: ") + e.message());
        } catch (const std::exception &e) {
            log_error(QStringLiteral("Failed to update public key in DB: ") + QString::fromUtf8(e.what()));
        }
    }
    QDir().mkpath(QFileInfo(public_key_path_).absolutePath());
    try {
        OutputFile f(public_key_path_, OutputFile::Kind::ProgramOwn);
        // A short write throws before commit() is reached, so a truncated key is not committed.
        if (f.device().write(pem) != pem.size()) throw OutputFileError(f.device().errorString());
        f.commit();
    } catch (const OutputFileError &e) {
        log_warning(QStringLiteral("Failed to save public key to file: ") + e.message());
    }
}

// Looks at the file's presence and size, not at its content or validity; a failed download throws
// to the caller.
void KsefClient::ensure_public_key_file() {
    const QFileInfo info(public_key_path_);
    if (!info.exists() || info.size() == 0) fetch_public_key();
}

// --- certificate -------------------------------------------------------------

void KsefClient::load_certificates() {
    const bool prod = env_ == QLatin1String("prod");
    const QByteArray cert = config_ ? (prod ? config_->ksef_cert_content : config_->ksef_cert_content_test) : QByteArray();
    const QByteArray stored_key =
        config_ ? (prod ? config_->ksef_private_key_content : config_->ksef_private_key_content_test) : QByteArray();
    const QString stored_pass =
        config_ ? (prod ? config_->ksef_private_key_pass : config_->ksef_private_key_pass_test) : QString();
    const QString password = decrypt_text(stored_pass);
    // A key kept unencrypted (PEM text) is used as it is, not passed to a decryption
    // that can only fail and report it.
    QByteArray key;
    if (stored_key.trimmed().startsWith("-----BEGIN")) key = stored_key;
    else if (!stored_key.isEmpty()) key = SecurityManager::decrypt_binary(stored_key).value_or(QByteArray());
    // When decryption gives nothing, the stored bytes go to the loader as they are, so the fault
    // shows up as a loading error and not as missing data.
    if (key.isEmpty()) key = stored_key;

    if (cert.isEmpty() || key.isEmpty()) {
        log_warning(QStringLiteral("Tryb CERT (%1), ale brak danych certyfikatu/klucza w bazie.").arg(env_));
        return;
    }
    try {
        // Both are parsed into locals before a member is set, so a bad key or password cannot
        // leave a new certificate without its private key.
        X509Ptr parsed = load_certificate_pem(cert);
        EvpPkeyPtr pkey = load_private_key_pem(key, password.toUtf8());
        cert_ = std::move(parsed);
        cert_data_ = cert;
        private_key_ = std::move(pkey);
        log_info(QStringLiteral("Załadowano certyfikat i klucz prywatny z bazy danych."));
    } catch (const std::exception &e) {
        const QString text = QStringLiteral("Błąd ładowania certyfikatów: ") + QString::fromUtf8(e.what());
        log_error(text);
        throw KsefError(text);
    }
}

}  // namespace tarvalo::ksef
