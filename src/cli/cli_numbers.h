#pragma once
// Whole-number options of the commands ("--year 2026"), checked against their range.
#include "cli/command.h"

#include <optional>

namespace tarvalo::cli {

// The value of `name` when given; UsageError when it is not a number in [min, max].
std::optional<int> optional_int_option(const Args &args, const QString &name, int min, int max);
// The same for an option that must be given.
int int_option(const Args &args, const QString &name, int min, int max);

}  // namespace tarvalo::cli
