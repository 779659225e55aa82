// tarvalo-cli demo-data --invoices N: a whole demo company in a new file, the
// same for the same seed, to try the program or measure it at any size.
#include "cli/cli_numbers.h"
#include "logic/clock.h"
#include "cli/command.h"
#include "database/database.h"
#include "database/maintenance.h"
#include "demo/demo_data.h"
#include "logic/output_file.h"
#include "logic/user_rules.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <optional>

namespace tarvalo::cli {
namespace {

// Only an absent option gives the fallback; a value that was given but is no valid date is an
// error, so a typing mistake does not silently become the default.
QDate date_option(const Args &args, const QString &name, const QDate &fallback) {
    const std::optional<QString> text = args.option(name);
    if (!text) return fallback;
    const QDate d = QDate::fromString(*text, Qt::ISODate);
    if (!d.isValid()) throw UsageError(QStringLiteral("Nieprawidłowa data %1: %2 (oczekiwano RRRR-MM-DD)").arg(name, *text));
    return d;
}

int run_demo_data(Context &ctx, const QStringList &argv) {
    Args args(argv,
              {QStringLiteral("--invoices"), QStringLiteral("--seed"), QStringLiteral("--end-date"),
               QStringLiteral("--admin-user"), QStringLiteral("--admin-password")},
              {QStringLiteral("--lump-sum"), QStringLiteral("--exempt"), QStringLiteral("--replace")});
    args.expect_positional(0, 0);
    demo::DemoOptions o;
    o.invoices = int_option(args, QStringLiteral("--invoices"), 0, 10'000'000);
    if (const auto seed = args.option(QStringLiteral("--seed"))) {
        bool ok = false;
        o.seed = seed->toULongLong(&ok);
        if (!ok) throw UsageError(QStringLiteral("Nieprawidłowe ziarno --seed: %1 (oczekiwano liczby całkowitej)").arg(*seed));
    }
    if (args.flag(QStringLiteral("--lump-sum")) && args.flag(QStringLiteral("--exempt"))) {
        throw UsageError(QStringLiteral("Opcje --lump-sum i --exempt wykluczają się"));
    }
    if (args.flag(QStringLiteral("--lump-sum"))) o.kind = demo::CompanyKind::LumpSum;
    if (args.flag(QStringLiteral("--exempt"))) o.kind = demo::CompanyKind::Exempt;
    o.end_date = date_option(args, QStringLiteral("--end-date"), o.end_date);
    o.admin_user = user_name_to_store(args.option(QStringLiteral("--admin-user")).value_or(o.admin_user));
    o.admin_password = args.option(QStringLiteral("--admin-password")).value_or(QString());
    if (o.admin_user.isEmpty()) throw UsageError(QStringLiteral("Nazwa użytkownika --admin-user nie może być pusta"));
    // The user gets every permission, access to the configuration included.
    if (!o.admin_password.isEmpty()) {
        if (const QString problem = settings_password_problem(o.admin_password); !problem.isEmpty())
            throw UsageError(QStringLiteral("--admin-password: %1").arg(problem));
    }

    // The same zone, named: the C library then stops checking the zone file
    // at every one of the hundreds of thousands of date conversions.
    if (qEnvironmentVariableIsEmpty("TZ")) qputenv("TZ", ":/etc/localtime");
    QElapsedTimer timer;
    timer.start();
    init_db();
    check_and_migrate_db();
    QString refusal;
    {
        Session s = get_db();
        refusal = demo::demo_data_refusal(s);
    }
    if (!refusal.isEmpty() && !args.flag(QStringLiteral("--replace"))) {
        throw CommandError(refusal + QStringLiteral("\nAby zastąpić zawartość pliku (po zachowaniu jej kopii obok), "
                                                    "dodaj opcję --replace."));
    }
    const QString db = database_path();
    // A file with data is replaced whole: the demo is built in a new file beside
    // it that takes its place only when complete, so a run that is stopped
    // leaves the old file as it was.
    std::optional<OutputFile> fresh;
    if (!refusal.isEmpty()) {
        ctx.err << "Dotychczasowa baza zachowana w " << keep_database_copy(db, QStringLiteral("przed_demo")) << "\n";
        fresh.emplace(db, OutputFile::Kind::NewDatabase);
        configure_database_path(fresh->temporary_path());
        init_db();
        check_and_migrate_db();
    }
    demo::DemoSummary sum;
    try {
        Session s = get_db();
        sum = demo::write_demo_data(s, o);
        s.close();
        // The manual entries get their snapshots as at the program's first start,
        // so the file is what the program leaves after opening it.
        check_and_migrate_db();
    } catch (...) {
        configure_database_path(db);
        throw;
    }
    configure_database_path(db);
    if (fresh) fresh->commit();
    ctx.out << QStringLiteral("Dane demonstracyjne zapisane w %1: %2 faktur sprzedaży, %3 zakupu, %4 korekt, "
                              "%5 wpisów ręcznych, %6 płatności, %7 kontrahentów, %8 produktów (%9 – %10).\n")
                   .arg(database_path())
                   .arg(sum.sales)
                   .arg(sum.purchases)
                   .arg(sum.corrections)
                   .arg(sum.manual_entries)
                   .arg(sum.payments)
                   .arg(sum.contractors)
                   .arg(sum.products)
                   .arg(sum.first_day.toString(Qt::ISODate), sum.last_day.toString(Qt::ISODate));
    if (o.admin_password.isEmpty()) {
        ctx.err << "Bez użytkowników: przy pierwszym uruchomieniu program poprosi o nazwę i hasło pierwszego użytkownika.\n";
    } else {
        ctx.err << "Użytkownik " << o.admin_user << " (wszystkie uprawnienia), hasło: " << o.admin_password << "\n";
    }
    ctx.err << QStringLiteral("Czas: %1 s\n").arg(timer.elapsed() / 1000.0, 0, 'f', 2);
    return 0;
}

// Registers the command during static initialisation; the usage text here is also what
// run_command_line prints after a UsageError.
const Registrar reg({QStringLiteral("demo-data"),
                     QStringLiteral("demo-data --invoices N [--seed S] [--lump-sum|--exempt] [--end-date RRRR-MM-DD] "
                                    "[--admin-password HASŁO [--admin-user NAZWA]] [--replace]  — firma demonstracyjna "
                                    "z fakturami z kilku lat"),
                     run_demo_data});
}  // namespace
}  // namespace tarvalo::cli
