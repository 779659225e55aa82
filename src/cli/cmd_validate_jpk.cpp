// tarvalo-cli validate-jpk: checks a JPK file against the bundled official
// schema of its own form (JPK_V7M, JPK_V7K or JPK_FA), offline.
#include "cli/command.h"
#include "logic/jpk_schema.h"

#include <QFile>

namespace tarvalo::cli {
namespace {
int run_validate_jpk(Context &ctx, const QStringList &argv) {
    Args args(argv, {});
    args.expect_positional(1, 1);
    const QString path = args.positional_at(0, QStringLiteral("PLIK"));
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw CommandError(QStringLiteral("Nie można odczytać pliku %1: %2").arg(path, f.errorString()));
    // The whole content goes in at once, and the form is taken from the result instead of from an
    // option or the file name.
    const JpkValidation r = validate_jpk(f.readAll());
    // Has to come before the check of valid, because both messages further down print r.form. The
    // errors are joined by line breaks and the path follows the last one.
    if (r.form.isEmpty()) throw CommandError(r.result.errors.join(QLatin1Char('\n')) + QStringLiteral(": ") + path);
    if (r.result.valid) {
        ctx.out << "Plik jest zgodny ze schematem " << r.form << ": " << path << "\n";
        return 0;
    }
    for (const QString &e : r.result.errors) ctx.out << e << "\n";
    // The list and the closing line go to different streams; flushing here keeps them in order
    // when both end up on one terminal.
    ctx.out.flush();
    ctx.err << "Plik jest niezgodny ze schematem " << r.form << " (błędów: " << r.result.errors.size() << "): " << path << "\n";
    return 1;
}
const Registrar reg({QStringLiteral("validate-jpk"),
                     QStringLiteral("validate-jpk PLIK  — sprawdza plik JPK_V7M, JPK_V7K lub JPK_FA z jego schematem"),
                     run_validate_jpk});
}  // namespace
}  // namespace tarvalo::cli
