// tarvalo-cli vat-limit: the status of the VAT exemption limit as JSON.
#include "cli/cli_session.h"
#include "cli/command.h"
#include "logic/money.h"
#include "logic/revenue_service.h"


namespace tarvalo::cli {
namespace {
int run_vat_limit(Context &ctx, const QStringList &argv) {
    Args args(argv, {QStringLiteral("--current"), QStringLiteral("--year")});
    args.expect_positional(0, 0);
    // Stays empty without --current, so the service can tell an amount that was not given from a
    // given 0.
    std::optional<double> current;
    if (const auto text = args.option(QStringLiteral("--current"))) {
        bool ok = false;
        current = parse_amount(*text, &ok);
        // By now current already holds whatever parse_amount returned; ok alone tells whether the
        // text was readable.
        if (!ok) throw UsageError(QStringLiteral("Nieprawidłowa kwota: %1").arg(*text));
    }
    // 0 means that no --year was given. It cannot be confused with a typed year, because the check
    // below accepts only 1 to 9999 and refuses "--year 0".
    int year = 0;
    if (const auto text = args.option(QStringLiteral("--year"))) {
        bool ok = false;
        year = text->toInt(&ok);
        if (!ok || year < 1 || year > 9999) throw UsageError(QStringLiteral("Nieprawidłowy rok: %1").arg(*text));
    }
    // Both options are checked by now, so a usage mistake never depends on a database being there.
    Session session = open_existing_database();
    const VatLimitStatus status = RevenueService(session).check_vat_limit_status(current, year);
    ctx.out << to_json(status) << "\n";
    return 0;
}
const Registrar reg({QStringLiteral("vat-limit"),
                     QStringLiteral("vat-limit [--current KWOTA] [--year ROK]  — stan limitu zwolnienia z VAT (JSON)"),
                     run_vat_limit});
}  // namespace
}  // namespace tarvalo::cli
