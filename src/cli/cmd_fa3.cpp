// tarvalo-cli fa3: writes the FA(3) document of a stored invoice, generated
// anew (a stored ksef_xml is left alone), to a file or to standard output.
#include "cli/command.h"
#include "cli/cli_session.h"
#include "database/database.h"
#include "ksef/xml_generator.h"

#include <QFile>

namespace tarvalo::cli {
namespace {
int run_fa3(Context &ctx, const QStringList &argv) {
    Args args(argv, {QStringLiteral("--invoice"), QStringLiteral("-o")});
    args.expect_positional(0, 0);
    bool ok = false;
    const qint64 id = args.required(QStringLiteral("--invoice")).toLongLong(&ok);
    if (!ok || id <= 0) throw UsageError(QStringLiteral("--invoice wymaga liczbowego identyfikatora faktury"));

    QString xml;
    {
        Session s = open_existing_database();
        const std::optional<Invoice> invoice = s.get<Invoice>(id);
        if (!invoice) throw CommandError(QStringLiteral("Nie znaleziono faktury o ID %1").arg(id));
        const std::optional<CompanyConfig> company = s.first<CompanyConfig>();
        if (!company) throw CommandError(QStringLiteral("Brak konfiguracji firmy!"));
        try {
            xml = ksef::KsefXmlGenerator::generate_invoice_xml(s, *invoice, company);
        } catch (const ksef::KsefXmlError &e) {
            throw CommandError(e.message());
        }
    }

    const QByteArray bytes = xml.toUtf8();
    if (const auto path = args.option(QStringLiteral("-o"))) {
        write_cli_output(*path, bytes);
        ctx.out << "Zapisano plik XML w:\n" << *path << "\n";
    } else {
        ctx.out.flush();
        QFile out;
        if (!out.open(stdout, QIODevice::WriteOnly)) throw CommandError(QStringLiteral("Nie można pisać na wyjście"));
        out.write(bytes);
        out.flush();
    }
    return 0;
}
const Registrar reg({QStringLiteral("fa3"),
                     QStringLiteral("fa3 --invoice ID [-o PLIK]  — dokument FA(3) faktury (generowany od nowa)"),
                     run_fa3});
}  // namespace
}  // namespace tarvalo::cli
