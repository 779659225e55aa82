#pragma once
// Choosing the invoice's contractor from the stored ones, or creating one on
// the spot from a country code and a tax number with the registers' findings
// pre-filled into the contractor form.
#include "database/models.h"
#include "database/session.h"

#include <optional>

class QWidget;

namespace tarvalo::gui {

// The chosen or created contractor; nullopt when the user chose nothing.
std::optional<Contractor> choose_contractor(QWidget *parent, Session &session);

// The new-contractor flow alone: NIP entry, look-ups, the form, storing.
std::optional<Contractor> create_contractor(QWidget *parent, Session &session);

}  // namespace tarvalo::gui
