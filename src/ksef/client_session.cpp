// KsefClient: the online session, sending one invoice and waiting for its
// KSeF number, duplicate recovery, and the status and UPO link of a sent invoice.
#include "ksef/client.h"

#include "ksef/iso_time.h"
#include "ksef/public_keys.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QUrlQuery>

namespace tarvalo::ksef {

namespace {


// A body that is not a JSON object gives an empty object, not an error, so callers notice a bad
// answer by the fields missing from it.
QJsonObject json_object(const net::HttpResponse &r) { return QJsonDocument::fromJson(r.body).object(); }

// Base64 of the binary digest, not of its hex text. recover_duplicate compares this string
// directly with the invoiceHash KSeF reports, so both have to keep the same form.
QString sha256_base64(const QByteArray &data) {
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toBase64());
}

// A missing member and one that is not a string both read as empty, which is why the callers test
// for emptiness only.
QString text_of(const QJsonObject &o, const char *key) { return o.value(QLatin1String(key)).toString(); }

constexpr int kSessionInvoicePageSize = 100;
constexpr int kSessionInvoiceMaxPages = 100;  // a session holds at most 10 000 invoices

}  // namespace

// The outcome of waiting for one invoice. A filled ksef_number means success and a filled error
// means a refusal to show as it is. When both are empty, processing failed or timed out, the
// details are in the log, and send_invoice supplies a general message.
struct KsefClient::Processing {
    QString ksef_number;
    QString timestamp;
    QString upo_url;
    bool duplicate = false;
    // For a recovered duplicate this is the session of the earlier copy, not the one now open,
    // because the UPO is looked up in the session that holds the invoice.
    QString session_reference;
    QString invoice_reference;
    QString error;  // a refusal with its own text for the user
};

// Creates new session keys, registers them with KSeF and remembers the session's reference number.
// send_invoice calls it when no session is open; unlike send_invoice it lets its errors through to
// the caller.
QString KsefClient::open_session() {
    if (session_token_.isEmpty()) throw KsefError(QStringLiteral("Brak tokenu autoryzacyjnego (niezalogowany)."));
    try {
        // A failed refresh is only logged, since a key obtained earlier may still serve. If none
        // is usable, the steps below have to fail instead.
        fetch_public_key();
    } catch (const std::exception &e) {
        log_warning(QStringLiteral("Could not refresh public key: %1. Using cached if available.").arg(QString::fromUtf8(e.what())));
    }
    // The manager is kept as a member because send_invoice must encrypt with the very key and IV
    // announced in this request. Replacing it while a session stays open would leave KSeF unable
    // to decrypt the invoices that follow.
    encryption_ = std::make_unique<EncryptionManager>(public_key_path_, session_key_pem(public_key_));
    const SessionKeys keys = encryption_->initialize_session_keys();

    // Only the members the API defines: the context comes from the access token.
    const QJsonObject body{
        {QStringLiteral("formCode"),
         QJsonObject{{QStringLiteral("systemCode"), QStringLiteral("FA (3)")},
                     {QStringLiteral("schemaVersion"), QStringLiteral("1-0E")},
                     {QStringLiteral("value"), QStringLiteral("FA")}}},
        {QStringLiteral("encryption"),
         QJsonObject{{QStringLiteral("encryptedSymmetricKey"), keys.encrypted_key},
                     {QStringLiteral("initializationVector"), keys.iv_base64}}}};
    const net::HttpResponse r = request("POST", url(QStringLiteral("/sessions/online")), common_headers(), body);
    if (r.status != 201) {
        throw KsefError(QStringLiteral("Błąd otwarcia sesji: %1 %2").arg(r.status).arg(ksef_answer_text(r)));
    }
    session_reference_number_ = text_of(json_object(r), "referenceNumber");
    log_info(QStringLiteral("Sesja otwarta: %1").arg(session_reference_number_));
    return session_reference_number_;
}

// Does nothing without an open session or a token, so a second call is harmless. Failures are
// logged and not thrown, so closing cannot spoil the result of invoices already sent.
void KsefClient::close_session() {
    if (session_reference_number_.isEmpty() || session_token_.isEmpty()) return;
    const QString reference = session_reference_number_;
    // Cleared before the request, so that even after a failed close the next send_invoice opens a
    // new session instead of using one in an unknown state. The local copy still serves the
    // address and the log.
    session_reference_number_.clear();
    try {
        // No body: the API defines none for the close.
        const net::HttpResponse r =
            request("POST", url(QStringLiteral("/sessions/online/%1/close").arg(reference)), common_headers());
        if (r.status != 204 && r.status != 200)
            log_warning(QStringLiteral("KSeF: zamknięcie sesji %1: %2 %3").arg(reference).arg(r.status).arg(ksef_answer_text(r)));
    } catch (const std::exception &e) {
        // KSeF closes an idle session itself; the work is done either way.
        log_warning(QStringLiteral("KSeF: nie zamknięto sesji %1: %2").arg(reference, QString::fromUtf8(e.what())));
    }
}

// Sends one document and blocks until KSeF numbers it, refuses it or the time runs out. Standard
// exceptions become result.error, so callers check `success` rather than catch.
SendResult KsefClient::send_invoice(const QByteArray &document, bool offline) {
    SendResult result;
    try {
        // The first invoice opens the session and later ones reuse it. open_session also sets
        // encryption_, which is used below without a check.
        if (session_reference_number_.isEmpty()) open_session();
        log_info(QStringLiteral("--- WYGENEROWANY XML (Przed szyfrowaniem) ---"));
        log_info(QString::fromUtf8(document));
        log_info(QStringLiteral("---------------------------------------------"));

        const QByteArray encrypted = encryption_->encrypt_data(document);
        // Taken over the plain document, not the encrypted bytes: this is the value that later
        // tells whether a reported duplicate has the same content.
        const QString document_hash = sha256_base64(document);
        QJsonObject body{{QStringLiteral("invoiceHash"), document_hash},
                               {QStringLiteral("invoiceSize"), static_cast<qint64>(document.size())},
                               {QStringLiteral("encryptedInvoiceHash"), sha256_base64(encrypted)},
                               {QStringLiteral("encryptedInvoiceSize"), static_cast<qint64>(encrypted.size())},
                               {QStringLiteral("encryptedInvoiceContent"), QString::fromLatin1(encrypted.toBase64())}};
        if (offline) body.insert(QStringLiteral("offlineMode"), true);
        const net::HttpResponse r =
            request("POST", url(QStringLiteral("/sessions/online/%1/invoices").arg(session_reference_number_)),
                    common_headers(), body);
        // 202 says only that KSeF took the invoice in for processing. Its number, or a refusal,
        // comes later through wait_for_processing.
        if (r.status != 202) {
            log_error(QStringLiteral("KSeF Error: %1 %2").arg(r.status).arg(ksef_answer_text(r)));
            result.error = QStringLiteral("Błąd KSeF: %1 %2").arg(r.status).arg(ksef_answer_text(r));
            return result;
        }
        const QJsonObject answer = json_object(r);
        QString reference = text_of(answer, "referenceNumber");
        // The reference is accepted under either member name. The status polling below builds its
        // address from it.
        if (reference.isEmpty()) reference = text_of(answer, "elementReferenceNumber");
        const QString accepted_at = text_of(answer, "timestamp");
        log_info(QStringLiteral("Faktura przyjęta do przetwarzania (Ref: %1). Oczekiwanie na numer KSeF...").arg(reference));

        const Processing p = wait_for_processing(reference, document_hash);
        if (!p.error.isEmpty()) {
            result.error = p.error;
            return result;
        }
        // Neither a number nor a message of its own: processing was refused or timed out, and the
        // user is pointed to the log, where wait_for_processing wrote the cause.
        if (p.ksef_number.isEmpty()) {
            result.error = QStringLiteral("Błąd przetwarzania faktury (Sesja: %1). Sprawdź logi.").arg(session_reference_number_);
            return result;
        }
        result.success = true;
        result.ksef_number = p.ksef_number;
        // The date from the processing status comes first, then the time the invoice was taken in,
        // and the local clock only if KSeF gave neither.
        result.timestamp = !p.timestamp.isEmpty() ? p.timestamp : !accepted_at.isEmpty() ? accepted_at : now_local_iso();
        result.upo_url = p.upo_url;
        result.is_duplicate = p.duplicate;
        // Taken from the outcome and not from session_reference_number_, as the two differ for a
        // recovered duplicate.
        result.session_reference = p.session_reference;
        result.invoice_reference = p.invoice_reference;
        result.environment = env_;
        return result;
    } catch (const std::exception &e) {
        const QString text = QString::fromUtf8(e.what());
        log_error(QStringLiteral("Wyjątek podczas wysyłki: ") + text);
        // Starts from an empty result, so nothing filled in before the exception is returned next
        // to the error.
        result = SendResult{};
        result.error = text;
        return result;
    }
}

// Polls the invoice's status in the open session until it has a number or a final refusal.
// document_hash is needed only for the duplicate case. An empty result stands for a refusal or a
// timeout.
KsefClient::Processing KsefClient::wait_for_processing(const QString &invoice_reference, const QString &document_hash) {
    QElapsedTimer clock;
    clock.start();
    // The time spent inside requests counts as well as the pauses. The limit is tested before each
    // poll, so one that is already running may end past it.
    while (clock.elapsed() < options_.processing_timeout_ms) {
        const std::optional<QJsonObject> answer = get_session_invoice_status(session_reference_number_, invoice_reference);
        // No answer means that this one query failed. It is simply asked again after the pause, so
        // a short outage does not turn an accepted invoice into a failed one.
        if (answer) {
            const QString number = text_of(*answer, "ksefNumber");
            const QJsonObject status = answer->value(QStringLiteral("status")).toObject();
            const int code = status.value(QStringLiteral("code")).toInt();
            // A number settles the matter whatever the status code says, so it is tested first.
            if (!number.isEmpty()) {
                log_info(QStringLiteral("Faktura przetworzona. Numer KSeF: %1").arg(number));
                Processing p;
                p.ksef_number = number;
                p.timestamp = text_of(*answer, "invoicingDate");
                p.upo_url = text_of(*answer, "upoDownloadUrl");
                p.session_reference = session_reference_number_;
                p.invoice_reference = invoice_reference;
                return p;
            }
            // Codes from 300 up are final. A lower one without a number, for example 150, means
            // waiting on, and so does a missing status, which reads as 0.
            if (code >= 300) {
                // 440 marks a duplicate. That may be our own earlier send whose answer was lost,
                // so the original's number is sought before giving up.
                if (code == 440) {
                    Processing p;
                    p.timestamp = text_of(*answer, "invoicingDate");
                    recover_duplicate(status.value(QStringLiteral("extensions")).toObject(), document_hash, p);
                    // Recovery that yields neither a number nor an error, as when KSeF does not
                    // name the original, falls through and is treated like other refusals.
                    if (!p.ksef_number.isEmpty() || !p.error.isEmpty()) return p;
                }
                log_error(QStringLiteral("KSeF Processing Error: %1 %2").arg(code).arg(status.value(QStringLiteral("description")).toString()));
                return {};
            }
        }
        wait_ms(options_.processing_poll_interval_ms);
    }
    log_warning(QStringLiteral("Timeout oczekiwania na numer KSeF."));
    return {};
}

// Finds the earlier copy and compares its hash with the document just sent. On a match `out` gets
// the number and the duplicate flag, on a mismatch or an unknown hash an error. Lookup failures
// are logged, not thrown.
void KsefClient::recover_duplicate(const QJsonObject &extensions, const QString &document_hash, Processing &out) {
    log_warning(QStringLiteral("KSeF: Wykryto duplikat faktury. Próba odzyskania numeru KSeF."));
    const QString original_number = text_of(extensions, "originalKsefNumber");
    const QString original_session = text_of(extensions, "originalSessionReferenceNumber");
    QString original_hash;
    if (!original_session.isEmpty() && !original_number.isEmpty()) {
        // The earlier copy's status (with its UPO link) is an entry of its session's invoice list.
        out.session_reference = original_session;
        try {
            // This entry can supply the UPO link, the invoice reference and the hash at once. If
            // it cannot be read, the hash may still come from the metadata query below.
            const std::optional<QJsonObject> entry = find_session_invoice(original_session, original_number);
            if (entry) {
                out.upo_url = text_of(*entry, "upoDownloadUrl");
                out.invoice_reference = text_of(*entry, "referenceNumber");
                original_hash = text_of(*entry, "invoiceHash");
            }
        } catch (const std::exception &e) {
            log_warning(QStringLiteral("Nie udało się odzyskać UPO dla duplikatu: ") + QString::fromUtf8(e.what()));
        }
    }
    // Without the original's number there is nothing to look up or take over. `out` keeps neither
    // number nor error, and the caller reports an ordinary processing failure.
    if (original_number.isEmpty()) return;
    if (original_hash.isEmpty()) {
        try {
            // The second source gives the hash only. A duplicate confirmed this way can therefore
            // succeed with an empty upo_url, leaving the UPO to be fetched later.
            if (const auto meta = find_issued_invoice(original_number)) original_hash = text_of(*meta, "invoiceHash");
        } catch (const std::exception &e) {
            log_warning(QStringLiteral("Nie udało się odczytać skrótu oryginału duplikatu: ") + QString::fromUtf8(e.what()));
        }
    }
    // KSeF judges a duplicate by seller, kind and number, not by content: an
    // invoice edited after an unfinished send is another document. Only the
    // very same bytes may take over the earlier copy's number.
    if (original_hash.isEmpty()) {
        // An unknown hash is refused just like a different one. Taking the number over unchecked
        // could mark an edited invoice as sent while KSeF holds the older content.
        out.error = QStringLiteral("Faktura o tym numerze jest już w KSeF (Nr KSeF: %1), ale nie udało się sprawdzić, "
                                   "czy ma tę samą treść. Faktury nie oznaczono jako wysłanej.")
                        .arg(original_number);
    } else if (original_hash != document_hash) {
        out.error = QStringLiteral("Faktura o tym numerze jest już w KSeF z inną treścią (Nr KSeF: %1). "
                                   "Zmiany wprowadź fakturą korygującą.")
                        .arg(original_number);
    }
    // The references gathered above belong to the other document, so they are removed before the
    // refusal is returned.
    if (!out.error.isEmpty()) {
        log_error(out.error);
        out.upo_url.clear();
        out.session_reference.clear();
        out.invoice_reference.clear();
        return;
    }
    log_info(QStringLiteral("Odzyskano numer KSeF z duplikatu: %1").arg(original_number));
    // Set only after the hashes matched, because wait_for_processing and send_invoice take a
    // filled number as success.
    out.ksef_number = original_number;
    out.duplicate = true;
}

// A failed request, a status other than 200 and an exception all give nullopt after a log line.
// The polling loop relies on this to carry on; get_upo makes the same request itself because it
// has to report the status.
std::optional<QJsonObject> KsefClient::get_session_invoice_status(const QString &session_reference,
                                                                 const QString &invoice_reference) {
    try {
        const net::HttpResponse r = request(
            "GET", url(QStringLiteral("/sessions/%1/invoices/%2").arg(session_reference, invoice_reference)), common_headers());
        if (r.status != 200) {
            log_warning(QStringLiteral("Failed to get invoice status: %1 %2").arg(r.status).arg(ksef_answer_text(r)));
            return std::nullopt;
        }
        return json_object(r);
    } catch (const std::exception &e) {
        log_error(QStringLiteral("Exc getting invoice status: ") + QString::fromUtf8(e.what()));
        return std::nullopt;
    }
}

// Reads the session's invoice list page by page until the number turns up. nullopt means it was
// not found in the pages read, while a failed request throws, so callers can tell the two apart.
std::optional<QJsonObject> KsefClient::find_session_invoice(const QString &session_reference, const QString &ksef_number) {
    QString continuation;
    for (int page = 0; page < kSessionInvoiceMaxPages; ++page) {
        QUrl target = url(QStringLiteral("/sessions/%1/invoices").arg(session_reference));
        QUrlQuery q;
        q.addQueryItem(QStringLiteral("pageSize"), QString::number(kSessionInvoicePageSize));
        target.setQuery(q);
        HeaderList headers = common_headers();
        // The first request goes without the token. Each later one returns the token from the
        // previous answer as a header, and an empty token marks the last page.
        if (!continuation.isEmpty()) headers.append({"x-continuation-token", continuation.toUtf8()});
        const net::HttpResponse r = request("GET", target, headers);
        if (r.status != 200) {
            // This type carries the HTTP status and the answer text separately, which get_upo
            // needs to fill its record.
            throw KsefHttpError(QStringLiteral("Błąd Status (%1): %2").arg(r.status).arg(ksef_answer_text(r)), r.status,
                                ksef_answer_text(r));
        }
        const QJsonObject answer = json_object(r);
        for (const QJsonValue &v : answer.value(QStringLiteral("invoices")).toArray()) {
            if (text_of(v.toObject(), "ksefNumber") == ksef_number) return v.toObject();
        }
        continuation = text_of(answer, "continuationToken");
        if (continuation.isEmpty()) break;
    }
    return std::nullopt;
}

QByteArray KsefClient::get_upo_xml(const QString &session_reference, const QString &invoice_reference,
                                   const QString &ksef_number) {
    // The invoice reference is preferred; an invoice stored without one is addressed by its KSeF
    // number instead. Both forms need the session reference.
    const QString path = invoice_reference.isEmpty()
                             ? QStringLiteral("/sessions/%1/invoices/ksef/%2/upo").arg(session_reference, ksef_number)
                             : QStringLiteral("/sessions/%1/invoices/%2/upo").arg(session_reference, invoice_reference);
    HeaderList headers = common_headers();
    for (auto &h : headers) {
        // Only this request's copy of the headers is changed, as the UPO comes as XML.
        if (h.first == "Accept") h.second = "application/xml";
    }
    const net::HttpResponse r = request("GET", url(path), headers);
    if (r.status != 200) throw KsefError(QStringLiteral("Błąd pobierania UPO: %1 %2").arg(r.status).arg(ksef_answer_text(r)));
    return r.body;
}

QJsonObject KsefClient::get_upo(const Invoice &invoice) {
    return get_upo(invoice.ksef_number, invoice.upo_url, invoice.ksef_session_reference, invoice.ksef_invoice_reference);
}

// Tries the cheapest source first: a stored link, then the status by invoice reference, then a
// search of the session's list. Expected failures come back as a record, not an exception, so
// callers have to read processingCode.
QJsonObject KsefClient::get_upo(const QString &ksef_number, const QString &upo_url, const QString &session_reference,
                                const QString &invoice_reference) {
    // The record used when no status from KSeF is at hand. Its timestamp is the moment of this
    // call, not a date of the invoice.
    auto record = [&](int code, const QString &description) {
        return QJsonObject{{QStringLiteral("processingCode"), code},
                           {QStringLiteral("processingDescription"), description},
                           {QStringLiteral("referenceNumber"), ksef_number},
                           {QStringLiteral("timestamp"), now_local_iso()}};
    };
    // A stored link is returned without any request, so code 200 here does not confirm that the
    // link still works.
    if (!upo_url.isEmpty()) {
        QJsonObject r = record(200, QStringLiteral("Sukces (URL cached)"));
        r.insert(QStringLiteral("upoUrl"), upo_url);
        return r;
    }
    if (session_token_.isEmpty()) {
        log_warning(QStringLiteral("Brak sesji przy pobieraniu UPO - Próba wykonania zapytania mimo braku tokenu "
                                   "sesyjnego (może wymagać autoryzacji)."));
    }
    // Code 0 is used when no HTTP status exists: here because nothing can be asked, below when the
    // connection fails.
    if (session_reference.isEmpty()) {
        // API v2 answers the status of an invoice only within its session.
        return record(0, QStringLiteral("Brak numeru referencyjnego sesji KSeF dla tej faktury - nie można sprawdzić statusu UPO."));
    }
    try {
        QJsonObject answer;
        // With the reference one request is enough. Without it the session's list is searched,
        // which can take up to 100 requests for a large session.
        if (!invoice_reference.isEmpty()) {
            const net::HttpResponse r = request(
                "GET", url(QStringLiteral("/sessions/%1/invoices/%2").arg(session_reference, invoice_reference)),
                common_headers());
            if (r.status != 200) {
                log_error(QStringLiteral("Błąd pobierania statusu UPO: ") + ksef_answer_text(r));
                return record(r.status, QStringLiteral("Błąd serwera: ") + ksef_answer_text(r));
            }
            answer = json_object(r);
        } else {
            const std::optional<QJsonObject> entry = find_session_invoice(session_reference, ksef_number);
            if (!entry) {
                const QString text = QStringLiteral("Nie znaleziono faktury %1 w sesji %2.").arg(ksef_number, session_reference);
                log_error(QStringLiteral("Błąd pobierania statusu UPO: ") + text);
                // No server answered 404 here: the code is set locally so that an invoice absent
                // from the list looks like one KSeF does not know.
                return record(404, QStringLiteral("Błąd serwera: ") + text);
            }
            answer = *entry;
        }
        // The session-invoice status, with the members the UPO request reads.
        QJsonObject out = answer;
        const QJsonObject status = answer.value(QStringLiteral("status")).toObject();
        // KSeF's referenceNumber identifies the invoice within its session. It moves to this name
        // because referenceNumber in the returned record holds the KSeF number, as it does in the
        // records built above.
        out.insert(QStringLiteral("invoiceReferenceNumber"), answer.value(QStringLiteral("referenceNumber")));
        out.insert(QStringLiteral("processingCode"), status.value(QStringLiteral("code")).toInt());
        out.insert(QStringLiteral("processingDescription"), status.value(QStringLiteral("description")).toString());
        out.insert(QStringLiteral("referenceNumber"), ksef_number);
        const QString link = text_of(answer, "upoDownloadUrl");
        // The member is left out when there is no link yet, so callers test for its presence to
        // know whether the UPO can be fetched.
        if (!link.isEmpty()) out.insert(QStringLiteral("upoUrl"), link);
        // The acquisition date is preferred, then the invoicing date; the current time fills in
        // only when both are missing.
        QString when = text_of(answer, "acquisitionDate");
        if (when.isEmpty()) when = text_of(answer, "invoicingDate");
        out.insert(QStringLiteral("timestamp"), when.isEmpty() ? now_local_iso() : when);
        return out;
    } catch (const KsefTransportError &e) {
        // The specific handlers stand before the general one, so that a lost connection gives code
        // 0 while an HTTP refusal from find_session_invoice keeps its real status.
        return record(0, QStringLiteral("Błąd połączenia: ") + e.detail());
    } catch (const KsefHttpError &e) {
        log_error(QStringLiteral("Błąd pobierania statusu UPO: ") + e.response_text());
        return record(e.status(), QStringLiteral("Błąd serwera: ") + e.response_text());
    } catch (const std::exception &e) {
        return record(0, QStringLiteral("Błąd połączenia: ") + QString::fromUtf8(e.what()));
    }
}

}  // namespace tarvalo::ksef
