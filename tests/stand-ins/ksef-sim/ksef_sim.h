#pragma once
// The KSeF API stand-in: its state and the handlers of every path it serves.
#include "sim_http.h"
#include "sim_invoice_doc.h"
#include "sim_keys.h"
#include "sim_options.h"

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace ksef_sim {

struct Challenge {
    qint64 timestamp_ms = 0;
    QDateTime created;
    bool used = false;
};

struct AsyncStatus {
    int polls_left = 0;  // answers "in progress" before the result
    int code = 200;
    QString description;
    QStringList details;
    QJsonObject extensions;
};

struct AuthOperation {
    QString reference;
    QString authentication_token;
    QString nip;
    bool by_token = true;  // else XAdES
    QString token_reference;
    QString document_hash;
    QDateTime start;
    AsyncStatus status;
    bool redeemed = false;
};

struct Grant {  // what an access or refresh token stands for
    QString auth_reference;
    bool refresh = false;
    QDateTime valid_until;  // an access token refused (401) afterwards
};

struct StoredInvoice {
    QString ksef_number;
    QByteArray xml;
    QString hash_b64;
    InvoiceFacts facts;
    QDateTime invoicing, acquisition, storage;
    QString session_reference;
    bool offline = false;  // issued offline: its metadata says invoicingMode Offline
};

struct SessionInvoice {
    int ordinal = 0;
    QString reference;
    QString invoice_hash;
    QDateTime invoicing;
    AsyncStatus status;
    QString ksef_number;  // on success
    QString upo_signature;  // the secret of the pre-signed UPO link
    bool offline = false;   // sent with offlineMode
};

struct OnlineSession {
    QString reference;
    QString auth_reference;
    QString nip;
    QByteArray key, iv;
    int code = 100;  // 100 open, 170 closed, 200 UPO ready, 415 key not decrypted
    QDateTime created, updated;
    QList<SessionInvoice> invoices;
};

struct ExportJob {
    QString reference;
    QString nip;
    int polls_left = 0;  // answers "in progress" before the package
    int code = 100;      // 200 ready, 415 key not decrypted
    QJsonObject package;
    QHash<QString, QByteArray> parts;  // encrypted, by part name
    QString signature;                 // of the pre-signed part links
    QDateTime created;
};

// The members of InvoiceQueryFilters, and one document's InvoiceMetadata.
extern const QStringList kFilterMembers;
QJsonObject metadata(const StoredInvoice &s);

class KsefSim {
public:
    explicit KsefSim(Options options);
    SimResponse handle(const SimRequest &request);

private:
    // Common answers and checks.
    SimResponse bad_request(int code, const QString &description, const QStringList &details = {}) const;
    SimResponse unauthorized(const SimRequest &r) const;
    SimResponse not_found(const SimRequest &r) const;
    std::optional<QString> bearer(const SimRequest &r) const;
    const AuthOperation *access(const SimRequest &r) const;  // the login behind a valid access token
    // Parses a JSON object body and refuses members the API does not define.
    std::optional<QJsonObject> json_body(const SimRequest &r, const QStringList &allowed, const QStringList &required,
                                         SimResponse *error) const;
    static bool check_members(const QJsonObject &o, const QStringList &allowed, const QStringList &required,
                              const QString &where, QStringList *problems);
    QString new_reference(const char *kind) const;
    QString new_secret(const char *prefix) const;

    // Authentication.
    SimResponse public_keys(const SimRequest &r);
    SimResponse challenge(const SimRequest &r);
    SimResponse init_token(const SimRequest &r);
    SimResponse init_xades(const SimRequest &r);
    SimResponse auth_status(const SimRequest &r, const QString &reference);
    SimResponse redeem(const SimRequest &r);
    SimResponse refresh(const SimRequest &r);
    std::optional<SimResponse> take_challenge(const QString &value);
    SimResponse start_auth(AuthOperation op);

    // Online sessions.
    SimResponse open_session(const SimRequest &r);
    SimResponse send_invoice(const SimRequest &r, const QString &session);
    SimResponse close_session(const SimRequest &r, const QString &session);
    SimResponse session_status(const SimRequest &r, const QString &session);
    SimResponse invoice_status(const SimRequest &r, const QString &session, const QString &invoice);
    SimResponse session_invoices(const SimRequest &r, const QString &session);
    // One invoice of a session as its status and the session's list show it.
    QJsonObject invoice_entry(const SimRequest &r, const SessionInvoice &invoice) const;
    SimResponse invoice_upo(const SimRequest &r, const QString &session, const QString &invoice, bool by_ksef_number);
    SimResponse session_upo(const SimRequest &r, const QString &session, const QString &upo_reference);
    SimResponse presigned_upo(const SimRequest &r, const QString &invoice);
    OnlineSession *own_session(const SimRequest &r, const QString &reference, SimResponse *error);
    void process_invoice(OnlineSession &session, SessionInvoice &invoice, const QByteArray &encrypted,
                         const QByteArray &plain_hash, qint64 plain_size);
    QByteArray upo_for(const OnlineSession &session, const QList<const StoredInvoice *> &docs, int page, int pages) const;

    // Stored invoices.
    SimResponse query_metadata(const SimRequest &r);
    SimResponse invoice_by_number(const SimRequest &r, const QString &number);
    // The stored documents of the login that `filters` select, by the date of
    // their dateType (ascending unless `descending`); problems of the filters are added.
    QList<const StoredInvoice *> select_invoices(const QJsonObject &filters, const AuthOperation &login, bool descending,
                                                 QStringList *problems, QString *date_type) const;
    // A 429 answer as KSeF gives it (TooManyRequestsResponse with Retry-After).
    static SimResponse too_many_requests(int retry_after_s);
    // Whether one more download fits the limit of --download-limit; else the wait in seconds.
    std::optional<int> download_refused();

    // Export packages.
    SimResponse start_export(const SimRequest &r);
    SimResponse export_status(const SimRequest &r, const QString &reference);
    SimResponse export_part(const SimRequest &r, const QString &reference, const QString &part);
    void store(const StoredInvoice &invoice);
    void load_state();
    void seed(const Seed &seed);
    void receive(const Received &received, int position, int total);
    QString upo_link(const SimRequest &r, const SessionInvoice &invoice) const;
    QString access_token_for(const QString &auth_reference);
    QString token_reference(const QString &token) const;

    Options options_;
    MfKeys keys_;
    QHash<QString, Challenge> challenges_;
    QHash<QString, AuthOperation> auth_;  // by reference
    QHash<QString, Grant> grants_;        // by access or refresh token
    QHash<QString, OnlineSession> sessions_;
    QList<StoredInvoice> invoices_;
    QHash<QString, int> by_number_;  // KSeF number -> index in invoices_
    QHash<QString, ExportJob> exports_;
    QList<qint64> downloads_;  // when the downloads inside the limit's window came (ms)
};

}  // namespace ksef_sim
