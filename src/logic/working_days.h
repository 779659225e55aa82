#pragma once
// Polish working days: not Saturday, Sunday or a public holiday (the statutory
// list, Easter's movable feasts included; 24 December from 2025).
#include <QDate>

namespace tarvalo {

bool is_polish_public_holiday(const QDate &day);
bool is_working_day(const QDate &day);
// The first working day after `day`.
QDate next_working_day(const QDate &day);

}  // namespace tarvalo
