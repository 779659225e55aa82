#include "cli/cli_numbers.h"

namespace tarvalo::cli {

std::optional<int> optional_int_option(const Args &args, const QString &name, int min, int max) {
    const auto text = args.option(name);
    if (!text) return std::nullopt;
    bool ok = false;
    const int v = text->toInt(&ok);
    if (!ok || v < min || v > max) {
        throw UsageError(QStringLiteral("Nieprawidłowa wartość %1: %2 (dozwolone %3–%4)").arg(name, *text).arg(min).arg(max));
    }
    return v;
}

int int_option(const Args &args, const QString &name, int min, int max) {
    args.required(name);
    return *optional_int_option(args, name, min, max);
}

}  // namespace tarvalo::cli
