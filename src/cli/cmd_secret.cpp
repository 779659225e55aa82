// tarvalo-cli secret encrypt TEXT | secret decrypt TOKEN: the program's own
// secret tokens, with the key the desktop program uses on this computer.
#include "cli/command.h"
#include "logic/security.h"

namespace tarvalo::cli {
namespace {
int run_secret(Context &ctx, const QStringList &argv) {
    Args args(argv, {});
    args.expect_positional(2, 2);
    const QString action = args.positional_at(0, QStringLiteral("encrypt|decrypt"));
    const QString value = args.positional_at(1, action == QLatin1String("decrypt") ? QStringLiteral("TOKEN")
                                                                                    : QStringLiteral("TEXT"));
    if (action != QLatin1String("encrypt") && action != QLatin1String("decrypt"))
        throw UsageError(QStringLiteral("Nieznana czynność: %1 (dozwolone: encrypt, decrypt)").arg(action));
    // Empty input has no token and no plain text: print nothing.
    if (value.isEmpty()) return 0;
    if (action == QLatin1String("encrypt")) {
        const auto token = SecurityManager::encrypt(value);
        if (!token) throw CommandError(QStringLiteral("Nie udało się zaszyfrować tekstu."));
        ctx.out << *token << "\n";
    } else {
        const auto text = SecurityManager::decrypt(value);
        if (!text) throw CommandError(QStringLiteral("Nie udało się odszyfrować tokenu (inny klucz lub uszkodzony token)."));
        ctx.out << *text << "\n";
    }
    return 0;
}
const Registrar reg({QStringLiteral("secret"),
                     QStringLiteral("secret encrypt TEKST | secret decrypt TOKEN  — szyfruje lub odszyfrowuje sekret"),
                     run_secret});
}  // namespace
}  // namespace tarvalo::cli
