// tarvalo-cli summary: the revenue, lump-sum tax and VAT figures of a month as JSON.
#include "cli/cli_session.h"
#include "cli/command.h"
#include "logic/revenue_service.h"


namespace tarvalo::cli {
namespace {
// Both bounds are inclusive. Text that toInt cannot read, such as "3a", leaves ok false and is
// refused just like a number out of range, so "--month 13" and "--month x" end in the same
// UsageError. An absent option never gets that far, because args.required throws first.
int number_option(const Args &args, const QString &name, int min, int max) {
    const QString text = args.required(name);
    bool ok = false;
    const int v = text.toInt(&ok);
    if (!ok || v < min || v > max) {
        throw UsageError(QStringLiteral("Nieprawidłowa wartość %1: %2 (dozwolone %3–%4)").arg(name, text).arg(min).arg(max));
    }
    return v;
}

int run_summary(Context &ctx, const QStringList &argv) {
    Args args(argv, {QStringLiteral("--year"), QStringLiteral("--month")});
    args.expect_positional(0, 0);
    const int year = number_option(args, QStringLiteral("--year"), 1, 9999);
    const int month = number_option(args, QStringLiteral("--month"), 1, 12);
    // Opened only after both options have passed, so a wrong command line is reported without
    // touching the database.
    Session session = open_existing_database();
    RevenueService revenue(session);
    // The four results are computed before the stream receives anything, so if one of them throws,
    // no partial JSON is left in ctx.out.
    ctx.out << json_object_text({
                   {QStringLiteral("monthly"), to_json(revenue.get_monthly_summary(year, month))},
                   {QStringLiteral("ytd"), to_json(revenue.get_ytd_tax_summary(year, month))},
                   {QStringLiteral("sales_stats"), to_json(revenue.get_monthly_sales_stats(year, month))},
                   {QStringLiteral("vat_register"), to_json(revenue.get_vat_register_summary(year, month))},
               })
            << "\n";
    return 0;
}
const Registrar reg({QStringLiteral("summary"),
                     QStringLiteral("summary --year ROK --month MIESIĄC  — przychód, ryczałt i VAT miesiąca (JSON)"),
                     run_summary});
}  // namespace
}  // namespace tarvalo::cli
