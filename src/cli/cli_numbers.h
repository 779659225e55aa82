#pragma once
// Whole-number and date options of the commands ("--year 2026", "--from 2026-03-01"), checked.
#include "cli/command.h"

#include <QDate>
#include <optional>

namespace tarvalo::cli {

// The value of `name` when given; UsageError when it is not a number in [min, max].
std::optional<int> optional_int_option(const Args &args, const QString &name, int min, int max);
// The same for an option that must be given.
int int_option(const Args &args, const QString &name, int min, int max);

// A date option that must be given as RRRR-MM-DD; UsageError otherwise.
QDate required_date_option(const Args &args, const QString &name);

}  // namespace tarvalo::cli
