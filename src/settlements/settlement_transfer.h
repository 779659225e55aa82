#pragma once
// Transfer data of a settlement thread and the bank payment code (the ZBP
// standard of Polish banking applications).
#include "database/models.h"
#include "database/session.h"
#include "settlements/settlement_thread.h"

#include <optional>

namespace tarvalo {

// The "komunikat przelewu VAT" of a split payment: the fields of a bank's
// split-payment form, and the message they make.
struct SplitPaymentMessage {
    double vat = 0.0;  // VAT: the VAT still unpaid of the thread
    QString nip;       // IDC: the seller's NIP, digits
    QString invoice;   // INV: the root's number ("BRAK" when it has none)
    QString text;      // TXT: free text, optional: the corrections' numbers
    // "/VAT/80,00/IDC/5260250274/INV/FV/1/2026" and "/TXT/{text}" when there is a text.
    QString message() const;
};

struct TransferData {
    QString recipient;
    QString address;
    QString account;       // as a form shows it ("61 1090 ...", "DE89 3704 ..."); may be empty
    // The document whose account is used and where a corrected one is saved:
    // a sale's latest document (the one the buyer pays by), a purchase's root.
    qint64 account_document_id = 0;
    QString title;         // "Faktura FV/1/2026 / Korekty: KOR/1/2026"
    QString recipient_nip;  // digits of the seller's NIP (a tax: of the company, the payer)
    QString number;        // the root's number
    QString currency;
    double remaining = 0.0;  // 0 when the thread is settled
    bool split_payment = false;
    // Of the remaining amount: the VAT still unpaid of the thread (the latest
    // document's VAT, in the share of its gross total still to pay) and the rest.
    double net_part = 0.0;
    double vat_part = 0.0;
    SplitPaymentMessage split;  // for a split payment
    // A tax (a "Podatek" entry): paid to the company's own micro-account as a
    // tax transfer to the tax office, which names the payer by `recipient_nip`
    // (the company's NIP); the ZBP code has no fields for it.
    bool tax_transfer = false;
};

TransferData transfer_data(const SettlementThread &thread, const std::optional<CompanyConfig> &company);

// The code text, or why there is none (a Polish sentence for the code area).
struct BankQr {
    QString text;
    QString refusal;
    QString caption;  // "Kod MPP (ZBP)" or "Przelew standardowy"
};
// Nine fields: NIP|PL|account|amount in grosze (six digits)|name (20)|title (32)|||,
// every "|" removed from the values. Only for a Polish account (NRB, checked)
// and an amount in PLN up to 9 999.99. A split payment carries its whole
// message in the title, so it has a code only when the message fits the 32
// characters of the field; a cut message would send the VAT astray.
BankQr bank_qr(const TransferData &data, const QString &account_text);

// The ZBP title field's length.
inline constexpr int kZbpTitleLength = 32;

// Stores the account typed in the dialog on the document the transfer data
// takes it from (TransferData::account_document_id): a checked NRB as its 26
// digits or a checked IBAN, never on a document sent to KSeF; an unsent
// document's stored FA(3) is dropped so that the next send carries the new
// account. Throws SettlementError.
void save_thread_account(Session &s, qint64 invoice_id, const QString &account_text);

}  // namespace tarvalo
