/*
 * Turns a settlement thread into the data of a bank transfer, and that data into the text of a
 * payment QR code or a reason why there is none. transfer_data picks recipient, account, title and
 * amounts from the root, the latest document, the contractor and the company; bank_qr then works
 * from its result and a separately given account text. save_thread_account uses transfer_data as
 * well, to learn which document's account number it must change. Only that last function writes to
 * the database, and it leaves the commit to the caller.
 */
#include "settlements/settlement_transfer.h"

#include "logic/bank_account.h"
#include "logic/money.h"
#include "logic/tax_offices.h"
#include "logic/text_utils.h"
#include "settlements/settlement_payment.h"

#include <algorithm>
#include <cmath>

namespace tarvalo {
namespace {
// The second test drops digits of other scripts, which isDigit accepts as well. "123-456-78-90"
// gives "1234567890".
QString digits_of(const QString &text) {
    QString out;
    for (QChar c : text)
        if (c.isDigit() && c.unicode() < 128) out += c;
    return out;
}

// Blank parts are dropped before joining, so a missing postal code or city leaves no stray
// separator.
QString joined(const QStringList &parts, const QString &sep) {
    QStringList kept;
    for (const QString &p : parts)
        if (!p.trimmed().isEmpty()) kept << p.trimmed();
    return kept.join(sep);
}

// A field of the code: "|" would end it early; cut to what the standard holds.
QString field(QString value, int length) {
    // Bars go first, so the cut counts only characters that stay.
    value.remove(QLatin1Char('|'));
    return value.left(length);
}
}  // namespace

TransferData transfer_data(const SettlementThread &thread, const std::optional<CompanyConfig> &company) {
    TransferData d;
    const Invoice &root = thread.root;
    const Invoice &latest = thread.latest();
    d.number = root.number;
    d.currency = root.currency.isEmpty() ? QStringLiteral("PLN") : root.currency;
    // On a sale the company is the one to be paid, so recipient and NIP come from its settings;
    // otherwise they come from the contractor.
    if (root.category == InvoiceCategory::SALES) {
        if (company) {
            d.recipient = company->company_name;
            d.address = joined({company->address, joined({company->postal_code, company->city}, QStringLiteral(" "))},
                               QStringLiteral(", "));
            d.recipient_nip = digits_of(company->nip);
        }
        d.account = latest.bank_account_number.trimmed();
        if (d.account.isEmpty() && company) d.account = company->bank_account.trimmed();
        // This names the latest document even when the account fell back to the company's, so
        // save_thread_account writes a new number to that document.
        d.account_document_id = latest.id;
    } else {
        if (thread.contractor) {
            d.recipient = thread.contractor->name;
            d.address = joined({thread.contractor->address, thread.contractor->postal_code, thread.contractor->city},
                               QStringLiteral(" "));
            d.recipient_nip = digits_of(thread.contractor->nip);
        }
        d.account = root.bank_account_number.trimmed();
        // A purchase takes its account from the root, not from a later correction.
        d.account_document_id = root.id;
    }
    // A number starting with "Podatek" is enough, whatever the type; the comparison is
    // case-sensitive.
    const bool tax = root.type == InvoiceType::PODATEK || root.number.startsWith(QLatin1String("Podatek"));
    if (tax) {
        // Not the placeholder contractor of a manual entry: the tax office, through the company's micro-account.
        d.tax_transfer = true;
        d.recipient = company ? tax_office_name(company->tax_office_code) : QString();
        if (d.recipient.isEmpty()) d.recipient = QStringLiteral("Urząd Skarbowy");
        d.address = QString();
        d.recipient_nip = company ? digits_of(company->nip) : QString();
        // Replaces the account chosen above, while account_document_id keeps its value. Without
        // company settings the account stays empty.
        d.account = company ? tax_micro_account(company->nip) : QString();
    }
    // Only a valid account is regrouped; other text stays as stored, so that it can still be
    // shown.
    if (const BankAccount read = read_bank_account(d.account); read.valid()) d.account = read.grouped();
    d.title = tax ? root.number : QStringLiteral("Faktura ") + root.number;
    QString corrections;
    if (thread.corrections() > 0) {
        QStringList numbers;
        // Starts at 1 because the first document is the root, whose number is already in the
        // title.
        for (size_t i = 1; i < thread.documents.size(); ++i) numbers << thread.documents[i].number;
        corrections = QStringLiteral("Korekty: ") + numbers.join(QStringLiteral(", "));
        d.title += QStringLiteral(" / ") + corrections;
    }
    // Signed: negative for an overpaid thread and exactly 0 for a settled one.
    d.remaining = thread.status().remaining;
    d.split_payment = root.is_split_payment;
    if (d.split_payment) {
        // Each correction stores the whole invoice as corrected: the latest document says what VAT is due.
        const double gross = latest.total_gross.value_or(0.0);
        const double vat_due = gross - latest.total_net.value_or(0.0);
        // Gross 123, net 100 and 61.50 still due give 61.50 * 23 / 123 = 11.50 of VAT. The guard
        // keeps the division away from a zero gross, and the minimum keeps the share within both
        // the VAT and the remainder.
        if (gross > 0.01 && d.remaining > 0.0 && vat_due > 0.0) {
            // What was paid so far paid VAT and net in the invoice's proportion.
            d.vat_part = std::min({d.remaining * vat_due / gross, vat_due, d.remaining});
            // Taken as the difference, so both parts add up to the remainder: 61.50 - 11.50 =
            // 50.00.
            d.net_part = d.remaining - d.vat_part;
        }
        d.split.vat = d.vat_part;
        d.split.nip = d.recipient_nip;
        d.split.invoice = root.number.isEmpty() ? QStringLiteral("BRAK") : root.number;
        // Stays empty without corrections, and message() then leaves out the /TXT/ part.
        d.split.text = corrections;
    }
    return d;
}

QString SplitPaymentMessage::message() const {
    // A VAT share of 11.50 is written as 11,50. The three values go in through a single arg call,
    // so a "%1" inside an invoice number is not replaced in turn.
    QString m = QStringLiteral("/VAT/%1/IDC/%2/INV/%3")
                    .arg(format_money(vat).replace(QLatin1Char('.'), QLatin1Char(',')), nip, invoice);
    if (!text.isEmpty()) m += QStringLiteral("/TXT/") + text;
    return m;
}

// The first refusal that applies wins, so the order decides what the user reads: a paid thread is
// reported before a missing account, and a foreign account before a foreign currency. The account
// comes from account_text, not from data.account.
BankQr bank_qr(const TransferData &data, const QString &account_text) {
    BankQr qr;
    qr.caption = data.split_payment ? QStringLiteral("Kod MPP (ZBP)") : QStringLiteral("Przelew standardowy");
    const BankAccount account = read_bank_account(account_text);
    const double amount = round_money(data.remaining);
    if (amount <= 0.0) {
        qr.refusal = QStringLiteral("Należność zapłacona.");
    } else if (data.tax_transfer) {
        qr.refusal = QStringLiteral("Podatek wpłaca się przelewem podatkowym na mikrorachunek podatkowy (identyfikator: "
                                    "NIP %1), którego kod płatności (ZBP) nie przenosi: zleć w banku przelew do urzędu "
                                    "skarbowego z danych obok.")
                         .arg(data.recipient_nip);
    } else if (account.kind == AccountKind::None) {
        qr.refusal = QStringLiteral("Wprowadź numer konta, aby wygenerować kod QR.");
    } else if (account.kind == AccountKind::Invalid) {
        qr.refusal = account.problem;
    } else if (account.kind == AccountKind::Foreign) {
        // The ZBP code carries a Polish account only; a bank would read the digits as one.
        qr.refusal = QStringLiteral("Kod płatności (ZBP) służy tylko do przelewów na rachunki w Polsce, a %1 jest "
                                    "rachunkiem zagranicznym: zleć przelew zagraniczny z danych powyżej.")
                         .arg(account.grouped());
    } else if (data.currency.compare(QLatin1String("PLN"), Qt::CaseInsensitive) != 0) {
        qr.refusal = QStringLiteral("Kod płatności obsługuje tylko kwoty w PLN (waluta dokumentu: %1).").arg(data.currency);
    } else if (amount > 9999.99) {
        // The limit also fits the amount field below: 9999.99 is 999999 grosze, exactly six
        // digits.
        qr.refusal = QStringLiteral("Kwota %1 zł przekracza 9999,99 zł, największą kwotę kodu płatności.").arg(format_money_pl(amount));
    } else if (const QString m = data.split.message();
               data.split_payment && (m.size() > kZbpTitleLength || m.contains(QLatin1Char('|')))) {
        qr.refusal = QStringLiteral("Komunikat przelewu VAT ma %1 znaków, a kod płatności (ZBP) mieści w tytule %2: "
                                    "zleć przelew VAT w banku, przepisując dane komunikatu.")
                         .arg(m.size())
                         .arg(kZbpTitleLength);
    }
    // With a refusal the code text is left unset, so callers should look at the refusal first.
    if (!qr.refusal.isEmpty()) return qr;
    // Rounded, not truncated: 19.99 * 100 can come out just below 1999 in floating point.
    const long long grosze = std::llround(amount * 100.0);
    const QString title = data.split_payment ? data.split.message() : data.title;
    // The position of a field gives its meaning, so the three empty ones at the end must stay;
    // they leave three bars after the title. The amount is padded with zeros: 61.50 becomes
    // 006150.
    qr.text = QStringList{field(data.recipient_nip, 10),
                          QStringLiteral("PL"),
                          account.number,
                          QStringLiteral("%1").arg(grosze, 6, 10, QLatin1Char('0')),
                          field(data.recipient, 20),
                          field(title, kZbpTitleLength),
                          QString(),
                          QString(),
                          QString()}
                  .join(QLatin1Char('|'));
    return qr;
}

void save_thread_account(Session &s, qint64 invoice_id, const QString &account_text) {
    // Checked and written under one lock: a send that stored a KSeF number meanwhile is seen.
    s.begin_write();
    const std::optional<SettlementThread> thread = load_settlement_thread(s, invoice_id);
    if (!thread) throw SettlementError(QStringLiteral("Błąd"), QStringLiteral("Nie znaleziono wpisu."));
    const BankAccount account = read_bank_account(account_text);
    // An empty account is refused here, so this function cannot be used to clear a stored number.
    if (account.kind == AccountKind::None)
        throw SettlementError(QStringLiteral("Błąd"), QStringLiteral("Nieprawidłowy numer konta (wymagane 26 cyfr)."));
    if (!account.valid()) throw SettlementError(QStringLiteral("Błąd"), account.problem);
    // No company is needed: the tax flag and the target document depend on the thread alone.
    const TransferData data = transfer_data(*thread, std::nullopt);
    if (data.tax_transfer) {
        throw SettlementError(QStringLiteral("Błąd"),
                              QStringLiteral("Podatek wpłaca się na mikrorachunek podatkowy wyliczany z NIP firmy; "
                                             "tego numeru konta nie zmienia się tutaj."));
    }
    const qint64 target = data.account_document_id;
    // The KSeF check below must judge the document that will be changed, which for a sale is the
    // latest correction and not the root.
    std::optional<Invoice> doc = s.get<Invoice>(target);
    if (!doc) throw SettlementError(QStringLiteral("Błąd"), QStringLiteral("Nie znaleziono wpisu."));
    if (!doc->ksef_number.trimmed().isEmpty() || doc->is_sent_to_ksef) {
        throw SettlementError(QStringLiteral("Operacja zablokowana"),
                              QStringLiteral("Nie można zmienić numeru konta dokumentu wysłanego do KSeF.\n"
                                             "Dokument w KSeF zawiera już numer konta; zmiana wymaga faktury korygującej."));
    }
    // The stored document names the old account: the next send makes a new one.
    // Only these columns: a payment booked meanwhile stays.
    s.exec(QStringLiteral("UPDATE invoices SET bank_account_number = ?, ksef_xml = NULL WHERE id = ?"),
           {account.number, doc->id});
}

}  // namespace tarvalo
