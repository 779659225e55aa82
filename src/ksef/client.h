#pragma once
// KsefClient: the program's only link to the KSeF REST API version 2. It is
// built from the company configuration for one operation (a send, a
// synchronisation, a UPO request, a connection test, a key refresh), used by
// one thread and discarded. Every call goes through one request path that
// writes the transaction log and honours HTTP 429 (Retry-After).
#include "database/models.h"
#include "ksef/crypto_util.h"
#include "ksef/encryption.h"
#include "ksef/ksef_error.h"
#include "ksef/transaction_log.h"
#include "net/http_client.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QUrl>
#include <memory>
#include <optional>

namespace tarvalo::ksef {

inline constexpr const char *kProductionBaseUrl = "https://api.ksef.mf.gov.pl/v2";
inline constexpr const char *kTestBaseUrl = "https://api-test.ksef.mf.gov.pl/v2";
inline constexpr const char *kAuthTokenRequestNs = "http://ksef.mf.gov.pl/auth/token/2.0";

// Waiting and time-out settings. The defaults are those of the real service;
// tests shorten them instead of sleeping.
struct KsefClientOptions {
    int read_timeout_ms = 30000;          // to connect, and between two pieces of an answer
    int total_timeout_ms = 180000;        // for the whole exchange
    int auth_poll_interval_ms = 2000;     // authentication status: wait before each round
    int auth_poll_rounds = 30;
    int processing_timeout_ms = 60000;    // how long send_invoice waits for the KSeF number
    int processing_poll_interval_ms = 2000;
    int rate_limit_retries = 5;           // HTTP 429 answers retried per request
    int max_retry_after_s = 300;          // a longer Retry-After is not waited for
    int default_retry_after_s = 10;       // when a 429 answer names no time
    // Transient failures (5xx, a dropped or refused connection, a time-out) of
    // calls that are safe to repeat: retried this often, waiting the base time,
    // then twice and four times as long.
    int transient_retries = 3;
    int transient_retry_base_ms = 1000;
    int export_timeout_ms = 600000;       // how long export_invoices waits for its package
};

// TARVALO_KSEF_WAIT_MS, when set to a positive number, replaces every polling
// interval and the base of the retry back-off (a local stand-in answers at once;
// its tests need not wait seconds between rounds).
void apply_wait_override(KsefClientOptions &options);

// Whether a call may be sent again after it failed without a usable answer:
// reads, the challenge, the invoice query, opening a session and sending an invoice (KSeF answers
// a repeated document as a duplicate with its original number).
bool ksef_call_is_repeatable(const QByteArray &method, const QUrl &url);

// "prod" or "test": any value other than "prod" selects the test environment.
QString ksef_environment_of(const std::optional<CompanyConfig> &config);
// The API base of an environment: TARVALO_KSEF_URL when set, else the default.
QString ksef_base_url(const QString &env);
// "CERT" only for exactly that text; everything else (also "cert") is "TOKEN".
QString ksef_auth_mode_of(const std::optional<CompanyConfig> &config);

struct AuthChallenge {
    QString challenge;
    QString timestamp;
    std::optional<qint64> timestamp_ms;
};
// The challenge time in milliseconds: "timestampMs" when present, else
// "timestamp" read as ISO 8601. Throws KsefError when neither can be read.
qint64 challenge_timestamp_ms(const AuthChallenge &challenge);

struct AuthInit {
    QString reference_number;
    QString authentication_token;
};

struct SendResult {
    bool success = false;
    QString ksef_number;
    QString timestamp;
    QString upo_url;
    bool is_duplicate = false;
    QString error;
    // Where KSeF keeps the invoice (for a duplicate: the earlier copy), so that
    // its status and UPO can be asked for later (Invoice.ksef_session_reference,
    // Invoice.ksef_invoice_reference).
    QString session_reference;
    QString invoice_reference;
    // "prod" or "test": where the number belongs.
    QString environment;

    // {"success", "ksef_number", "timestamp", "upo_url", "is_duplicate", "error"}
    QJsonObject to_json() const;
};

// KSeF's answer for an error text: its body as KSeF wrote it, but for a
// failure of the service itself (5xx) a Polish sentence with KSeF's own
// detail, if it gave one, instead of the JSON.
QString ksef_answer_text(const net::HttpResponse &r);

// One export package, unpacked: the metadata of every document in it (in
// KSeF's order) and the documents by KSeF number.
struct ExportPackage {
    QJsonArray invoices;
    QHash<QString, QByteArray> documents;
    bool is_truncated = false;
    QDateTime last_permanent_storage;  // when truncated: where the next export starts
    QDateTime storage_hwm;             // permanentStorageHwmDate
};

// The KsefRateLimitError (with the Retry-After of the answer) of a 429 answer
// the client stopped waiting out; `what` completes "Przekroczono limit pobierania ...".
KsefRateLimitError rate_limit_error(const net::HttpResponse &r, const QString &what);

class KsefClient {
public:
    // Both optional; an explicit token overrides the configured one. Throws
    // KsefError when the certificate of certificate mode cannot be loaded.
    explicit KsefClient(std::optional<CompanyConfig> config = std::nullopt, const QString &token = {},
                        KsefClientOptions options = {});
    ~KsefClient();
    KsefClient(const KsefClient &) = delete;
    KsefClient &operator=(const KsefClient &) = delete;

    // --- authentication -------------------------------------------------
    bool authenticate(const QString &nip);
    bool authenticate_token(const QString &nip);
    bool authenticate_cert(const QString &nip);

    AuthChallenge get_challenge();
    QString encrypt_token(const QString &token, qint64 timestamp_ms);
    AuthInit init_token_auth(const QString &nip, const QString &challenge, const QString &encrypted_token);
    QByteArray prepare_signed_request(const QString &challenge, const QString &nip);
    AuthInit init_session_signed(const QByteArray &signed_xml);
    // Polls the authentication until it completes; then redeems the access token.
    // One token login: challenge, encrypted token, wait, redeem; the access token.
    QString token_login(const QString &nip);
    QString wait_for_session_active(const QString &reference_number, const QString &authentication_token);
    QString redeem_token(const QString &authentication_token);
    // A new access token from the refresh token of the login; false (logged)
    // when there is none or KSeF refuses it.
    bool refresh_access_token();

    QByteArray fetch_public_key();
    void load_certificates();

    // --- online session and invoices ------------------------------------
    QString open_session();
    // `offline`: the invoice was handed out before it reached KSeF (offlineMode).
    SendResult send_invoice(const QByteArray &document, bool offline = false);
    std::optional<QJsonObject> get_session_invoice_status(const QString &session_reference,
                                                         const QString &invoice_reference);
    // The entry of a session's invoice list with this KSeF number, or nullopt;
    // throws "Błąd Status ({status}): {text}" when the list cannot be read.
    std::optional<QJsonObject> find_session_invoice(const QString &session_reference, const QString &ksef_number);
    // Status and UPO link of a sent invoice: processingCode, processingDescription,
    // referenceNumber (the KSeF number), upoUrl (when known), timestamp. Never throws.
    QJsonObject get_upo(const QString &ksef_number, const QString &upo_url = {},
                        const QString &session_reference = {}, const QString &invoice_reference = {});
    QJsonObject get_upo(const Invoice &invoice);
    // The metadata entry of an invoice issued by the company, found by its KSeF
    // number (the day in the number bounds the search); nullopt when KSeF has none.
    std::optional<QJsonObject> find_issued_invoice(const QString &ksef_number);
    // The UPO document itself from the API (with the access token): by the
    // invoice reference when known, else by the KSeF number within the session.
    QByteArray get_upo_xml(const QString &session_reference, const QString &invoice_reference,
                           const QString &ksef_number = {});
    // Every metadata entry of the range, {"invoices": [...]}; subject "subject1"
    // (issued by the company) or "subject2" (received).
    // `date_type` as the API names it: "Invoicing" (accepted by KSeF), "Issue",
    // or "PermanentStorage" (stored for good; only up to KSeF's mark of
    // completeness), the one to fetch new documents by.
    QJsonObject get_invoice_list(const QDateTime &date_from, const QDateTime &date_to,
                                 const QString &subject_type = QStringLiteral("subject1"),
                                 const QString &date_type = QStringLiteral("Invoicing"));
    // permanentStorageHwmDate of the last list page read (invalid when none came).
    const QDateTime &last_storage_hwm() const { return last_storage_hwm_; }
    // Throws KsefRateLimitError when KSeF keeps refusing for its rate limit;
    // with `wait_rate_limit` false at once (a synchronisation reports the wait
    // and stores what it has first).
    QByteArray get_invoice_xml(const QString &ksef_number, bool wait_rate_limit = true);

    // --- export packages --------------------------------------------------
    // One export of the documents of `filters` (subjectType, dateRange): asks
    // for the package, waits until KSeF has made it, downloads, checks,
    // decrypts and unpacks its parts.
    ExportPackage export_invoices(const QJsonObject &filters);
    // Closes the online session opened by open_session, if any (never throws).
    void close_session();

    // --- state ------------------------------------------------------------
    const QString &env() const { return env_; }
    const QString &api_url() const { return api_url_; }
    const QString &public_key_path() const { return public_key_path_; }
    const QByteArray &public_key() const { return public_key_; }
    const QString &session_token() const { return session_token_; }
    const QString &session_reference_number() const { return session_reference_number_; }
    bool has_certificate() const { return cert_ != nullptr && private_key_ != nullptr; }
    const std::optional<CompanyConfig> &config() const { return config_; }
    const KsefClientOptions &options() const { return options_; }

    // The common headers: JSON content type and accept, and the access token.
    HeaderList common_headers() const;
    // The one request path: logs the exchange, waits out HTTP 429, refreshes
    // an expired access token once (401), and throws KsefTransportError when no
    // answer arrives.
    net::HttpResponse request(const QByteArray &method, const QUrl &url, HeaderList headers,
                              const std::optional<QJsonValue> &json = std::nullopt, const QByteArray &raw = {});
    QUrl url(const QString &path) const;

private:
    struct Processing;
    Processing wait_for_processing(const QString &invoice_reference, const QString &document_hash);
    void recover_duplicate(const QJsonObject &extensions, const QString &document_hash, Processing &out);
    QJsonArray query_metadata_window(const QJsonObject &filters_base, const QDateTime &from, const QDateTime &to,
                                     const QString &date_type);
    void ensure_public_key_file();
    void store_public_key(const QByteArray &pem);
    void wait_ms(int ms) const;

    std::optional<CompanyConfig> config_;
    KsefClientOptions options_;
    QString env_;
    QString token_;
    QString api_url_;
    QString public_key_path_;
    QByteArray public_key_;
    std::unique_ptr<EncryptionManager> encryption_;
    X509Ptr cert_;
    QByteArray cert_data_;
    EvpPkeyPtr private_key_;
    QString session_token_;
    QString refresh_token_;
    QString session_reference_number_;
    QDateTime last_storage_hwm_;
    bool wait_rate_limits_ = true;
};

}  // namespace tarvalo::ksef
