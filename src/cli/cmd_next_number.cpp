// tarvalo-cli next-number: the number the invoice editor would propose for a date.
#include "cli/cli_session.h"
#include "cli/command.h"
#include "database/models.h"
#include "logic/numbering_service.h"

#include <QDate>

namespace tarvalo::cli {
namespace {
// Works out the number an invoice of a given category and type would get on a given date and
// prints it. The three options are checked before the database is opened; then the type is mapped
// to the one whose numbering setting applies, that setting is loaded or created, and a number is
// searched for and formatted. Nothing here reserves the number for an invoice.
int run_next_number(Context &ctx, const QStringList &argv) {
    Args args(argv, {QStringLiteral("--category"), QStringLiteral("--type"), QStringLiteral("--date")});
    args.expect_positional(0, 0);
    const auto category = enum_from_name<InvoiceCategory>(args.required(QStringLiteral("--category")).toUpper());
    if (!category) throw UsageError(QStringLiteral("Kategoria musi być: sales albo purchase"));
    const auto type = enum_from_name<InvoiceType>(args.required(QStringLiteral("--type")).toUpper());
    // The empty case is tested first because the comparisons dereference type. A name that is a
    // valid InvoiceType but not one of these three is refused as well.
    if (!type || (*type != InvoiceType::VAT && *type != InvoiceType::RYCZALT && *type != InvoiceType::KOREKTA)) {
        throw UsageError(QStringLiteral("Typ musi być: VAT, RYCZALT albo KOREKTA"));
    }
    const QString date_text = args.required(QStringLiteral("--date"));
    const QDate date = QDate::fromString(date_text, QStringLiteral("yyyy-MM-dd"));
    if (!date.isValid()) throw UsageError(QStringLiteral("Nieprawidłowa data: %1 (oczekiwano RRRR-MM-DD)").arg(date_text));

    Session session = open_existing_database();
    NumberingService numbering(session);
    // Lump-sum sales follow the VAT template, in the sequence they share with VAT sales.
    const InvoiceType setting_type = *type == InvoiceType::RYCZALT ? InvoiceType::VAT : *type;
    // For RYCZALT this asks for the VAT setting, while KOREKTA uses its own.
    const NumberingSetting setting = numbering.get_or_create_config(*category, setting_type);
    try {
        // The search and the formatting take the same setting and date, so the printed text
        // belongs to the number that was found.
        const int number = numbering.find_potential_number(setting, date);
        ctx.out << NumberingService::format_number(setting, number, date) << "\n";
        session.commit();  // a default setting created for the answer stays
    } catch (const NumberingException &e) {
        throw CommandError(e.message());
    }
    return 0;
}
const Registrar reg({QStringLiteral("next-number"),
                     QStringLiteral("next-number --category sales|purchase --type VAT|RYCZALT|KOREKTA --date RRRR-MM-DD"
                                    "  — proponowany numer faktury"),
                     run_next_number});
}  // namespace
}  // namespace tarvalo::cli
