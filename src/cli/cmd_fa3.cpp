// tarvalo-cli fa3: the FA(3) document of stored invoices: for an invoice in KSeF
// the stored document byte for byte (the one sent or received, whose hash the
// printed code carries), for an unsent sale one generated anew and not stored; one to
// a file or to standard output, a batch into a folder (invoice_batch.h), its rows
// read together.
#include "cli/cli_session.h"
#include "cli/command.h"
#include "cli/invoice_batch.h"
#include "database/database.h"
#include "ksef/xml_export.h"
#include "ksef/xml_generator.h"

#include <QFile>

namespace tarvalo::cli {
namespace {
QByteArray document(const ksef::InvoiceSources &src, const std::optional<CompanyConfig> &company) {
    if (const auto stored = ksef::document_in_ksef(src.invoice)) return *stored;
    try {
        return ksef::KsefXmlGenerator::generate_invoice_bytes(src, company);
    } catch (const ksef::KsefXmlError &e) {
        throw CommandError(e.message());
    }
}

void write_one(Context &ctx, Session &s, qint64 id, const std::optional<QString> &path) {
    const std::optional<Invoice> invoice = s.get<Invoice>(id);
    if (!invoice) throw CommandError(invoice_not_found(id));
    const std::optional<CompanyConfig> company = required_company(s);
    const std::optional<QByteArray> stored = ksef::document_in_ksef(*invoice);
    const QByteArray bytes = stored ? *stored : document(ksef::load_invoice_sources(s, *invoice), company);
    if (path) {
        write_cli_output(*path, bytes);
        ctx.out << "Zapisano plik XML w:\n" << *path << "\n";
        return;
    }
    ctx.out.flush();
    QFile out;
    if (!out.open(stdout, QIODevice::WriteOnly)) throw CommandError(QStringLiteral("Nie można pisać na wyjście"));
    out.write(bytes);
    out.flush();
}

int write_batch(Context &ctx, Session &s, const InvoiceBatch &batch, const QString &folder) {
    const std::optional<CompanyConfig> company = required_company(s);
    // One sync for the whole batch at the end, not one per document.
    BatchOutput out(ctx, folder, OutputFile::Sync::Batch);
    for_each_chunk(batch.ids, [&](const std::vector<qint64> &ids) {
        for (const ksef::InvoiceSources &src : ksef::load_invoice_sources(s, read_batch_invoices(s, ids, out))) {
            try {
                const QByteArray bytes = document(src, company);
                const QString path = out.file_for(src.invoice, QStringLiteral(".xml"));
                write_cli_output(path, bytes, out.sync());
                out.written(path);
            } catch (const CommandError &e) {
                out.failed(src.invoice.id, src.invoice.number, e.message);
            }
        }
    });
    return out.finish();
}

int run_fa3(Context &ctx, const QStringList &argv) {
    Args args(argv, invoice_batch_options(), invoice_batch_flags());
    Session s = open_existing_database();
    const InvoiceBatch batch = invoice_batch(s, args);
    if (!batch.several) {
        write_one(ctx, s, batch.ids.front(), args.option(QStringLiteral("-o")));
        return 0;
    }
    return write_batch(ctx, s, batch, batch_folder(args));
}
const Registrar reg({QStringLiteral("fa3"),
                     QStringLiteral("fa3 --invoice ID [-o PLIK] | --invoice ID ID… -o KATALOG | --all --from RRRR-MM-DD "
                                    "--to RRRR-MM-DD -o KATALOG  — dokument FA(3) faktur (faktury w KSeF: dokument wysłany, bez zmian; niewysłanej: generowany od nowa)"),
                     run_fa3});
}  // namespace
}  // namespace tarvalo::cli
