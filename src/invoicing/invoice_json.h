#pragma once
// Invoices as JSON for other programs: a draft read from JSON (what
// `tarvalo-cli invoice save` stores through the editor's saving), a stored
// invoice with its items and payment parts, and the list rows.
#include "database/session.h"
#include "invoicing/invoice_draft.h"
#include "logic/invoice_list.h"

#include <QJsonArray>
#include <QJsonObject>
#include <stdexcept>

namespace tarvalo {

// A JSON document that does not describe a draft; the message is Polish.
class InvoiceJsonError : public std::runtime_error {
public:
    explicit InvoiceJsonError(const QString &m) : std::runtime_error(m.toStdString()), message_(m) {}
    const QString &message() const { return message_; }

private:
    QString message_;
};

// The draft the editor would hold after loading (company defaults, or the
// stored invoice for edit/duplicate/correction) with the members of `json`
// laid over it. Rates may be given by name, by fraction or both (the other is
// found in the rate table). Without "payments" a single payment row follows the
// gross total, as in the editor.
InvoiceDraft draft_from_json(Session &session, const QJsonObject &json);

// Every column of the invoice, snapshots as objects, flags as booleans, plus
// "items" and "payment_breakdowns" in stored order.
QJsonObject invoice_to_json(Session &session, const Invoice &invoice);

// A row of the list: id, type, number, ksef_number, date, counterparty,
// net, gross, ksef_status (display texts), plus category.
QJsonObject listed_invoice_json(const Invoice &invoice, const QString &counterparty, const ListedAmounts &amounts);

}  // namespace tarvalo
