/*
 * Turns a stored invoice into an e-mail, sends it and records the sending. send_invoice settles
 * the recipient, reads the company's SMTP settings, has invoice_message render the PDF and fill
 * the templates, and passes the finished bytes to send_smtp. The log row is written only after
 * that call returns. Problems found on the way are thrown as MailError with a Polish text, and the
 * PDF renderer's own error is translated into it.
 */
#include "mail/invoice_mail.h"

#include "logic/clock.h"
#include "logic/money.h"
#include "logic/security.h"
#include "presentation/invoice_codes.h"
#include "presentation/invoice_page.h"
#include "presentation/page_renderer.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimeZone>

namespace tarvalo::mail {
namespace {

// Slashes, colons and blanks become underscores, since invoice numbers commonly hold them: "FV
// 7/2025" gives "FV_7_2025". A blank number gives "faktura", so the attachment still has a name.
QString safe_file_stem(const QString &number) {
    QString s = number.trimmed();
    for (QChar &c : s) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':') || c.isSpace()) c = QLatin1Char('_');
    }
    return s.isEmpty() ? QStringLiteral("faktura") : s;
}

// The renderer writes to a path, so the PDF goes through a temporary directory. `dir` removes it
// on return or throw; `f` is declared later and so is closed before that.
QByteArray pdf_bytes(const presentation::InvoicePage &page) {
    QTemporaryDir dir;
    if (!dir.isValid()) throw MailError(QStringLiteral("Nie udało się przygotować pliku PDF: brak katalogu tymczasowego."));
    const QString path = dir.filePath(QStringLiteral("faktura.pdf"));
    try {
        presentation::write_pdf(page, path);
    } catch (const presentation::RenderError &e) {
        throw MailError(QStringLiteral("Nie udało się przygotować pliku PDF: %1").arg(e.message()));
    }
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) throw MailError(QStringLiteral("Nie udało się odczytać pliku PDF."));
    return f.readAll();
}

// 64 random bits in hex after a prefix of 10 characters: at most 26 characters, within the 70 that
// MIME allows a boundary.
QByteArray new_boundary() {
    return "=_tarvalo_" + QByteArray::number(QRandomGenerator::global()->generate64(), 16);
}

}  // namespace

QString default_subject() { return QStringLiteral("Faktura {numer}"); }

QString default_text() {
    return QStringLiteral(
        "Dzień dobry,\n\nw załączniku przesyłamy fakturę {numer} na kwotę {kwota}, płatną do {termin}.\n\nPozdrawiamy");
}

QString filled_template(const QString &text, const Invoice &invoice) {
    const QString currency = invoice.currency.isEmpty() ? QStringLiteral("PLN") : invoice.currency;
    // A missing total is shown as zero and a missing currency as PLN.
    const QString amount = format_money_pl(invoice.total_gross.value_or(0.0)) + QLatin1Char(' ') + currency;
    const QString due = invoice.payment_deadline.isValid()
                            ? invoice.payment_deadline.date().toString(QStringLiteral("dd.MM.yyyy"))
                            : QStringLiteral("—");
    QString out = text;
    // Each placeholder is replaced wherever it occurs; other text in braces stays as typed.
    out.replace(QStringLiteral("{numer}"), invoice.number)
        .replace(QStringLiteral("{kwota}"), amount)
        .replace(QStringLiteral("{termin}"), due);
    return out;
}

// An empty setting means STARTTLS, so leaving encryption unset does not turn it off. Case and
// outer blanks do not matter, and "BRAK" is read as NONE but written back by security_text as
// "NONE".
Security security_from_text(const QString &text) {
    const QString t = text.trimmed().toUpper();
    if (t.isEmpty() || t == QLatin1String("STARTTLS")) return Security::StartTls;
    if (t == QLatin1String("SSL")) return Security::Ssl;
    if (t == QLatin1String("NONE") || t == QLatin1String("BRAK")) return Security::None;
    throw MailError(QStringLiteral("Nieznany rodzaj szyfrowania poczty: %1 (dozwolone: STARTTLS, SSL, NONE).").arg(text));
}

QString security_text(Security s) {
    switch (s) {
    case Security::None: return QStringLiteral("NONE");
    case Security::Ssl: return QStringLiteral("SSL");
    case Security::StartTls: break;
    }
    return QStringLiteral("STARTTLS");
}

SmtpSettings smtp_settings(const CompanyConfig &company) {
    SmtpSettings out;
    out.host = company.smtp_host.trimmed();
    out.security = security_from_text(company.smtp_security);
    // The default port depends on the encryption, so `out.security` must be set first: 465 for
    // SSL, 25 for none, 587 for STARTTLS. A stored port wins over all three.
    out.port = int(company.smtp_port.value_or(out.security == Security::Ssl ? 465 : out.security == Security::None ? 25 : 587));
    out.user = company.smtp_user;
    // No stored password is valid and leaves the field empty; only a stored one that cannot be
    // decrypted is an error.
    if (!company.smtp_password.isEmpty()) {
        const std::optional<QString> plain = SecurityManager::decrypt(company.smtp_password);
        if (!plain) throw MailError(QStringLiteral("Nie można odczytać zapisanego hasła poczty; wpisz je ponownie w ustawieniach."));
        out.password = *plain;
    }
    return out;
}

// Changes only the object passed in; saving it is up to the caller. The old password is replaced
// only once encryption has succeeded.
void set_smtp_password(CompanyConfig &company, const QString &plain) {
    if (plain.isEmpty()) {
        company.smtp_password.clear();
        return;
    }
    const std::optional<QString> token = SecurityManager::encrypt(plain);
    if (!token) throw MailError(QStringLiteral("Nie udało się zaszyfrować hasła poczty."));
    company.smtp_password = *token;
}

Message invoice_message(Session &s, qint64 invoice_id, const QString &recipient) {
    const std::optional<CompanyConfig> company = s.first<CompanyConfig>();
    if (!company) throw MailError(QStringLiteral("Brak danych firmy: uzupełnij ustawienia."));
    std::optional<presentation::InvoicePageData> data = presentation::load_page_data(s, invoice_id, *company);
    if (!data) throw MailError(QStringLiteral("Nie znaleziono faktury o ID %1.").arg(invoice_id));
    const presentation::InvoicePage page = presentation::render_invoice_page(s, *data);
    const Invoice &inv = data->invoice;

    Message m;
    // The mail sender setting wins over the company's e-mail; one of blanks only counts as
    // missing.
    m.from_address = company->mail_from.trimmed().isEmpty() ? company->email.trimmed() : company->mail_from.trimmed();
    if (m.from_address.isEmpty())
        throw MailError(QStringLiteral("Brak adresu nadawcy: podaj e-mail firmy lub adres nadawcy w ustawieniach poczty."));
    m.from_name = company->company_name;
    m.to_address = recipient.trimmed();
    // The name comes from the invoice's contractor even when `recipient` is another address than
    // the contractor's own.
    if (inv.contractor_id) {
        if (const std::optional<Contractor> c = s.get<Contractor>(*inv.contractor_id)) m.to_name = c->name;
    }
    // A template of blanks only falls back to the default too, but one with text is used
    // untrimmed.
    const QString subject = company->mail_subject.trimmed().isEmpty() ? default_subject() : company->mail_subject;
    const QString text = company->mail_text.trimmed().isEmpty() ? default_text() : company->mail_text;
    m.subject = filled_template(subject, inv);
    m.text = filled_template(text, inv);
    const QString stem = safe_file_stem(inv.number);
    m.attachments.push_back({stem + QStringLiteral(".pdf"), "application/pdf", pdf_bytes(page)});
    // An invoice in KSeF goes with its document as KSeF holds it and the link
    // by which the buyer checks it there.
    if (!inv.ksef_number.trimmed().isEmpty() && !inv.ksef_xml.isEmpty()) {
        m.attachments.push_back({stem + QStringLiteral(".xml"), "application/xml", inv.ksef_xml.toUtf8()});
        const presentation::VerificationCodes codes = presentation::verification_codes(inv, *company, inv.ksef_xml);
        // Added after the template is filled, so these lines appear whatever the company's own
        // text says, and nothing in them is taken for a placeholder.
        m.text += QStringLiteral("\n\nNumer KSeF: %1").arg(inv.ksef_number);
        if (!codes.link_one.isEmpty()) m.text += QStringLiteral("\nWeryfikacja faktury w KSeF: %1").arg(codes.link_one);
    }
    return m;
}

EmailLog send_invoice(Session &s, qint64 invoice_id, const std::optional<QString> &to) {
    const std::optional<Invoice> inv = s.get<Invoice>(invoice_id);
    if (!inv) throw MailError(QStringLiteral("Nie znaleziono faktury o ID %1.").arg(invoice_id));
    // A given but blank address is treated like none: the contractor's e-mail is used instead.
    QString recipient = to.value_or(QString()).trimmed();
    if (recipient.isEmpty() && inv->contractor_id) {
        if (const std::optional<Contractor> c = s.get<Contractor>(*inv->contractor_id)) recipient = c->email.trimmed();
    }
    if (recipient.isEmpty())
        throw MailError(QStringLiteral("Nabywca nie ma adresu e-mail: podaj adres odbiorcy."));
    // Only the form is checked. The address is later put between angle brackets and into the To
    // header, where a bracket, blank or line break would change its meaning.
    if (!recipient.contains(QLatin1Char('@')) || recipient.contains(QLatin1Char(' ')) ||
        recipient.contains(QLatin1Char('<')) || recipient.contains(QLatin1Char('>')) || recipient.contains(QLatin1Char('\n')))
        throw MailError(QStringLiteral("Niepoprawny adres e-mail odbiorcy: %1").arg(recipient));

    // Without a company row, defaults stand in here; invoice_message looks the company up again
    // and throws before anything is sent.
    const CompanyConfig company = s.first<CompanyConfig>().value_or(CompanyConfig{});
    // Read before the message is built, so an unreadable password or unknown encryption stops the
    // sending before a PDF is rendered.
    const SmtpSettings settings = smtp_settings(company);
    const Message m = invoice_message(s, invoice_id, recipient);
    // The Date header takes its offset from this value, so it shows Warsaw time: +0100 in winter,
    // +0200 in summer.
    const QDateTime date = clock::now().toTimeZone(QTimeZone(QByteArrayLiteral("Europe/Warsaw")));
    send_smtp(settings, m.from_address, recipient, mime_bytes(m, date, new_boundary()));

    // Reached only when send_smtp did not throw.
    EmailLog entry;
    entry.invoice_id = invoice_id;
    entry.sent_at = clock::now_warsaw();
    entry.recipient = recipient;
    entry.subject = m.subject;
    s.insert(entry);
    s.commit();
    return entry;
}

// Both texts go into one arg() call, so a "%2" inside the recipient is not taken for a place to
// fill.
QString log_text(const EmailLog &entry) {
    return QStringLiteral("Wysłano e-mail do %1 (%2)")
        .arg(entry.recipient, entry.sent_at.toString(QStringLiteral("dd.MM.yyyy HH:mm")));
}

std::vector<EmailLog> sent_log(Session &s, qint64 invoice_id) {
    // Oldest first; the id orders entries with equal times.
    return s.select<EmailLog>(QStringLiteral("invoice_id = ?"), {invoice_id}, QStringLiteral("sent_at, id"));
}

}  // namespace tarvalo::mail
