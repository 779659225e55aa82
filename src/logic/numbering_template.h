#pragma once
// Numbering templates as the settings edit them: switching a template between
// yearly and monthly numbering keeps the user's own text around the placeholders.
#include "database/enums.h"

#include <QString>

namespace tarvalo {

// To MONTHLY: a template without "{miesiac}" gets it before every "{rok}" (or
// "/{miesiac}" at the end when it has no "{rok}"). To YEARLY: every "{miesiac}"
// goes, with the slash that joined it ("{nr}-{miesiac}/{rok}" -> "{nr}-{rok}"). Then doubled "/" and "-" left behind are joined and slashes at both
// ends removed: "KOR/{nr}/{rok}" <-> "KOR/{nr}/{miesiac}/{rok}".
QString template_for_period(const QString &template_text, PeriodType period);

// Why a template cannot number invoices, in Polish, or the empty text: it must
// hold "{nr}" exactly once (without it every invoice of a period gets the same
// number), and no placeholder but "{nr}", "{rok}", "{miesiac}" and "{mm}" nor
// a stray brace.
QString numbering_template_problem(const QString &template_text);

}  // namespace tarvalo
