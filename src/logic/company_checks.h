#pragma once
// The checks of the company's identifiers and contact data, as the settings
// save them and FA(3)/JPK carry them: REGON (9 or 14 digits with check
// digits), a Polish postal code (NN-NNN), an e-mail address, KRS (10 digits),
// BDO (up to 9 digits) and the account number. Each gives why a typed value is
// refused, in Polish, or the empty text; an empty field is never refused.
#include "database/models.h"

#include <QString>
#include <vector>

namespace tarvalo {

QString regon_problem(const QString &typed);
// Only a Polish address (country code empty or "PL") has a fixed form.
QString postal_code_problem(const QString &typed, const QString &country_code);
QString email_problem(const QString &typed);
QString krs_problem(const QString &typed);
QString bdo_problem(const QString &typed);

// A refused field of the company row: its column name and why.
struct FieldProblem {
    QString column;
    QString text;
};
// Every refused field of the row, in the order of the form.
std::vector<FieldProblem> company_problems(const CompanyConfig &company);

}  // namespace tarvalo
