#pragma once
// Transfer data of a settlement thread and the bank payment code (the ZBP
// standard of Polish banking applications).
#include "database/models.h"
#include "database/session.h"
#include "settlements/settlement_thread.h"

#include <optional>

namespace tarvalo {

struct TransferData {
    QString recipient;
    QString address;
    QString account;       // as a form shows it ("61 1090 ...", "DE89 3704 ..."); may be empty
    // The document whose account is used and where a corrected one is saved:
    // a sale's latest document (the one the buyer pays by), a purchase's root.
    qint64 account_document_id = 0;
    QString title;         // "Faktura FV/1/2026 / Korekty: KOR/1/2026"
    QString recipient_nip;  // digits of the seller's NIP
    QString number;        // the root's number
    QString currency;
    double remaining = 0.0;  // 0 when the thread is settled
    bool split_payment = false;
    double net_part = 0.0;
    double vat_part = 0.0;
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
// and an amount in PLN up to 9 999.99.
BankQr bank_qr(const TransferData &data, const QString &account_text);

// "/VAT/12,34/IDC/5260250274/INV/FV/1/2026/TXT/Faktura FV/1/2026" before it is cut.
QString split_payment_title(const TransferData &data);

// Stores the account typed in the dialog on the document the transfer data
// takes it from (TransferData::account_document_id): a checked NRB as its 26
// digits or a checked IBAN, never on a document sent to KSeF; an unsent
// document's stored FA(3) is dropped so that the next send carries the new
// account. Throws SettlementError.
void save_thread_account(Session &s, qint64 invoice_id, const QString &account_text);

}  // namespace tarvalo
