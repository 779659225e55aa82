#include "settlements/settlement_transfer.h"

#include "logic/bank_account.h"
#include "logic/money.h"
#include "logic/text_utils.h"
#include "settlements/settlement_payment.h"

#include <cmath>

namespace tarvalo {
namespace {
QString digits_of(const QString &text) {
    QString out;
    for (QChar c : text)
        if (c.isDigit() && c.unicode() < 128) out += c;
    return out;
}

QString joined(const QStringList &parts, const QString &sep) {
    QStringList kept;
    for (const QString &p : parts)
        if (!p.trimmed().isEmpty()) kept << p.trimmed();
    return kept.join(sep);
}

// A field of the code: "|" would end it early; cut to what the standard holds.
QString field(QString value, int length) {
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
    if (root.category == InvoiceCategory::SALES) {
        if (company) {
            d.recipient = company->company_name;
            d.address = joined({company->address, joined({company->postal_code, company->city}, QStringLiteral(" "))},
                               QStringLiteral(", "));
            d.recipient_nip = digits_of(company->nip);
        }
        d.account = latest.bank_account_number.trimmed();
        if (d.account.isEmpty() && company) d.account = company->bank_account.trimmed();
        d.account_document_id = latest.id;
    } else {
        if (thread.contractor) {
            d.recipient = thread.contractor->name;
            d.address = joined({thread.contractor->address, thread.contractor->postal_code, thread.contractor->city},
                               QStringLiteral(" "));
            d.recipient_nip = digits_of(thread.contractor->nip);
        }
        d.account = root.bank_account_number.trimmed();
        d.account_document_id = root.id;
    }
    if (const BankAccount read = read_bank_account(d.account); read.valid()) d.account = read.grouped();
    const bool tax = root.type == InvoiceType::PODATEK || root.number.startsWith(QLatin1String("Podatek"));
    d.title = tax ? root.number : QStringLiteral("Faktura ") + root.number;
    if (thread.corrections() > 0) {
        QStringList numbers;
        for (size_t i = 1; i < thread.documents.size(); ++i) numbers << thread.documents[i].number;
        d.title += QStringLiteral(" / Korekty: ") + numbers.join(QStringLiteral(", "));
    }
    d.remaining = thread.status().remaining;
    d.split_payment = root.is_split_payment;
    if (d.split_payment) {
        double net = 0.0, gross = 0.0;
        for (const Invoice &doc : thread.documents) {
            net += doc.total_net.value_or(0.0);
            gross += doc.total_gross.value_or(0.0);
        }
        if (gross > 0.01) {
            d.vat_part = d.remaining * (gross - net) / gross;
            d.net_part = d.remaining - d.vat_part;
        }
    }
    return d;
}

QString split_payment_title(const TransferData &data) {
    return QStringLiteral("/VAT/%1/IDC/%2/INV/%3/TXT/%4")
        .arg(format_money(data.vat_part).replace(QLatin1Char('.'), QLatin1Char(',')), data.recipient_nip,
             data.number.isEmpty() ? QStringLiteral("BRAK") : data.number, data.title);
}

BankQr bank_qr(const TransferData &data, const QString &account_text) {
    BankQr qr;
    qr.caption = data.split_payment ? QStringLiteral("Kod MPP (ZBP)") : QStringLiteral("Przelew standardowy");
    const BankAccount account = read_bank_account(account_text);
    const double amount = round_money(data.remaining);
    if (amount <= 0.0) {
        qr.refusal = QStringLiteral("Należność zapłacona.");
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
        qr.refusal = QStringLiteral("Kwota %1 zł przekracza 9999,99 zł, największą kwotę kodu płatności.").arg(format_money_pl(amount));
    }
    if (!qr.refusal.isEmpty()) return qr;
    const long long grosze = std::llround(amount * 100.0);
    const QString title = data.split_payment ? split_payment_title(data) : data.title;
    qr.text = QStringList{field(data.recipient_nip, 10),
                          QStringLiteral("PL"),
                          account.number,
                          QStringLiteral("%1").arg(grosze, 6, 10, QLatin1Char('0')),
                          field(data.recipient, 20),
                          field(title, 32),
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
    if (account.kind == AccountKind::None)
        throw SettlementError(QStringLiteral("Błąd"), QStringLiteral("Nieprawidłowy numer konta (wymagane 26 cyfr)."));
    if (!account.valid()) throw SettlementError(QStringLiteral("Błąd"), account.problem);
    const qint64 target = transfer_data(*thread, std::nullopt).account_document_id;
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
