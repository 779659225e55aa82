#pragma once
// The VAT rates an invoice chooses from: the stored table, filled with the nine
// default rates when it is empty; and the rules a rate of the table keeps (a
// value from 0 to 100 %, a name of its own, no deletion while a line uses it).
#include "database/models.h"
#include "database/session.h"
#include "logic/rate_kind.h"

#include <optional>
#include <vector>

namespace tarvalo {

// All rates in id order; an empty table gets the nine defaults first (inserted and
// committed on their own, before any other write of the session).
std::vector<VatRate> vat_rates_seeded(Session &session);

// The rate of that name (exact text), else none.
std::optional<VatRate> rate_named(const std::vector<VatRate> &rates, const QString &name);
// The first rate within 0.001 of `rate`, else none.
std::optional<VatRate> rate_valued(const std::vector<VatRate> &rates, double rate);

// The kind of a stored rate: its own, or for one stored without a kind the kind its name meant.
RateKind rate_kind_of(const VatRate &rate);

// A rate's value as typed, in per cent ("23", "23 %", "8,5"): the fraction (0.23, 0.085), or
// nullopt for text that is no number or a value outside 0 to 100 %.
std::optional<double> rate_from_percent(const QString &text);
// A stored fraction in per cent as the lists show it: "23%", "8,5%", "0%".
QString percent_text(double rate);

// The stored invoice lines that use the VAT rate of that name, or the lump-sum rate of that value.
qint64 lines_using_vat_rate(Session &session, const QString &name);
qint64 lines_using_lump_sum_rate(Session &session, double rate);

// Whether `name` (trimmed, in any letter case) is already one of `names`.
bool rate_name_taken(const QStringList &names, const QString &name);

}  // namespace tarvalo
