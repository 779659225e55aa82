#pragma once
// Fetching the UPO of a sent invoice and storing it with the invoice. The
// stored link expires after a few days; then the current one is asked for.
#include "ksef/client.h"
#include "ksef/flow_notice.h"

namespace tarvalo::ksef {

struct UpoFetch {
    bool stored = false;  // upo_xml (and upo_datum from the UPO) stored
    // What to show when nothing was stored.
    int code = 0;
    QString description;
    QString reference;
};

// Throws FlowRefusal when the invoice is missing or has no KSeF number.
// Storing nothing is not an error: the result says why.
UpoFetch fetch_upo(qint64 invoice_id, const KsefClientOptions &options = {});

// "Status KSeF ({code})" / "Status: {description}\nNr Ref: {reference}"
FlowNotice upo_status_notice(const UpoFetch &fetch);

}  // namespace tarvalo::ksef
