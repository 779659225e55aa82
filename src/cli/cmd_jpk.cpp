// tarvalo-cli jpk-v7 / jpk-fa: the JPK files of a period, written by the same
// service as the declarations screen and validated before they are written.
#include "cli/cli_numbers.h"
#include "cli/cli_session.h"
#include "cli/command.h"
#include "database/database.h"
#include "logic/jpk_error.h"
#include "logic/jpk_service.h"
#include "logic/output_file.h"

namespace tarvalo::cli {
namespace {
// Turns the command line of the two JPK commands into a year, a month, an optional quarter and an
// output path, and has JpkService write the file. Both handlers check their arguments and the path
// first, then pass run_jpk a callable holding the one service call that differs between them.
// run_jpk owns the shared part: it opens the session, runs the callable, turns a JpkError into a
// CommandError and commits before it reports success.
QString output_path(const Args &args) {
    const QString path = args.required(QStringLiteral("-o"));
    // Refused before the period is read; the writer checks again when it writes.
    if (const QString refusal = output_refusal(path); !refusal.isEmpty()) throw CommandError(refusal);
    return path;
}

// The callable runs before this function returns, so the handlers' lambdas can capture their
// locals by reference.
template <class Write> int run_jpk(Context &ctx, const QString &path, Write write) {
    Session session = open_existing_database();
    // The service works on this session, so the session is declared first and is destroyed last.
    JpkService jpk(session);
    try {
        write(jpk);
    } catch (const JpkError &e) {
        throw CommandError(e.message());
    }
    // Reached only when the callable returned normally; a JpkError leaves through the handler
    // above, with no commit and no success message.
    session.commit();
    ctx.out << "Plik " << path << " został wygenerowany pomyślnie.\n";
    return 0;
}

int run_jpk_v7(Context &ctx, const QStringList &argv) {
    Args args(argv, {QStringLiteral("--year"), QStringLiteral("--month"), QStringLiteral("-o")},
              {QStringLiteral("--quarterly"), QStringLiteral("--correction")});
    args.expect_positional(0, 0);
    const int year = int_option(args, QStringLiteral("--year"), 1, 9999);
    const int month = int_option(args, QStringLiteral("--month"), 1, 12);
    const QString path = output_path(args);
    // Integer division maps months to quarters: month 5 gives (5 - 1) / 3 + 1 = 2 and month 12
    // gives 4. Without --quarterly the empty optional is passed on, and the month itself is passed
    // either way.
    const std::optional<int> quarter =
        args.flag(QStringLiteral("--quarterly")) ? std::optional<int>((month - 1) / 3 + 1) : std::nullopt;
    const bool correction = args.flag(QStringLiteral("--correction"));
    return run_jpk(ctx, path, [&](JpkService &jpk) { jpk.generate_jpk_v7m(year, month, path, quarter, correction); });
}

int run_jpk_fa(Context &ctx, const QStringList &argv) {
    Args args(argv, {QStringLiteral("--year"), QStringLiteral("--month"), QStringLiteral("--quarter"), QStringLiteral("-o")});
    args.expect_positional(0, 0);
    const int year = int_option(args, QStringLiteral("--year"), 1, 9999);
    const std::optional<int> quarter = optional_int_option(args, QStringLiteral("--quarter"), 1, 4);
    // With --quarter the month may be left out and becomes the quarter's first: quarter 2 gives (2
    // - 1) * 3 + 1 = 4, quarter 4 gives 10. A month given beside the quarter is passed on as
    // given. Without a quarter there is no such default and the month comes from int_option.
    const int month = quarter ? optional_int_option(args, QStringLiteral("--month"), 1, 12).value_or((*quarter - 1) * 3 + 1)
                              : int_option(args, QStringLiteral("--month"), 1, 12);
    const QString path = output_path(args);
    return run_jpk(ctx, path, [&](JpkService &jpk) { jpk.generate_jpk_fa(year, month, path, quarter); });
}

const Registrar reg_v7({QStringLiteral("jpk-v7"),
                        QStringLiteral("jpk-v7 --year ROK --month MIESIĄC [--quarterly] [--correction] -o PLIK  — "
                                       "plik JPK_V7M (lub JPK_V7K) miesiąca"),
                        run_jpk_v7});
// Needs a name of its own beside reg_v7, since both registrations live in the same namespace of
// this file.
const Registrar reg_fa({QStringLiteral("jpk-fa"),
                        QStringLiteral("jpk-fa --year ROK --month MIESIĄC [--quarter KWARTAŁ] -o PLIK  — "
                                       "plik JPK_FA miesiąca lub kwartału"),
                        run_jpk_fa});
}  // namespace
}  // namespace tarvalo::cli
