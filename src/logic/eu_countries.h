#pragma once
// Polish names of the EU member states, by the code VIES uses.
#include <QString>

namespace tarvalo {

// "Niemcy" for "DE" (also "EL" and "GR" for Greece, "XI" for Northern Ireland); empty for an unknown code.
QString eu_country_name(const QString &code);

}  // namespace tarvalo
