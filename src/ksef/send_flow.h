#pragma once
// Sending one sales invoice to KSeF: what the screen asks, the document (checked
// against the FA(3) schema and stored before anything leaves the machine), the
// send itself (run on a worker thread) and storing its outcome.
#include "ksef/client.h"
#include "ksef/flow_notice.h"

#include <QByteArray>
#include <QString>

namespace tarvalo::ksef {

struct SendTarget {
    qint64 invoice_id = 0;
    QString number;
    QString environment;  // the configured ksef_environment, as the question shows it
};

// The invoice and the configuration exist; throws FlowRefusal otherwise.
SendTarget send_target(qint64 invoice_id);
// "Czy wysłać fakturę {number} do KSeF?\n(Środowisko: {environment})"
QString send_question(const SendTarget &target);

// The bytes to send: the stored document, or one generated now. Either must
// pass the FA(3) schema; a generated one is stored (committed) before it is
// returned. Throws FlowRefusal.
QByteArray send_document(qint64 invoice_id);

// The worker's part, in its own database session and client: reads the
// configuration, logs in and sends. Never throws.
// `offline`: see send_offline.
SendResult run_send(const QByteArray &document, const KsefClientOptions &options = {}, bool offline = false);
// Whether the invoice goes as an offline one: it was handed out (printed,
// saved as PDF) before it had a KSeF number.
bool send_offline(qint64 invoice_id);

struct SendStored {
    FlowNotice notice;
    bool stored = false;  // the invoice now carries the KSeF number
    bool offer_upo = false;  // KSeF gave a UPO link: the screen asks whether to fetch it now
};

// Stores a successful result on the invoice (number, environment, UPO link,
// upo_datum, KSeF references) and says what to show. A number that cannot be
// stored is shown as an error carrying the number.
SendStored finish_send(qint64 invoice_id, const SendResult &result);

}  // namespace tarvalo::ksef
