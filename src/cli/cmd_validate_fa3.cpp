// tarvalo-cli validate-fa3: checks any file against the bundled FA(3) schema,
// offline; prints every problem with its line and element.
#include "cli/command.h"
#include "ksef/fa3_validator.h"

#include <QFile>

namespace tarvalo::cli {
namespace {
int run_validate_fa3(Context &ctx, const QStringList &argv) {
    Args args(argv, {});
    args.expect_positional(1, 1);
    const QString path = args.positional_at(0, QStringLiteral("PLIK"));
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw CommandError(QStringLiteral("Nie można odczytać pliku %1: %2").arg(path, f.errorString()));
    const ksef::XmlValidationResult r = ksef::validate_fa3(f.readAll());
    if (r.valid) {
        ctx.out << "Dokument jest zgodny ze schematem FA(3): " << path << "\n";
        return 0;
    }
    for (const QString &e : r.errors) ctx.out << e << "\n";
    ctx.out.flush();
    ctx.err << "Dokument jest niezgodny ze schematem FA(3) (błędów: " << r.errors.size() << "): " << path << "\n";
    return 1;
}
const Registrar reg({QStringLiteral("validate-fa3"),
                     QStringLiteral("validate-fa3 PLIK  — sprawdza plik ze schematem FA(3)"), run_validate_fa3});
}  // namespace
}  // namespace tarvalo::cli
