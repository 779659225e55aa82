// tarvalo-cli nbp-rate --currency EUR --date YYYY-MM-DD: the NBP table A rate
// that converts a sale on that day (the last table published before it), as JSON.
#include "cli/command.h"
#include "cli/full_commands.h"
#include "nbp/client.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace tarvalo::cli {
namespace {
int run_nbp_rate(Context &ctx, const QStringList &argv) {
    Args args(argv, {QStringLiteral("--currency"), QStringLiteral("--date")});
    args.expect_positional(0, 0);
    const QString currency = args.required(QStringLiteral("--currency"));
    const QString date_text = args.required(QStringLiteral("--date"));
    const QDate day = QDate::fromString(date_text, QStringLiteral("yyyy-MM-dd"));
    if (!day.isValid()) throw UsageError(QStringLiteral("Nieprawidłowa data: %1 (oczekiwano RRRR-MM-DD)").arg(date_text));
    const NbpRate r = NbpClient().rate_before(currency, day);
    if (!r.success) throw CommandError(r.error);
    const QJsonObject o{{"currency", currency.trimmed().toUpper()},
                        {"rate", r.rate},
                        {"date", r.date.toString(Qt::ISODate)},
                        {"table", r.table}};
    ctx.out << QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)) << "\n";
    return 0;
}
const Registrar reg({QStringLiteral("nbp-rate"),
                     full_program_usage(QStringLiteral("nbp-rate")),
                     run_nbp_rate});
}  // namespace
}  // namespace tarvalo::cli
