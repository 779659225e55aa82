#pragma once
// What KSeF reads from and checks in a received FA(3) document.
#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>

namespace ksef_sim {

struct InvoiceFacts {
    QString seller_nip, seller_name;
    QString buyer_id_type = QStringLiteral("None");  // Nip, VatUe, Other, None
    QString buyer_id, buyer_name;
    QString currency;
    QDate issue_date;        // P_1
    QString invoice_number;  // P_2
    QString rodzaj;          // RodzajFaktury as written (VAT, KOR, ...)
    double net = 0, vat = 0, gross = 0;
    QString invoice_type() const;  // the API's name: Vat, Kor, Zal, ...
};

struct DocumentCheck {
    int code = 0;  // 0: accepted; 430 file verification error, 450 semantic error
    QString description;
    QStringList details;
    InvoiceFacts facts;
};

// Encoding, prolog and processing instructions, the FA(3) schema, then the facts.
DocumentCheck check_invoice_document(const QByteArray &xml);

}  // namespace ksef_sim
