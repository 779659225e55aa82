/*
 * Gets the receipt for an invoice that has a KSeF number, trying up to three ways in turn: the
 * link from the first status answer, a current link when that one is missing or refused, and at
 * last the XML from the session itself. Whatever arrives must pass read_upo before it is written
 * to the invoice. Invoice and company data are read in one database session, and a second one does
 * the update after the network calls. A failed download is reported in the returned UpoFetch
 * instead of thrown.
 */
#include "ksef/upo_flow.h"

#include "database/database.h"
#include "ksef/upo_document.h"

namespace tarvalo::ksef {

namespace {

struct Download {
    // Filled on status 200 alone. Body and error can both be empty, when the answer was a 200 with
    // nothing in it or no download was tried.
    QByteArray body;
    int status = 0;
    QString error;
};

// A pre-signed link: a plain GET, no KSeF headers, outside the transaction log.
Download download(const QString &link, const KsefClientOptions &options) {
    Download d;
    net::HttpRequest req;
    req.url = QUrl(link);
    req.idle_timeout_ms = options.read_timeout_ms;
    req.total_timeout_ms = options.total_timeout_ms;
    const net::HttpResponse r = net::send(req);
    d.status = r.status;
    if (r.transport_error) d.error = QStringLiteral("Błąd połączenia: ") + r.error_text;
    else if (r.status == 200) d.body = r.body;
    else d.error = QStringLiteral("HTTP %1").arg(r.status);
    if (!d.error.isEmpty()) log_error(QStringLiteral("Failed to download UPO content: ") + d.error);
    return d;
}

// Statuses taken as a sign that the link no longer works. A 500 or a connection error does not
// lead to a new link, but the session fallback below can still run.
bool link_expired(const Download &d) { return d.status == 403 || d.status == 404 || d.status == 410; }

}  // namespace

UpoFetch fetch_upo(qint64 invoice_id, const KsefClientOptions &options) {
    std::optional<Invoice> invoice;
    std::optional<CompanyConfig> config;
    {
        // The block ends this session before the network calls, which may take long.
        Session s = get_db();
        invoice = s.get<Invoice>(invoice_id);
        config = s.first<CompanyConfig>();
    }
    if (!invoice) throw FlowRefusal({FlowNotice::Box::Warning, QStringLiteral("Błąd"), QStringLiteral("Nie znaleziono faktury w bazie.")});
    if (invoice->ksef_number.isEmpty()) {
        throw FlowRefusal({FlowNotice::Box::Warning, QStringLiteral("Błąd"),
                           QStringLiteral("Faktura nie posiada numeru KSeF. Najpierw wyślij fakturę.")});
    }
    KsefClient client(config, {}, options);
    try {
        client.authenticate(config ? config->nip : QString());
    } catch (const std::exception &e) {
        // A failed login does not end the run: the links are plain downloads, and the session
        // fallback checks for a token itself.
        log_warning(QStringLiteral("UPO: logowanie nieudane: ") + QString::fromUtf8(e.what()));
    }

    QJsonObject status = client.get_upo(*invoice);
    QString link = status.value(QStringLiteral("upoUrl")).toString();
    Download got;
    if (!link.isEmpty()) got = download(link, options);
    if ((link.isEmpty() || link_expired(got)) && !invoice->upo_url.isEmpty() && !invoice->ksef_session_reference.isEmpty()) {
        // The stored link lives about three days; KSeF hands out the current one.
        status = client.get_upo(invoice->ksef_number, {}, invoice->ksef_session_reference, invoice->ksef_invoice_reference);
        const QString fresh = status.value(QStringLiteral("upoUrl")).toString();
        if (!fresh.isEmpty()) {
            link = fresh;
            got = download(link, options);
        }
    }
    if (got.body.isEmpty() && !invoice->ksef_session_reference.isEmpty() && !client.session_token().isEmpty()) {
        try {
            got.body = client.get_upo_xml(invoice->ksef_session_reference, invoice->ksef_invoice_reference, invoice->ksef_number);
            got.error.clear();
        } catch (const std::exception &e) {
            // An earlier download error is kept, since it belongs to got.status: a 403 followed by
            // a failure here is reported as code 403 with "HTTP 403".
            if (got.error.isEmpty()) got.error = QString::fromUtf8(e.what());
        }
    }

    UpoFetch out;
    out.reference = invoice->ksef_number;
    out.code = status.value(QStringLiteral("processingCode")).toInt();
    out.description = status.value(QStringLiteral("processingDescription")).toString();
    if (out.description.isEmpty()) out.description = QStringLiteral("Brak opisu statusu");
    if (got.body.isEmpty()) {
        // Without an error the status KSeF gave stays in the result; with one, the status of the
        // download takes its place.
        if (!got.error.isEmpty()) {
            out.code = got.status;
            out.description = QStringLiteral("Nie udało się pobrać UPO: ") + got.error;
        }
        return out;
    }
    UpoFacts facts;
    try {
        facts = read_upo(got.body, invoice->ksef_number);
    } catch (const KsefError &e) {
        log_error(QStringLiteral("Odrzucono pobrane UPO: ") + e.message());
        out.code = 0;
        out.description = e.message();
        return out;
    }
    Session s = get_db();
    // If neither date is valid, NULL is bound and COALESCE keeps the date already stored; an empty
    // link leaves upo_url alone in the same way.
    const QDateTime when = facts.sent.isValid() ? facts.sent : facts.numbered;
    // The receipt by its own statement: nothing else of the invoice is written back.
    const QSqlQuery q = s.exec(QStringLiteral("UPDATE invoices SET upo_xml = ?, upo_datum = COALESCE(?, upo_datum), "
                                              "upo_url = COALESCE(?, upo_url) WHERE id = ?"),
                               {QString::fromUtf8(got.body), when.isValid() ? to_db(when.toLocalTime()) : QVariant(),
                                link.isEmpty() ? QVariant() : QVariant(link), invoice_id});
    // The invoice may have been deleted during the network calls. Throwing before commit leaves
    // nothing committed.
    if (q.numRowsAffected() != 1) throw KsefError(QStringLiteral("Nie znaleziono faktury w bazie."));
    s.commit();
    out.stored = true;
    return out;
}

FlowNotice upo_status_notice(const UpoFetch &fetch) {
    return {FlowNotice::Box::Information, QStringLiteral("Status KSeF (%1)").arg(fetch.code),
            QStringLiteral("Status: %1\nNr Ref: %2").arg(fetch.description, fetch.reference)};
}

}  // namespace tarvalo::ksef
