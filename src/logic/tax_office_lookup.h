#pragma once
// The official tax office list (code -> name) bundled with the program.
#include <QString>

namespace tarvalo {

// "Urząd Skarbowy w Bolesławcu" for "0202"; a null QString for a code the list does not hold.
QString tax_office_display_name(const QString &code);

}  // namespace tarvalo
