// tarvalo-cli pdf / qr: the printed invoice page (of one invoice or of a
// batch, invoice_batch.h) and its verification links, made as the preview
// makes them (a sale without an FA(3) document gets one generated and stored
// first, so the codes hash the stored document). `--duplicate` prints the stored
// invoice again as its duplicate, dated today.
#include "cli/cli_session.h"
#include "cli/command.h"
#include "cli/invoice_batch.h"
#include "cli/full_commands.h"
#include "logic/clock.h"
#include "presentation/invoice_codes.h"
#include "presentation/invoice_document.h"
#include "presentation/invoice_page.h"
#include "ksef/offline_invoices.h"
#include "presentation/page_renderer.h"

namespace tarvalo::cli {
namespace {
// Makes PDF pages of stored invoices, alone or in a batch, and prints the KSeF verification links
// of one invoice. A PDF goes through the same steps in both forms: load the page data, set the
// duplicate day, render, write the file, note the invoice as handed out, commit. The single form
// stops at the first error, while the batch form records failures in BatchOutput and goes on. For
// the links, provide_document must run before the codes are computed from the invoice's document.
presentation::InvoicePageData load(Session &s, qint64 id) {
    const CompanyConfig company = required_company(s);
    std::optional<presentation::InvoicePageData> data = presentation::load_page_data(s, id, company);
    if (!data) throw CommandError(invoice_not_found(id));
    return *data;
}

// A duplicate carries the day it is issued; the invoice itself is unchanged.
QDate duplicate_day(const Args &args) { return args.flag(QStringLiteral("--duplicate")) ? clock::today() : QDate(); }

void write_one_pdf(Context &ctx, Session &s, qint64 id, const QString &path, const QDate &duplicate) {
    presentation::InvoicePageData data = load(s, id);
    // A null date means an ordinary print. It is set on the loaded page data before rendering,
    // because the page is built from that data.
    data.duplicate_day = duplicate;
    const presentation::InvoicePage page = presentation::render_invoice_page(s, data);
    try {
        // The file is written before the invoice is noted as handed out: if writing throws a
        // RenderError, the note and the commit are skipped, so an invoice whose PDF was not made
        // is not marked.
        const int pages = presentation::write_pdf(page, path);
        // Out of the program before KSeF: it is sent later as an offline invoice.
        ksef::note_handed_out(s, data.invoice);
        // The commit is made only if a transaction is open at this point.
        if (s.in_transaction()) s.commit();
        ctx.out << "Zapisano plik PDF (" << pages << " str.) w:\n" << path << "\n";
    } catch (const presentation::RenderError &e) {
        throw CommandError(e.message());
    }
}

int write_pdf_batch(Context &ctx, Session &s, const InvoiceBatch &batch, const QString &folder, const QDate &duplicate) {
    // Read once and used for the whole batch; write_one_pdf gets it through load() instead.
    const CompanyConfig company = required_company(s);
    BatchOutput out(ctx, folder);
    for (qint64 id : batch.ids) {
        std::optional<presentation::InvoicePageData> data = presentation::load_page_data(s, id, company);
        // load() would throw here and end the batch, so the data is fetched directly and a missing
        // invoice is recorded as failed. There is no invoice to take a number from, so that
        // argument stays empty.
        if (!data) {
            out.failed(id, {}, invoice_not_found(id));
            continue;
        }
        data->duplicate_day = duplicate;
        // The try block sits inside the loop, so a RenderError costs one invoice and the next is
        // still tried. Committing per invoice keeps the notes of PDFs already written even if a
        // later one fails.
        try {
            const presentation::InvoicePage page = presentation::render_invoice_page(s, *data);
            const QString path = out.file_for(data->invoice, QStringLiteral(".pdf"));
            presentation::write_pdf(page, path);
            ksef::note_handed_out(s, data->invoice);
            if (s.in_transaction()) s.commit();
            out.written(path);
        } catch (const presentation::RenderError &e) {
            out.failed(id, data->invoice.number, e.message());
        }
    }
    // BatchOutput has been told of each success and failure, so it supplies the exit code.
    return out.finish();
}

int run_pdf(Context &ctx, const QStringList &argv) {
    Args args(argv, invoice_batch_options(), invoice_batch_flags() + QStringList{QStringLiteral("--duplicate")});
    Session s = open_existing_database();
    const InvoiceBatch batch = invoice_batch(s, args);
    // Taken once before any printing, so all duplicates of a batch carry the same day even if the
    // run passes midnight.
    const QDate duplicate = duplicate_day(args);
    if (batch.several) return write_pdf_batch(ctx, s, batch, batch_folder(args), duplicate);
    // The single form needs -o as a file name, where the batch form asks batch_folder for a
    // folder. front() needs a non-empty list, so invoice_batch must supply an id whenever several
    // is false.
    write_one_pdf(ctx, s, batch.ids.front(), args.required(QStringLiteral("-o")), duplicate);
    return 0;
}

int run_qr(Context &ctx, const QStringList &argv) {
    Args args(argv, {QStringLiteral("--invoice")});
    args.expect_positional(0, 0);
    const qint64 id = invoice_id_text(args.required(QStringLiteral("--invoice")));
    Session s = open_existing_database();
    presentation::InvoicePageData data = load(s, id);
    // Checked before provide_document, so no document is generated for a type that gets no codes.
    if (!presentation::gets_verification_codes(data.invoice))
        throw CommandError(QStringLiteral("Dla tego typu dokumentu kod KSeF nie jest generowany."));
    // Must come before verification_codes, which is given the invoice's ksef_xml: a sale without a
    // document would otherwise have nothing to hash.
    const presentation::ProvidedDocument doc = presentation::provide_document(s, data.invoice, data.company);
    if (!doc.error.isEmpty()) throw CommandError(QStringLiteral("Błąd generowania XML: %1").arg(doc.error));
    const presentation::VerificationCodes codes =
        presentation::verification_codes(data.invoice, data.company, data.invoice.ksef_xml);
    if (codes.link_one.isEmpty())
        throw CommandError(QStringLiteral("Faktura nie ma dokumentu FA(3), więc nie ma kodu weryfikacyjnego."));
    ctx.out << codes.link_one << "\n";
    // The output is one or two lines: the second link is printed only when there is one, and no
    // empty line stands in for it.
    if (!codes.link_two.isEmpty()) ctx.out << codes.link_two << "\n";
    return 0;
}

const Registrar reg_pdf({QStringLiteral("pdf"),
                         full_program_usage(QStringLiteral("pdf")),
                         run_pdf});
const Registrar reg_qr({QStringLiteral("qr"),
                        full_program_usage(QStringLiteral("qr")),
                        run_qr});
}  // namespace
}  // namespace tarvalo::cli
