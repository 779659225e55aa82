// tarvalo-cli bank import: statement files (camt.053 or MT940) matched to the
// settlements, printed as JSON; --confirm-exact books the "Dopasowane" entries.
#include "bank/statement_import.h"
#include "cli/cli_session.h"
#include "cli/command.h"
#include "logic/money.h"
#include "settlements/settlement_payment.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace tarvalo::cli {
namespace {

// The division is in floating point so the grosze survive: 12345 becomes 123.45, where
// whole-number division would give 123.
QString grosze_text(qint64 g) { return format_money(double(g) / 100.0); }

// Joins the stored row with the proposal made for it. Each "invoice_id" is the root of a
// settlement thread, also when the title named a correction, and a negative amount there is a
// refund. An entry stored without an amount is shown as zero.
QJsonObject entry_json(const bank::ImportedEntry &e, const QString &file) {
    QJsonArray allocations;
    for (const bank::Allocation &a : e.proposal.allocations) {
        allocations.append(QJsonObject{{QStringLiteral("invoice_id"), a.root_id},
                                       {QStringLiteral("number"), a.number},
                                       {QStringLiteral("amount"), grosze_text(a.grosze)}});
    }
    const BankEntry &r = e.row;
    return QJsonObject{{QStringLiteral("file"), file},
                       {QStringLiteral("id"), r.id},
                       {QStringLiteral("ref"), r.bank_ref},
                       {QStringLiteral("date"), r.booked_date.date().toString(Qt::ISODate)},
                       {QStringLiteral("amount"), grosze_text(r.amount_grosze.value_or(0))},
                       {QStringLiteral("currency"), r.currency},
                       {QStringLiteral("counterparty"), r.counterparty},
                       {QStringLiteral("title"), r.title},
                       {QStringLiteral("status"), bank::match_state_text(e.proposal.state)},
                       {QStringLiteral("reason"), e.proposal.reason},
                       {QStringLiteral("invoices"), allocations},
                       {QStringLiteral("duplicate"), e.duplicate},
                       {QStringLiteral("booked"), e.booked}};
}

// Works in three steps: read every file, import them all in one transaction, then print. The JSON
// comes after the commit, so a refused import prints none.
int run_bank(Context &ctx, const QStringList &argv) {
    Args args(argv, {}, {QStringLiteral("--confirm-exact")});
    // value(0) gives an empty string when there are no words, so a bare "bank" ends in the usage
    // error instead of reading past the list.
    if (args.positional().value(0) != QLatin1String("import"))
        throw UsageError(QStringLiteral("Użycie: bank import PLIK [PLIK…] [--confirm-exact]"));
    // The count includes the word "import", so at least one file is needed and at most 999 are
    // taken.
    args.expect_positional(2, 1000);
    const bool confirm = args.flag(QStringLiteral("--confirm-exact"));
    // All files are parsed before the database is opened, so an unreadable one stops the command,
    // with its path in the message, before any entry is imported.
    std::vector<std::pair<QString, bank::Statement>> statements;
    for (const QString &path : args.positional().mid(1)) {
        try {
            statements.emplace_back(path, bank::read_statement_file(path));
        } catch (const bank::StatementError &e) {
            throw CommandError(QStringLiteral("%1: %2").arg(path, e.text()));
        }
    }
    Session s = open_existing_database();
    QJsonArray entries;
    int added = 0, duplicates = 0, booked = 0;
    try {
        // All files or none: a refusal in the third leaves the first two unimported.
        for (const auto &[path, statement] : statements) {
            const bank::ImportResult r = bank::import_statement(s, statement, confirm);
            added += r.added();
            duplicates += r.duplicates();
            for (const bank::ImportedEntry &e : r.entries) {
                // Counts the payments booked by this run only. A duplicate may still show "booked"
                // as true in its own JSON object without adding to the total.
                if (e.booked && !e.duplicate) ++booked;
                entries.append(entry_json(e, path));
            }
        }
        // The only commit of the import; an exception thrown in the loop above leaves without
        // reaching it.
        s.commit();
    } catch (const SettlementError &e) {
        throw CommandError(e.text());
    } catch (const bank::StatementError &e) {
        throw CommandError(e.text());
    }
    // The summary goes to the error stream, so that standard output holds nothing but the JSON
    // document and can be piped to a parser.
    ctx.err << QStringLiteral("Wczytano wpisów: %1, już zaimportowanych: %2, zaksięgowanych wpłat: %3\n")
                   .arg(added)
                   .arg(duplicates)
                   .arg(booked);
    const QJsonObject out{{QStringLiteral("added"), added},
                          {QStringLiteral("duplicates"), duplicates},
                          {QStringLiteral("booked"), booked},
                          {QStringLiteral("entries"), entries}};
    ctx.out << QString::fromUtf8(QJsonDocument(out).toJson(QJsonDocument::Indented));
    return 0;
}

const Registrar reg({QStringLiteral("bank"),
                     QStringLiteral("bank import PLIK… [--confirm-exact]  — wyciąg camt.053/MT940 dopasowany do rozrachunków"),
                     run_bank});

}  // namespace
}  // namespace tarvalo::cli
