// tarvalo-cli words AMOUNT: the amount in Polish words, as on an invoice.
#include "cli/command.h"
#include "logic/money.h"
#include "logic/number_utils.h"

namespace tarvalo::cli {
namespace {
int run_words(Context &ctx, const QStringList &argv) {
    // The command has no options: a leading minus belongs to the amount, even when
    // what follows is not a number ("-abc" is answered like "abc").
    const bool separated = !argv.isEmpty() && argv.first() == QLatin1String("--");
    Args args(separated ? argv : QStringList{QStringLiteral("--")} + argv, {});
    args.expect_positional(1, 1);
    const QString text = args.positional_at(0, QStringLiteral("KWOTA"));
    // What the desktop helper answers for unreadable text ("abc PLN") is no result here.
    bool ok = false;
    const double amount = parse_amount(text, &ok);
    if (!ok) throw UsageError(QStringLiteral("Nieprawidłowa kwota: %1 (oczekiwano liczby, np. 12,50)").arg(text));
    if (!amount_in_words_range(amount)) {
        throw CommandError(QStringLiteral("Kwota %1 jest poza zakresem zapisu słownego.").arg(text));
    }
    ctx.out << amount_to_words(amount) << "\n";
    return 0;
}
const Registrar reg({QStringLiteral("words"), QStringLiteral("words KWOTA  — kwota słownie (np. 12,50 lub -15.5)"),
                     run_words});
}  // namespace
}  // namespace tarvalo::cli
