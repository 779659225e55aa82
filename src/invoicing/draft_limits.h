#pragma once
// The bounds of what a draft may hold, as the FA(3) schema bounds the document
// it becomes: the length of each text, and a VAT rate that is a rate and the
// rate its name says. Checked by every save (editor, command line) before
// anything is read from the database.
#include "invoicing/invoice_draft.h"

#include <QString>

namespace tarvalo {

// The longest text of each kind the FA(3) schema takes.
constexpr int kShortTextMax = 256;   // TZnakowy: numbers, place, references, units, reasons
constexpr int kLineNameMax = 512;    // TZnakowy512: the name of a line (P_7)
constexpr int kCodeMax = 50;         // TZnakowy50: index, PKWiU
constexpr int kNotesMax = 3500;      // TTekstowy: the footer the notes go to

// Throws InvoiceSaveError (a refusal naming the field and row) for a text
// longer than its bound or a VAT rate outside 0–100 % or other than the
// percentage its name spells ("23%" is 0.23).
void check_draft_limits(const InvoiceDraft &draft);

}  // namespace tarvalo
