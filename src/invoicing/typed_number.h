#pragma once
// A sales number typed instead of the proposal (tarvalo-cli invoice save), read
// against the numbering template and the issue dates of its neighbours, so that
// it neither breaks the date order nor pulls the next proposals far ahead.
#include "database/session.h"
#include "invoicing/invoice_draft.h"

#include <optional>

namespace tarvalo {

struct TypedNumber {
    // The position in the sequence the text stands for, when it takes one.
    std::optional<long long> sequence_number;
    // Confirmed as an exception: later proposals do not count it.
    bool outside_sequence = false;
};

// For a new sale with a typed number. A number of the template whose position
// lies between neighbours dated around the issue date takes that position; one
// dated out of order is refused (InvoiceSaveError with the Number field); one
// further ahead than the next free number, or one the template does not write,
// is a question (InvoiceSaveError::is_question) until the draft confirms it,
// and is then kept outside the sequence.
TypedNumber check_typed_number(Session &session, const InvoiceDraft &draft);

}  // namespace tarvalo
