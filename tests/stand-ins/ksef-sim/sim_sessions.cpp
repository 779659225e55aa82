// Online sessions: opening, sending, invoice and session status, UPO.
#include "ksef_sim.h"
#include "logic/clock.h"
#include "sim_upo.h"

#include "ksef/encryption.h"
#include "ksef/ksef_number.h"

#include <QJsonArray>
#include <QJsonDocument>

using namespace tarvalo::ksef;

namespace ksef_sim {

namespace {
// Shared description for the answers with code 21405 in this file; the details name the offending
// value.
const QString kInvalidInput = QStringLiteral("Błąd walidacji danych wejściowych.");

// 32 bytes make 44 Base64 characters including one "=". The length alone is not enough, as 44
// characters can also hold 31 or 33 bytes, hence the decoding. A value that is not a string reads
// as empty and fails.
bool is_b64_sha256(const QJsonValue &v) {
    const QString s = v.toString();
    return s.size() == 44 && QByteArray::fromBase64(s.toLatin1(), QByteArray::AbortOnBase64DecodingErrors).size() == 32;
}

// JSON does not separate integers from fractions: 3 and 3.0 pass, while 3.5, -1 and the string "3"
// do not.
bool is_count(const QJsonValue &v) { return v.isDouble() && v.toDouble() == static_cast<qint64>(v.toDouble()) && v.toDouble() >= 0; }

// The signature of a link covers its expiry, so a changed "se" is refused.
QString link_signature(const QString &secret, const QString &expiry) {
    // upo_link and presigned_upo both go through here with the expiry as text, exactly as it
    // stands in the link; the secret is the upo_signature of the invoice.
    return QString::fromLatin1(sha256((secret + '|' + expiry).toUtf8()).toHex());
}

// The hash header is computed from the very bytes sent, so a client can verify the download
// against it.
SimResponse xml_answer(const QByteArray &xml) {
    SimResponse r = SimResponse::bytes(200, "application/xml", xml);
    r.headers.append({"x-ms-meta-hash", sha256(xml).toBase64()});
    return r;
}
}  // namespace

// Checks the login, then the shape of the body, its values and the key identifier. A key that does
// not decrypt still gets 201 and a reference; the client finds out from session_status or from the
// refusal in send_invoice.
SimResponse KsefSim::open_session(const SimRequest &r) {
    const AuthOperation *login = access(r);
    if (!login)
        return unauthorized(r);
    SimResponse error;
    const auto body = json_body(r, {"formCode", "encryption"}, {"formCode", "encryption"}, &error);
    if (!body)
        return error;
    QStringList problems;
    const QJsonObject form = body->value("formCode").toObject();
    const QJsonObject enc = body->value("encryption").toObject();
    check_members(form, {"systemCode", "schemaVersion", "value"}, {"systemCode", "schemaVersion", "value"}, "formCode.",
                  &problems);
    check_members(enc, {"encryptedSymmetricKey", "initializationVector", "publicKeyId"},
                  {"encryptedSymmetricKey", "initializationVector"}, "encryption.", &problems);
    // Looked at when the members are in order, so a missing member is not reported a second time
    // as an unsupported form.
    if (problems.isEmpty() && (form.value("systemCode").toString() != "FA (3)" ||
                               form.value("schemaVersion").toString() != "1-0E" || form.value("value").toString() != "FA"))
        problems << QStringLiteral("Nieobsługiwany kod formularza (oczekiwano FA (3), 1-0E, FA).");
    // Broken Base64 decodes to nothing and so fails the length test below; 16 bytes is the block
    // size of AES.
    const QByteArray iv = QByteArray::fromBase64(enc.value("initializationVector").toString().toLatin1(),
                                                 QByteArray::AbortOnBase64DecodingErrors);
    if (problems.isEmpty() && iv.size() != 16)
        problems << QStringLiteral("Wektor inicjalizujący musi mieć 16 bajtów.");
    if (!problems.isEmpty())
        return bad_request(21405, kInvalidInput, problems);
    // The identifier is optional; a request without it is taken to use the current key.
    if (enc.contains("publicKeyId") && enc.value("publicKeyId").toString() != keys_.symmetric.public_key_id)
        return bad_request(21470, QStringLiteral("Nieznany lub wycofany identyfikator klucza publicznego."));

    // The session remembers two things of its login: the NIP, by which own_session admits later
    // requests, and the login's reference, from which upo_for fetches the token and document data.
    OnlineSession s;
    s.reference = new_reference("SO");
    s.auth_reference = login->reference;
    s.nip = login->nip;
    s.iv = iv;
    s.created = s.updated = tarvalo::clock::now();
    QByteArray key;
    // The key must decrypt and have 32 bytes, the size for AES-256. Otherwise code 415 stays with
    // the session, and send_invoice and close_session refuse it because they require 100.
    const QByteArray cipher = QByteArray::fromBase64(enc.value("encryptedSymmetricKey").toString().toLatin1());
    // A key that does not decrypt (another certificate, another padding) leaves
    // the session unusable, as on KSeF.
    if (rsa_oaep_decrypt(keys_.symmetric.private_key.get(), cipher, &key) && key.size() == 32)
        s.key = key;
    else
        s.code = 415;
    // The 12 hours are computed once more from the creation time in session_status, so change both
    // together.
    sessions_.insert(s.reference, s);
    return SimResponse::json(201, QJsonDocument(QJsonObject{{"referenceNumber", s.reference},
                                                            {"validUntil", iso_utc(s.created.addSecs(12 * 3600))}}));
}

// The gate for requests on a session: returns the session, or nullptr with *error filled in. The
// pointer leads into sessions_, so use it within the request and do not insert sessions meanwhile.
OnlineSession *KsefSim::own_session(const SimRequest &r, const QString &reference, SimResponse *error) {
    const AuthOperation *login = access(r);
    if (!login) {
        *error = unauthorized(r);
        return nullptr;
    }
    auto it = sessions_.find(reference);
    // An unknown reference and a session of another NIP get the same answer. The NIP is compared
    // and not the login, so a later login of the same NIP can carry on with the session.
    if (it == sessions_.end() || it->nip != login->nip) {
        *error = bad_request(21173, QStringLiteral("Brak sesji o wskazanym numerze referencyjnym."));
        return nullptr;
    }
    return &*it;
}

// Faults of the envelope (format, sizes, hash of the encrypted content) are answered at once and
// leave no trace in the session. Faults of the invoice inside are recorded by process_invoice, and
// the client still gets 202.
SimResponse KsefSim::send_invoice(const SimRequest &r, const QString &reference) {
    SimResponse error;
    OnlineSession *session = own_session(r, reference, &error);
    if (!session)
        return error;
    const auto body = json_body(r,
                                {"invoiceHash", "invoiceSize", "encryptedInvoiceHash", "encryptedInvoiceSize",
                                 "encryptedInvoiceContent", "offlineMode", "hashOfCorrectedInvoice"},
                                {"invoiceHash", "invoiceSize", "encryptedInvoiceHash", "encryptedInvoiceSize",
                                 "encryptedInvoiceContent"},
                                &error);
    if (!body)
        return error;
    // A session whose key failed is told apart from a closed one in the details; the code is the
    // same for both.
    if (session->code != 100)
        return bad_request(21180, QStringLiteral("Status sesji nie pozwala na wykonanie operacji."),
                           {session->code == 415 ? QStringLiteral("Błąd odszyfrowania dostarczonego klucza.")
                                                 : QStringLiteral("Sesja została zamknięta.")});
    QStringList problems;
    // Format complaints are collected up to the check of problems, so one answer names them
    // together.
    if (!is_b64_sha256(body->value("invoiceHash")) || !is_b64_sha256(body->value("encryptedInvoiceHash")))
        problems << QStringLiteral("Skrót musi być SHA-256 zapisanym w Base64.");
    if (!is_count(body->value("invoiceSize")) || !is_count(body->value("encryptedInvoiceSize")))
        problems << QStringLiteral("Rozmiar musi być liczbą całkowitą.");
    if (body->contains("offlineMode") && !body->value("offlineMode").isBool())
        problems << QStringLiteral("offlineMode musi być wartością logiczną.");
    const QByteArray encrypted = QByteArray::fromBase64(body->value("encryptedInvoiceContent").toString().toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    // Covers a missing member, broken Base64 and empty content alike, as each of them decodes to
    // no bytes.
    if (encrypted.isEmpty())
        problems << QStringLiteral("encryptedInvoiceContent nie jest poprawnym Base64.");
    if (!problems.isEmpty())
        return bad_request(21405, kInvalidInput, problems);
    // is_count has already ruled out fractions and negative numbers. Both limits are included:
    // 1000000 passes, 1000001 does not.
    const qint64 plain_size = static_cast<qint64>(body->value("invoiceSize").toDouble());
    if (plain_size < 1 || plain_size > 1000000)
        return bad_request(21402, QStringLiteral("Nieprawidłowy rozmiar pliku."),
                           {QStringLiteral("Rozmiar faktury musi wynosić od 1 do 1000000 bajtów.")});
    // Compared with the size after Base64 decoding, not with the length of the text in the
    // request.
    if (static_cast<qint64>(body->value("encryptedInvoiceSize").toDouble()) != encrypted.size())
        return bad_request(21402, QStringLiteral("Nieprawidłowy rozmiar pliku."),
                           {QStringLiteral("encryptedInvoiceSize różni się od rozmiaru zaszyfrowanej treści.")});
    if (body->value("encryptedInvoiceHash").toString().toLatin1() != sha256(encrypted).toBase64())
        return bad_request(21403, QStringLiteral("Nieprawidłowy skrót pliku."),
                           {QStringLiteral("encryptedInvoiceHash różni się od skrótu zaszyfrowanej treści.")});

    SessionInvoice inv;
    // Counts from 1 in order of arrival. Invoices that fail processing are listed too and take a
    // number; requests refused above do not.
    inv.ordinal = static_cast<int>(session->invoices.size()) + 1;
    inv.reference = new_reference("EE");
    inv.invoice_hash = body->value("invoiceHash").toString();
    inv.invoicing = tarvalo::clock::now();
    inv.offline = body->value("offlineMode").toBool(false);
    // Runs before the append because the list receives a copy: a status set on inv afterwards
    // would not reach the session. The invoicing time and offline flag must be set by now, as they
    // are copied into the stored invoice.
    process_invoice(*session, inv, encrypted, QByteArray::fromBase64(inv.invoice_hash.toLatin1()), plain_size);
    session->invoices.append(inv);
    session->updated = inv.invoicing;
    return SimResponse::json(202, QJsonDocument(QJsonObject{{"referenceNumber", inv.reference}}));
}

// Decides the outcome at once; polls_left merely hides it for a while. The checks go from
// decryption to the duplicate search and the first failure wins, so their order fixes the code a
// document with several faults gets.
void KsefSim::process_invoice(OnlineSession &session, SessionInvoice &inv, const QByteArray &encrypted,
                              const QByteArray &plain_hash, qint64 plain_size) {
    AsyncStatus &st = inv.status;
    // With a delay of 1 the first call of invoice_status reports 150 and the second the outcome.
    st.polls_left = options_.status_delay;
    auto fail = [&st](int code, const QString &description, const QStringList &details) {
        st.code = code;
        st.description = description;
        st.details = details;
    };
    QByteArray plain;
    if (!aes_cbc_decrypt(session.key, session.iv, encrypted, &plain))
        return fail(435, QStringLiteral("Błąd odszyfrowania pliku"),
                    {QStringLiteral("Nie można odszyfrować faktury kluczem sesji.")});
    // Before the hash, which would differ as well for a wrong size: this way the client is told
    // both lengths.
    if (plain.size() != plain_size)
        return fail(430, QStringLiteral("Błąd weryfikacji pliku faktury"),
                    {QStringLiteral("Rozmiar faktury (%1) różni się od invoiceSize (%2).").arg(plain.size()).arg(plain_size)});
    // Compares raw bytes; send_invoice has already decoded the Base64 hash.
    if (sha256(plain) != plain_hash)
        return fail(430, QStringLiteral("Błąd weryfikacji pliku faktury"),
                    {QStringLiteral("Skrót faktury różni się od invoiceHash.")});
    const DocumentCheck check = check_invoice_document(plain);
    // The document check brings its own code, description and details, which are passed on
    // unchanged. The facts are used below this point, when the document has been accepted.
    if (check.code)
        return fail(check.code, check.description, check.details);
    const InvoiceFacts &f = check.facts;
    // An invoice may be sent just by its seller: the NIP in the document must equal the one the
    // session was opened for.
    if (f.seller_nip != session.nip)
        return fail(410, QStringLiteral("Nieprawidłowy zakres uprawnień"),
                    {QStringLiteral("NIP sprzedawcy %1 różni się od kontekstu %2.").arg(f.seller_nip, session.nip)});
    // An invoice dated today passes, one dated tomorrow gets 450. Today comes from the program's
    // clock, so a pinned day counts here too.
    if (f.issue_date > tarvalo::clock::today())
        return fail(450, QStringLiteral("Błąd weryfikacji semantyki dokumentu faktury"),
                    {QStringLiteral("Data wystawienia (P_1) jest późniejsza niż data przyjęcia faktury.")});
    // A duplicate has the same seller, rodzaj and invoice number as a stored invoice, whether
    // sent, seeded, received or loaded from the state directory. Refused invoices are not stored,
    // so a number can be sent again after a failure.
    for (const StoredInvoice &earlier : invoices_) {
        if (earlier.facts.seller_nip == f.seller_nip && earlier.facts.rodzaj == f.rodzaj &&
            earlier.facts.invoice_number == f.invoice_number) {
            fail(440, QStringLiteral("Duplikat faktury"),
                 {QStringLiteral("Duplikat faktury. Faktura o numerze KSeF: %1 została już prawidłowo przesłana do "
                                 "systemu w sesji: %2")
                      .arg(earlier.ksef_number, earlier.session_reference)});
            // Points the client to the accepted invoice, so it can take over that KSeF number
            // after losing the first answer.
            st.extensions = {{"originalSessionReferenceNumber", earlier.session_reference},
                             {"originalKsefNumber", earlier.ksef_number}};
            return;
        }
    }
    // Reached when no check has failed, so what store() gets is accepted for good.
    StoredInvoice stored;
    stored.facts = f;
    stored.xml = plain;
    // The client's own hash can be used because it was compared with the decrypted bytes above.
    stored.hash_b64 = inv.invoice_hash;
    stored.invoicing = inv.invoicing;
    stored.acquisition = inv.invoicing.addMSecs(200);
    stored.storage = inv.invoicing.addMSecs(400);
    stored.session_reference = session.reference;
    stored.offline = inv.offline;
    // Must be set before store(), which indexes the invoice and names its files by this number.
    stored.ksef_number = make_ksef_number(f.seller_nip, inv.invoicing.date(),
                                          QString::fromLatin1(secure_random_bytes(6).toHex()).toUpper());
    store(stored);
    // A KSeF number on the session's entry marks it as accepted: invoice_upo skips entries without
    // one. The random upo_signature is the secret behind the links to this invoice's UPO.
    inv.ksef_number = stored.ksef_number;
    inv.upo_signature = QString::fromLatin1(secure_random_bytes(16).toHex());
    st.code = 200;
    st.description = QStringLiteral("Sukces");
}

// Shared by the single status and the session list. It is const and does not count down
// polls_left, so building an entry does not bring the outcome nearer.
QJsonObject KsefSim::invoice_entry(const SimRequest &r, const SessionInvoice &inv) const {
    QJsonObject o{{"ordinalNumber", inv.ordinal},
                  {"referenceNumber", inv.reference},
                  {"invoiceHash", inv.invoice_hash},
                  {"invoicingDate", iso_utc(inv.invoicing)},
                  {"invoicingMode", "Online"}};
    QJsonObject status;
    // stall_status keeps each invoice in processing for good. While processing, ksefNumber is
    // present as null; a refused invoice has no such member at all.
    if (options_.stall_status || inv.status.polls_left > 0) {
        status = {{"code", 150}, {"description", "Trwa przetwarzanie"}};
        o.insert("ksefNumber", QJsonValue::Null);
    } else {
        status = {{"code", inv.status.code}, {"description", inv.status.description}};
        if (!inv.status.details.isEmpty())
            status.insert("details", QJsonArray::fromStringList(inv.status.details));
        if (!inv.status.extensions.isEmpty())
            status.insert("extensions", inv.status.extensions);
        if (inv.status.code == 200) {
            // Code 200 is set after store(), so the number is in the index. Without that condition
            // value() would give 0 for an unknown number and show the first invoice.
            const StoredInvoice &s = invoices_[by_number_.value(inv.ksef_number)];
            o.insert("ksefNumber", inv.ksef_number);
            o.insert("invoiceNumber", s.facts.invoice_number);
            o.insert("acquisitionDate", iso_utc(s.acquisition));
            o.insert("permanentStorageDate", iso_utc(s.storage));
            // Each look makes a new link with a fresh expiry. The expiry follows real time and not
            // the program's clock, and presigned_upo tests it the same way.
            o.insert("upoDownloadUrl", upo_link(r, inv));
            o.insert("upoDownloadUrlExpirationDate",
                     iso_utc(QDateTime::currentDateTimeUtc().addSecs(options_.upo_link_ttl_s)));
        }
    }
    o.insert("status", status);
    return o;
}

// The way a client waits for the outcome: each call here uses up one of the polls that hide it.
SimResponse KsefSim::invoice_status(const SimRequest &r, const QString &reference, const QString &invoice) {
    SimResponse error;
    OnlineSession *session = own_session(r, reference, &error);
    if (!session)
        return error;
    for (SessionInvoice &inv : session->invoices) {
        if (inv.reference != invoice)
            continue;
        // Built before the countdown, so a delay of 2 gives exactly two answers with 150.
        const QJsonObject o = invoice_entry(r, inv);
        if (inv.status.polls_left > 0)
            --inv.status.polls_left;
        return SimResponse::json(200, QJsonDocument(o));
    }
    return bad_request(21405, kInvalidInput, {QStringLiteral("Brak faktury o numerze referencyjnym %1 w sesji.").arg(invoice)});
}

// Lists the invoices in order of sending, page by page. Unlike invoice_status it does not reduce
// polls_left, so a client that reads just this list does not move an invoice out of processing.
SimResponse KsefSim::session_invoices(const SimRequest &r, const QString &reference) {
    SimResponse error;
    OnlineSession *session = own_session(r, reference, &error);
    if (!session)
        return error;
    if (!r.body.trimmed().isEmpty())
        return bad_request(21405, kInvalidInput, {QStringLiteral("Żądanie nie przyjmuje treści.")});
    QStringList problems;
    // An unknown parameter is an error here and is not ignored, so a misspelt name shows up at
    // once.
    for (const auto &item : r.query.queryItems())
        if (item.first != QLatin1String("pageSize"))
            problems << QStringLiteral("Nieznany parametr '%1'.").arg(item.first);
    int size = 10;
    if (r.query.hasQueryItem(QStringLiteral("pageSize"))) {
        bool ok = false;
        size = r.query.queryItemValue(QStringLiteral("pageSize")).toInt(&ok);
        if (!ok || size < 10 || size > 1000)
            problems << QStringLiteral("Parametr pageSize musi być liczbą od 10 do 1000.");
    }
    if (!problems.isEmpty())
        return bad_request(21405, kInvalidInput, problems);
    // The continuation token is opaque to the client; here it names the session
    // and the next entry, so a token of another session or a made-up one is refused.
    int offset = 0;
    const QByteArray continuation = r.header("x-continuation-token");
    if (!continuation.isEmpty()) {
        const QJsonObject t = QJsonDocument::fromJson(
                                  QByteArray::fromBase64(continuation, QByteArray::AbortOnBase64DecodingErrors))
                                  .object();
        // A missing or non-numeric "next" becomes -1 and is refused, and a token that cannot be
        // decoded has no session to match. The smallest offset ever issued is 1, as a page with
        // more to follow holds at least one entry.
        offset = t.value("next").toInt(-1);
        if (t.value("session").toString() != reference || offset < 1 || offset > session->invoices.size())
            return bad_request(21418, QStringLiteral("Przekazany token kontynuacji ma nieprawidłowy format."));
    }
    // Can push the page below the minimum of 10 a client may ask for, so a short page does not
    // mean the end; the token tells.
    if (options_.session_page_limit > 0)
        size = qMin(size, options_.session_page_limit);
    QJsonArray entries;
    // With 25 invoices and a size of 10 the pages end at 10, 20 and 25; the first two carry a
    // token with that number as "next", the last has null.
    const int end = qMin(offset + size, static_cast<int>(session->invoices.size()));
    for (int i = offset; i < end; ++i)
        entries.append(invoice_entry(r, session->invoices[i]));
    QJsonObject o{{"invoices", entries}};
    if (end < session->invoices.size())
        o.insert("continuationToken",
                 QString::fromLatin1(QJsonDocument(QJsonObject{{"session", reference}, {"next", end}})
                                         .toJson(QJsonDocument::Compact)
                                         .toBase64()));
    else
        o.insert("continuationToken", QJsonValue::Null);
    return SimResponse::json(200, QJsonDocument(o));
}

// Builds the UPO afresh for each request from the stored invoices. The login is the one that
// opened the session, not the one asking. A single invoice passes 0 for both page numbers, a
// session 1 and 1.
QByteArray KsefSim::upo_for(const OnlineSession &session, const QList<const StoredInvoice *> &docs, int page,
                            int pages) const {
    const AuthOperation &login = auth_[session.auth_reference];
    UpoContext ctx{options_.production, session.reference, session.nip, login.token_reference, login.document_hash};
    QList<UpoDocument> list;
    for (const StoredInvoice *s : docs)
        list << UpoDocument{s->facts.seller_nip, s->ksef_number, s->facts.invoice_number, s->facts.issue_date,
                            s->invoicing,         s->acquisition, s->hash_b64};
    return build_upo(ctx, list, page, pages);
}

// Serves both ways to name an invoice, by KSeF number or by its reference in the session;
// by_ksef_number picks the field compared.
SimResponse KsefSim::invoice_upo(const SimRequest &r, const QString &reference, const QString &key, bool by_ksef_number) {
    SimResponse error;
    OnlineSession *session = own_session(r, reference, &error);
    if (!session)
        return error;
    for (const SessionInvoice &inv : session->invoices) {
        // An invoice without a KSeF number was refused and has no UPO, even if its reference
        // matches.
        if ((by_ksef_number ? inv.ksef_number : inv.reference) != key || inv.ksef_number.isEmpty())
            continue;
        // While the status still says processing, the UPO is answered as not found, so it does not
        // appear before the success it confirms.
        if (inv.status.polls_left > 0 || options_.stall_status)
            break;
        return xml_answer(upo_for(*session, {&invoices_[by_number_.value(inv.ksef_number)]}, 0, 0));
    }
    return bad_request(21178, QStringLiteral("Nie znaleziono UPO dla podanych kryteriów."));
}

SimResponse KsefSim::presigned_upo(const SimRequest &r, const QString &invoice) {
    // A pre-signed storage link: its signature authorises it, and a request that
    // also carries a token is refused, as the storage service does.
    if (!r.header("Authorization").isEmpty())
        return SimResponse::bytes(403, "application/xml",
                                  "<?xml version=\"1.0\" encoding=\"utf-8\"?><Error><Code>AuthenticationFailed</Code>"
                                  "<Message>Authorization header is not allowed with a signed link.</Message></Error>");
    const QString expiry = r.query.queryItemValue(QStringLiteral("se"));
    // There is no login to narrow the search, so the sessions of each NIP are walked until
    // reference and signature both fit.
    for (const OnlineSession &session : sessions_)
        for (const SessionInvoice &inv : session.invoices) {
            // An invoice that was not accepted has no upo_signature, so no link can lead to it.
            if (inv.reference != invoice || inv.upo_signature.isEmpty() ||
                r.query.queryItemValue(QStringLiteral("sig")) != link_signature(inv.upo_signature, expiry))
                continue;
            // Tested after the signature: a link past its time gets 403, whereas one with an
            // altered expiry no longer matches its signature and ends in 404.
            if (expiry.toLongLong() < QDateTime::currentSecsSinceEpoch())
                return SimResponse::bytes(403, "application/xml",
                                          "<?xml version=\"1.0\" encoding=\"utf-8\"?><Error><Code>AuthenticationFailed"
                                          "</Code><Message>Signed expiry time has passed.</Message></Error>");
            return xml_answer(upo_for(session, {&invoices_[by_number_.value(inv.ksef_number)]}, 0, 0));
        }
    return SimResponse::bytes(404, "application/xml",
                              "<?xml version=\"1.0\" encoding=\"utf-8\"?><Error><Code>BlobNotFound</Code></Error>");
}

// The expiry text that is signed must be the one placed in "se", since presigned_upo signs what it
// finds there. The host comes from the request, so the link leads back to the address the client
// used.
QString KsefSim::upo_link(const SimRequest &r, const SessionInvoice &inv) const {
    const QString expiry = QString::number(QDateTime::currentSecsSinceEpoch() + options_.upo_link_ttl_s);
    return r.host_base() + "/v2/storage/upo/" + inv.reference + "?se=" + expiry + "&sig=" +
           link_signature(inv.upo_signature, expiry);
}

// Just marks the session as closed; session_status carries it on to 200 or 440. Closing a second
// time, or closing a session with a failed key, is refused because the code is no longer 100.
SimResponse KsefSim::close_session(const SimRequest &r, const QString &reference) {
    if (!r.body.trimmed().isEmpty())
        return bad_request(21405, kInvalidInput, {QStringLiteral("Żądanie nie przyjmuje treści.")});
    SimResponse error;
    OnlineSession *session = own_session(r, reference, &error);
    if (!session)
        return error;
    if (session->code != 100)
        return bad_request(21180, QStringLiteral("Status sesji nie pozwala na wykonanie operacji."));
    session->code = 170;
    session->updated = tarvalo::clock::now();
    return SimResponse::empty(204);
}

// Not a pure read: for a closed session it also moves the state forward. From 170 it goes to 440
// when no invoice was accepted, else to 200.
SimResponse KsefSim::session_status(const SimRequest &r, const QString &reference) {
    SimResponse error;
    OnlineSession *session = own_session(r, reference, &error);
    if (!session)
        return error;
    int ok = 0, failed = 0;
    // Counts the true outcome regardless of polls_left, so an invoice that invoice_status still
    // reports as processing is already included.
    for (const SessionInvoice &inv : session->invoices)
        (inv.status.code == 200 ? ok : failed) += 1;
    QJsonObject o{{"dateCreated", iso_utc(session->created)},
                  {"dateUpdated", iso_utc(session->updated)},
                  {"validUntil", iso_utc(session->created.addSecs(12 * 3600))},
                  {"invoiceCount", static_cast<int>(session->invoices.size())},
                  {"successfulInvoiceCount", ok},
                  {"failedInvoiceCount", failed}};
    QJsonObject status;
    // 100 and 415 stay as they are however often the client looks; the default branch handles what
    // follows closing.
    switch (session->code) {
    case 100: status = {{"code", 100}, {"description", "Sesja interaktywna otwarta"}}; break;
    case 415: status = {{"code", 415}, {"description", "Błąd odszyfrowania dostarczonego klucza"}}; break;
    default:
        // A closed session is processed on the next look: its UPO is then ready.
        if (session->code == 170 && ok == 0) {
            // Applies as well when invoices were sent but each of them was refused. Later looks
            // find 440 and take the last branch, with the same answer.
            session->code = 440;
            status = {{"code", 440}, {"description", "Sesja anulowana: brak faktur"}};
        } else if (session->code == 170 || session->code == 200) {
            // Read before the code is overwritten. The first look after closing still answers 170
            // while the session already turns to 200; the second answers 200 with the link to the
            // UPO.
            const bool first_look = session->code == 170;
            session->code = 200;
            status = {{"code", 200}, {"description", "Sesja interaktywna przetworzona pomyślnie"}};
            if (first_look) {
                status = {{"code", 170}, {"description", "Sesja interaktywna zamknięta"}};
            } else {
                // The UPO has a single page, named by the session reference with "-U1";
                // session_upo accepts exactly this name.
                o.insert("upo", QJsonObject{{"pages", QJsonArray{QJsonObject{
                                                  {"referenceNumber", reference + "-U1"},
                                                  {"downloadUrl", r.host_base() + "/v2/sessions/" + reference + "/upo/" +
                                                                      reference + "-U1"},
                                                  {"downloadUrlExpirationDate",
                                                   iso_utc(QDateTime::currentDateTimeUtc().addDays(3))}}}}});
            }
        } else {
            status = {{"code", session->code}, {"description", "Sesja anulowana: brak faktur"}};
        }
    }
    o.insert("status", status);
    return SimResponse::json(200, QJsonDocument(o));
}

// Returns one UPO for the accepted invoices of the session, taken together.
SimResponse KsefSim::session_upo(const SimRequest &r, const QString &reference, const QString &upo_reference) {
    SimResponse error;
    OnlineSession *session = own_session(r, reference, &error);
    if (!session)
        return error;
    // Closing is not enough: code 200 is set by session_status, so the client must have asked for
    // the status at least once since.
    if (session->code != 200 || upo_reference != reference + "-U1")
        return bad_request(21178, QStringLiteral("Nie znaleziono UPO dla podanych kryteriów."));
    // Refused invoices are left out. The list is not empty, because a session reaches 200 with at
    // least one accepted invoice.
    QList<const StoredInvoice *> docs;
    for (const SessionInvoice &inv : session->invoices)
        if (inv.status.code == 200)
            docs << &invoices_[by_number_.value(inv.ksef_number)];
    return xml_answer(upo_for(*session, docs, 1, 1));
}

}  // namespace ksef_sim
