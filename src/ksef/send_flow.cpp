/*
 * Takes one invoice through sending in separate steps that the caller runs in order: the target
 * and its question, the document, the send, then the storing of the result. The steps share no
 * object; what must outlast a step is in the database or in the value it returns. Steps before the
 * send stop by throwing a FlowRefusal, while the send and the storing report failure in their
 * results, because by then KSeF may already hold the invoice.
 */
#include "ksef/send_flow.h"

#include "database/database.h"
#include "ksef/fa3_validator.h"
#include "ksef/iso_time.h"
#include "ksef/offline_invoices.h"
#include "ksef/xml_generator.h"

namespace tarvalo::ksef {

namespace {

using Box = FlowNotice::Box;

// Marked noreturn because callers dereference the configuration and the invoice right after a
// check that ends here.
[[noreturn]] void refuse(Box box, const QString &title, const QString &text) { throw FlowRefusal({box, title, text}); }

// The program's own exceptions carry their text as a QString, which is taken directly; what() is
// the fallback and is read as UTF-8.
QString error_text(const std::exception &e) {
    if (auto *k = dynamic_cast<const KsefError *>(&e)) return k->message();
    if (auto *x = dynamic_cast<const KsefXmlError *>(&e)) return x->message();
    if (auto *d = dynamic_cast<const DatabaseError *>(&e)) return d->message();
    return QString::fromUtf8(e.what());
}

// Returns only for a document that passes, so whatever follows a call may rely on valid bytes.
void check_schema(const QByteArray &document) {
    const XmlValidationResult check = validate_fa3(document);
    if (!check.valid) {
        refuse(Box::Critical, QStringLiteral("Błąd walidacji XML"),
               QStringLiteral("Dokument FA(3) jest niezgodny ze schematem i nie został wysłany:\n") + check.message());
    }
}

// All three conditions must hold: a number from another environment does not block a later send,
// nor does a production mark without a number.
bool accepted_in_production(const Invoice &invoice) {
    return invoice.is_sent_to_ksef && invoice.environment == QLatin1String("prod") && !invoice.ksef_number.trimmed().isEmpty();
}

}  // namespace

SendTarget send_target(qint64 invoice_id) {
    Session s = get_db();
    const auto config = s.first<CompanyConfig>();
    if (!config) refuse(Box::Warning, QStringLiteral("Błąd"), QStringLiteral("Brak konfiguracji firmy. Uzupełnij NIP/Token/Certyfikat."));
    const auto invoice = s.get<Invoice>(invoice_id);
    if (!invoice) refuse(Box::Warning, QStringLiteral("Błąd"), QStringLiteral("Nie znaleziono faktury w bazie."));
    // A number, UPO and status belong to their environment: an invoice
    // production accepted is in KSeF for good and goes nowhere else.
    if (accepted_in_production(*invoice) && ksef_environment_of(config) != QLatin1String("prod")) {
        refuse(Box::Warning, QStringLiteral("Wysyłka KSeF"),
               QStringLiteral("Faktura %1 została już przyjęta w produkcyjnym KSeF (nr %2). Nie wysyła się jej ponownie "
                              "do środowiska %3.")
                   .arg(invoice->number, invoice->ksef_number, ksef_environment_of(config)));
    }
    return {invoice_id, invoice->number, config->ksef_environment};
}

QString send_question(const SendTarget &target) {
    return QStringLiteral("Czy wysłać fakturę %1 do KSeF?\n(Środowisko: %2)").arg(target.number, target.environment);
}

QByteArray send_document(qint64 invoice_id) {
    Session s = get_db();
    const auto config = s.first<CompanyConfig>();
    auto invoice = s.get<Invoice>(invoice_id);
    if (!config || !invoice) refuse(Box::Warning, QStringLiteral("Błąd"), QStringLiteral("Nie znaleziono faktury w bazie."));
    // A document once stored is sent unchanged: a repeat offers KSeF the same bytes.
    if (!invoice->ksef_xml.isEmpty()) {
        // The schema is checked again even for a stored document, since the row may hold text that
        // was not checked here.
        const QByteArray stored = invoice->ksef_xml.toUtf8();
        check_schema(stored);
        return stored;
    }
    QByteArray document;
    try {
        document = KsefXmlGenerator::generate_invoice_xml(s, *invoice, config).toUtf8();
    } catch (const std::exception &e) {
        refuse(Box::Critical, QStringLiteral("Błąd Generowania XML"), QStringLiteral("Nie udało się wygenerować XML: ") + error_text(e));
    }
    // Stands outside the try blocks on purpose: FlowRefusal is a std::exception, so a catch here
    // would replace the validation message with a generation error.
    check_schema(document);
    // The commit must succeed before the bytes are returned. Otherwise KSeF could receive a
    // document the database does not hold, and a repeat would generate another one instead of
    // offering the same bytes.
    try {
        s.exec(QStringLiteral("UPDATE invoices SET ksef_xml = ? WHERE id = ?"), {QString::fromUtf8(document), invoice_id});
        s.commit();
    } catch (const std::exception &e) {
        refuse(Box::Critical, QStringLiteral("Błąd Generowania XML"), QStringLiteral("Nie udało się zapisać XML: ") + error_text(e));
    }
    return document;
}

bool send_offline(qint64 invoice_id) {
    Session s = get_db();
    // Only the existence of the record counts, not the time in it.
    return handed_out_before_ksef(s, invoice_id).has_value();
}

// Every outcome comes back as a SendResult, including a missing configuration and exceptions,
// which are logged and turned into its error text.
SendResult run_send(const QByteArray &document, const KsefClientOptions &options, bool offline) {
    SendResult failed;
    try {
        // Declared outside the inner block so that the configuration outlives the session it was
        // read from.
        std::optional<CompanyConfig> config;
        {
            // Read and closed at once: nothing of the database is held while KSeF is waited for.
            Session s = get_db();
            config = s.first<CompanyConfig>();
        }
        if (!config) {
            failed.error = QStringLiteral("Brak konfiguracji w tle.");
            return failed;
        }
        KsefClient client(config, {}, options);
        // A failed login does not end the run. Its text is kept, send_invoice is still called, and
        // the reason is added to the error only if that call fails too.
        QString auth_error;
        try {
            client.authenticate(config->nip);
        } catch (const std::exception &e) {
            auth_error = error_text(e);
            log_error(QStringLiteral("Auth error in thread: ") + auth_error);
        }
        SendResult result = client.send_invoice(document, offline);
        // The invoice has its number (or its refusal): the session is done.
        client.close_session();
        // The user sees why there was no login, not only that there was none.
        if (!result.success && !auth_error.isEmpty()) result.error += QStringLiteral("\n") + auth_error;
        return result;
    } catch (const std::exception &e) {
        log_error(QStringLiteral("Wyjątek w wątku wysyłki: ") + error_text(e));
        failed.error = error_text(e);
        return failed;
    }
}

// An unsuccessful result returns before the database is opened, so the invoice keeps what it had.
// For a successful one, the checks, the clearing of old references and the update share one
// session and a single commit.
SendStored finish_send(qint64 invoice_id, const SendResult &result) {
    SendStored out;
    if (!result.success) {
        out.notice = {Box::Warning, QStringLiteral("Błąd wysyłki"),
                      QStringLiteral("Odpowiedź KSeF: ") + (result.error.isEmpty() ? QStringLiteral("Nieznany błąd") : result.error)};
        return out;
    }
    try {
        Session s = get_db();
        const QDateTime when = parse_iso_datetime(result.timestamp);
        // An unreadable timestamp is only logged: the number matters more, and upo_datum then
        // keeps its earlier value.
        if (!when.isValid()) log_error(QStringLiteral("Date parsing error: ") + result.timestamp);
        // The KSeF outcome by its own statement: a payment or an edit stored
        // while the invoice was on its way keeps its columns, and this number stays.
        const auto kept_or = [](const QString &v) { return v.isEmpty() ? QVariant() : QVariant(v); };
        // A result that names no environment counts as "test", so it cannot replace a production
        // number.
        const QString environment = result.environment.isEmpty() ? QStringLiteral("test") : result.environment;
        const auto before = s.get<Invoice>(invoice_id);
        if (!before) throw KsefError(QStringLiteral("Nie znaleziono faktury w bazie."));
        // Never over a production number: that invoice is in KSeF for good.
        if (accepted_in_production(*before) && environment != QLatin1String("prod")) {
            throw KsefError(QStringLiteral("Faktura ma już numer produkcyjnego KSeF %1; numeru ze środowiska %2 nie zapisano.")
                                .arg(before->ksef_number, environment));
        }
        // From another environment, the UPO and session of the earlier number
        // are not this number's.
        if (before->is_sent_to_ksef && !before->ksef_number.isEmpty() && before->environment != environment) {
            // This has to run before the update below. There COALESCE keeps old values where the
            // result brings none, so a test UPO link would otherwise stay beside a number from
            // another environment.
            s.exec(QStringLiteral("UPDATE invoices SET upo_xml = NULL, upo_datum = NULL, upo_url = NULL, "
                                  "ksef_session_reference = NULL, ksef_invoice_reference = NULL WHERE id = ?"),
                   {invoice_id});
        }
        const QSqlQuery q = s.exec(
            QStringLiteral("UPDATE invoices SET ksef_number = ?, is_sent_to_ksef = 1, environment = ?, "
                           "upo_url = COALESCE(?, upo_url), ksef_session_reference = COALESCE(?, ksef_session_reference), "
                           "ksef_invoice_reference = COALESCE(?, ksef_invoice_reference), upo_datum = COALESCE(?, upo_datum) "
                           "WHERE id = ?"),
            {result.ksef_number, environment,
             kept_or(result.upo_url), kept_or(result.session_reference), kept_or(result.invoice_reference),
             when.isValid() ? to_db(when.toLocalTime()) : QVariant(), invoice_id});
        // Exactly one row must have changed before the commit; otherwise the user would be told of
        // a stored number that no invoice carries.
        if (q.numRowsAffected() != 1) throw KsefError(QStringLiteral("Nie znaleziono faktury w bazie."));
        s.commit();
        out.stored = true;
    } catch (const std::exception &e) {
        log_error(QStringLiteral("DB Update error: ") + error_text(e));
        // KSeF already has the invoice at this point, so the message gives the user the number to
        // write down; stored stays false.
        out.notice = {Box::Critical, QStringLiteral("Błąd zapisu"),
                      QStringLiteral("KSeF przyjął fakturę, ale nie udało się zapisać numeru KSeF w bazie.\n"
                                     "Nr KSeF: %1\nZanotuj ten numer. Błąd: %2")
                          .arg(result.ksef_number, error_text(e))};
        return out;
    }
    const QString title = result.is_duplicate ? QStringLiteral("KSeF - Duplikat") : QStringLiteral("Sukces");
    const QString text = result.is_duplicate
                       ? QStringLiteral("Faktura przyjęta jako DUPLIKAT (była już wysłana).\nNr KSeF: %1").arg(result.ksef_number)
                       : QStringLiteral("Faktura wysłana pomyślnie!\nNr KSeF: %1").arg(result.ksef_number);
    out.offer_upo = !result.upo_url.isEmpty();
    // A duplicate without a UPO link is shown as a warning. A duplicate with a link, or a first
    // acceptance, is shown as information.
    out.notice = {result.is_duplicate && !out.offer_upo ? Box::Warning : Box::Information, title, text};
    return out;
}

}  // namespace tarvalo::ksef
