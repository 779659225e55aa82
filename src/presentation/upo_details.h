#pragma once
// The KSeF status of an invoice and the fields of its stored UPO, as the
// preview's KSeF/UPO tab shows them.
#include "database/models.h"

#include <QString>

namespace tarvalo::presentation {

enum class KsefState { NotSent, Downloaded, Confirmed, AwaitingUpo };
KsefState ksef_state(const Invoice &invoice);

struct UpoFields {
    QString seller_nip, ksef_number, invoice_number, issue_date, sent_date, assigned_date, hash, mode, receiver,
        session_reference;
    QString parse_error;  // set when the UPO could not be read
};

// Every field "-" until found: the first element of that local name below the
// root in the root's namespace; failing that, the first element of the whole
// document whose tag ends with the name.
UpoFields read_upo_fields(const QString &upo_xml);

// Four spaces per level after an XML declaration; the text itself when it does not parse.
QString reindented_xml(const QString &xml);

}  // namespace tarvalo::presentation
