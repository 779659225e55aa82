#pragma once
// Dates in the Polish display form ("05.01.2027"), as lists, forms and the printed
// page show them. Files keep their own forms (ISO dates in FA(3) and JPK).
#include <QDate>
#include <QDateTime>
#include <QString>

namespace tarvalo {

// "05.01.2027"; an invalid date gives an empty text.
QString format_date_pl(const QDate &date);
// The day of a stored moment, as above.
QString format_date_pl(const QDateTime &moment);

}  // namespace tarvalo
