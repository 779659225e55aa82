// tarvalo-cli validate-fa3: checks any file against the bundled FA(3) schema,
// offline; prints every problem with its line and element.
#include "cli/command.h"
#include "cli/input_file.h"
#include "ksef/fa3_validator.h"
#include "logic/xml_safety.h"

namespace tarvalo::cli {
namespace {
int run_validate_fa3(Context &ctx, const QStringList &argv) {
    Args args(argv, {});
    args.expect_positional(1, 1);
    const QString path = args.positional_at(0, QStringLiteral("PLIK"));
    // One byte over the limit is enough to know the document is too large.
    const QByteArray bytes = read_input_file(path, kMaxFa3Bytes + 1);
    const ksef::XmlValidationResult r = ksef::validate_fa3(bytes);
    if (r.valid) {
        ctx.out << "Dokument jest zgodny ze schematem FA(3): " << path << "\n";
        return 0;
    }
    for (const QString &e : r.errors) ctx.out << e << "\n";
    ctx.out.flush();
    const auto count = r.errors.size();
    if (r.not_xml) {
        ctx.err << "Plik nie jest poprawnym XML (błędów: " << count << "): " << path << "\n";
    } else if (r.refused_unread) {
        ctx.err << "Dokument nie zostanie przyjęty przez KSeF (błędów: " << count << "): " << path << "\n";
    } else {
        ctx.err << "Dokument jest niezgodny ze schematem FA(3) (błędów: " << count << "): " << path << "\n";
    }
    return 1;
}
const Registrar reg({QStringLiteral("validate-fa3"),
                     QStringLiteral("validate-fa3 PLIK  — sprawdza plik ze schematem FA(3)"), run_validate_fa3});
}  // namespace
}  // namespace tarvalo::cli
