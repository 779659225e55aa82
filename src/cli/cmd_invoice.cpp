// tarvalo-cli invoice: storing invoices from JSON through the editor's saving,
// showing a stored one, listing a period as the invoice lists show it.
#include "cli/cli_numbers.h"
#include "cli/cli_session.h"
#include "cli/input_file.h"
#include "cli/command.h"
#include "logic/json_list.h"
#include "database/models.h"
#include "invoicing/invoice_json.h"
#include "logic/invoice_list.h"
#include "invoicing/invoice_save.h"

#include <QDate>
#include <QFile>
#include <QJsonDocument>
#include <QJsonParseError>

namespace tarvalo::cli {
namespace {

// Far more than the longest invoice (thousands of lines at the schema's longest texts).
constexpr qsizetype kMaxDraftJsonBytes = qsizetype(4) << 20;

// toJson() returns UTF-8 bytes, so they are decoded as UTF-8 to keep Polish letters intact. The
// indented form already ends with a line break, so run_show adds none, while the compact form in
// run_save needs its own.
QString json_text(const QJsonDocument &doc) { return QString::fromUtf8(doc.toJson(QJsonDocument::Indented)); }

// Goes from file to JSON object to InvoiceDraft to saved invoice, and prints the new id and number
// as one compact line. The database is opened after the file has passed the size and JSON checks,
// so a bad file is refused without touching it.
int run_save(Context &ctx, const Args &args) {
    args.expect_positional(1, 1);
    const QString path = args.required(QStringLiteral("--json"));
    // A regular file of a bounded size: /dev/zero or a pipe could give data for ever.
    const QByteArray bytes = read_input_file(path, kMaxDraftJsonBytes + 1);
    // The read limit is one byte above the allowed size, so an oversized file can be told from one
    // that just fits: 4194304 bytes pass, 4194305 are refused. The shift by 20 turns the limit
    // into the 4 shown in the message.
    if (bytes.size() > kMaxDraftJsonBytes) {
        throw CommandError(QStringLiteral("Plik %1 jest za duży na fakturę (ponad %2 MB).").arg(path).arg(kMaxDraftJsonBytes >> 20));
    }
    QJsonParseError parse_error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &parse_error);
    // A failed parse leaves a null document, so this one check stops malformed text as well as
    // valid JSON whose top level is an array.
    if (!doc.isObject()) {
        throw CommandError(QStringLiteral("Plik %1 nie zawiera obiektu JSON: %2").arg(path, parse_error.errorString()));
    }
    Session session = open_existing_database();
    try {
        const InvoiceDraft draft = draft_from_json(session, doc.object());
        const SavedInvoice saved = save_invoice(session, draft);
        QJsonObject out;
        out.insert(QStringLiteral("id"), saved.id);
        out.insert(QStringLiteral("number"), saved.number);
        ctx.out << QString::fromUtf8(QJsonDocument(out).toJson(QJsonDocument::Compact)) << "\n";
    } catch (const InvoiceJsonError &e) {
        throw CommandError(e.message());
    } catch (const InvoiceSaveError &e) {
        // The editor would ask; here the answer goes into the file.
        const QString answer = e.is_question() ? QStringLiteral("\nAby potwierdzić, dodaj do pliku \"confirm_number\": true.")
                                               : QString();
        throw CommandError(e.title() + QStringLiteral(": ") + e.text() + answer);
    }
    return 0;
}

// Two positionals are expected because the word "show" counts as the first and the ID is the
// second.
int run_show(Context &ctx, const Args &args) {
    args.expect_positional(2, 2);
    bool ok = false;
    const qint64 id = args.positional_at(1, QStringLiteral("ID")).toLongLong(&ok);
    // toLongLong() clears ok for text such as "12a", for an empty string and for a number too
    // large for 64 bits, so none of them is looked up as id 0.
    if (!ok) throw UsageError(QStringLiteral("Identyfikator faktury musi być liczbą"));
    Session session = open_existing_database();
    const std::optional<Invoice> invoice = session.get<Invoice>(id);
    if (!invoice) throw CommandError(QStringLiteral("Nie znaleziono faktury o identyfikatorze %1.").arg(id));
    ctx.out << json_text(QJsonDocument(invoice_to_json(session, *invoice)));
    return 0;
}

int run_list(Context &ctx, const Args &args) {
    args.expect_positional(1, 1);
    const QDate from = required_date_option(args, QStringLiteral("--from"));
    const QDate to = required_date_option(args, QStringLiteral("--to"));
    const QString category_text = args.option(QStringLiteral("--category")).value_or(QStringLiteral("sales"));
    // The option is upper-cased to match the enumerator names, so "sales", "Sales" and "SALES" all
    // select the same category. Any other word gives an empty optional and a usage error before
    // the database is opened.
    const auto category = enum_from_name<InvoiceCategory>(category_text.toUpper());
    if (!category) throw UsageError(QStringLiteral("Kategoria musi być: sales albo purchase"));
    Session session = open_existing_database();
    // Written row by row as the rows are read.
    JsonListWriter list(ctx.out);
    each_shown_invoice(session, *category, from, to,
                       [&list](ShownInvoice &&row) { list.add(listed_invoice_json(row.invoice, row.counterparty, row.amounts)); });
    // Called after the last row, once the callback above can add no more to the list.
    list.finish();
    return 0;
}

// The subcommand is positional 0, which is why the handlers count it in expect_positional. The
// option table is shared by all three, so an option added for one of them must be listed here.
int run_invoice(Context &ctx, const QStringList &argv) {
    Args args(argv, {QStringLiteral("--json"), QStringLiteral("--from"), QStringLiteral("--to"), QStringLiteral("--category")});
    const QString sub = args.positional_at(0, QStringLiteral("save|show|list"));
    if (sub == QLatin1String("save")) return run_save(ctx, args);
    if (sub == QLatin1String("show")) return run_show(ctx, args);
    if (sub == QLatin1String("list")) return run_list(ctx, args);
    throw UsageError(QStringLiteral("Nieznane polecenie invoice: %1").arg(sub));
}

// Constructed at program start, which is how run_invoice becomes reachable by its command name;
// nothing else here calls it. The unnamed namespace lets other command files use the name reg too.
const Registrar reg({QStringLiteral("invoice"),
                     QStringLiteral("invoice save --json PLIK | show ID | list --from RRRR-MM-DD --to RRRR-MM-DD "
                                    "[--category sales|purchase]  — faktury"),
                     run_invoice});

}  // namespace
}  // namespace tarvalo::cli
