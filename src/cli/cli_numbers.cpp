/*
 * Reads whole-number and date options from a command's parsed arguments and turns bad values into
 * UsageError, which run_command_line answers with the command's usage and exit code 2.
 */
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
    // Must come first: it deals with a missing option, for which the dereference below would have
    // no value.
    args.required(name);
    return *optional_int_option(args, name, min, max);
}

QDate required_date_option(const Args &args, const QString &name) {
    const QString text = args.required(name);
    const QDate d = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
    if (!d.isValid()) throw UsageError(QStringLiteral("Nieprawidłowa data: %1 (oczekiwano RRRR-MM-DD)").arg(text));
    return d;
}

}  // namespace tarvalo::cli
