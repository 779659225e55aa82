// tarvalo-cli recurring: sales invoices issued again every month, quarter or
// year. `run` issues what is due by today: the schedules marked to issue at once,
// and with --confirm the ones that wait for the user's confirmation too.
#include "cli/cli_numbers.h"
#include "cli/cli_session.h"
#include "cli/command.h"
#include "logic/clock.h"
#include "recurring/recurring_run.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <limits>

namespace tarvalo::cli {
namespace {

// Keeps schedules that issue a sales invoice again at intervals, and issues the invoices that are
// due. run_recurring picks the handler from the first argument, and each handler parses the full
// argument list with its own options. add stores a schedule, list prints the schedules, remove
// deletes one, and run walks through what is due today, issuing or reporting each item. The
// handlers that write commit explicitly, and run commits after each issued invoice, so a later
// failure does not undo earlier ones.
QDate optional_date(const Args &args, const QString &name) {
    return args.option(name) ? required_date_option(args, name) : QDate();
}

// Shared by add and list, so both show a schedule in the same form. A missing source invoice is
// shown as 0 and a missing day as 1.
QJsonObject schedule_json(const RecurringInvoice &r) {
    QJsonObject o{{QStringLiteral("id"), r.id},
                  {QStringLiteral("invoice_id"), r.source_invoice_id.value_or(0)},
                  {QStringLiteral("every"), r.frequency},
                  {QStringLiteral("day"), r.day_of_month.value_or(1)},
                  {QStringLiteral("next"), r.next_date.date().toString(Qt::ISODate)},
                  {QStringLiteral("issue_at_once"), r.issue_at_once}};
    // The two limits appear only when set, so a missing key means no such limit. A remaining count
    // of 0 is still written, because the test asks whether a value exists, not whether it is above
    // zero.
    if (r.end_date.isValid()) o.insert(QStringLiteral("until"), r.end_date.date().toString(Qt::ISODate));
    if (r.remaining_count) o.insert(QStringLiteral("remaining"), *r.remaining_count);
    return o;
}

int run_add(Context &ctx, const QStringList &argv) {
    Args args(argv, {QStringLiteral("--invoice"), QStringLiteral("--every"), QStringLiteral("--day"), QStringLiteral("--start"),
                     QStringLiteral("--until"), QStringLiteral("--count")},
              {QStringLiteral("--issue")});
    args.expect_positional(1, 1);
    // int_option works with int, so the upper bound is the largest int, although the id is kept as
    // 64 bits.
    const qint64 id = int_option(args, QStringLiteral("--invoice"), 1, std::numeric_limits<int>::max());
    const QString every = args.required(QStringLiteral("--every"));
    const auto frequency = recurring::frequency_from_code(every);
    if (!frequency) throw UsageError(QStringLiteral("--every przyjmuje: miesiecznie, kwartalnie, rocznie"));
    QDate start = optional_date(args, QStringLiteral("--start"));
    // Without --start the schedule starts today, and the default for --day below depends on this,
    // so the start has to be settled first.
    if (!start.isValid()) start = clock::today();
    // A start of 2025-03-17 without --day gives day 17; an explicit --day from 1 to 31 overrides
    // it.
    const int day = optional_int_option(args, QStringLiteral("--day"), 1, 31).value_or(start.day());
    const std::optional<int> count = optional_int_option(args, QStringLiteral("--count"), 1, 10000);
    const QDate until = optional_date(args, QStringLiteral("--until"));
    // An end date and a count are two ways to limit the same schedule, so one at most is taken;
    // giving neither is accepted. All argument checks are done before the database is opened.
    if (until.isValid() && count) throw UsageError(QStringLiteral("Podaj --until albo --count, nie oba"));
    Session s = open_existing_database();
    try {
        const RecurringInvoice r = recurring::add_schedule(s, id, *frequency, day, start, until, count,
                                                          args.flag(QStringLiteral("--issue")));
        // The schedule is committed before it is printed, so the id in the output belongs to a
        // stored row. An InvoiceSaveError skips both.
        s.commit();
        ctx.out << QString::fromUtf8(QJsonDocument(schedule_json(r)).toJson(QJsonDocument::Indented));
    } catch (const InvoiceSaveError &e) {
        throw CommandError(e.text());
    }
    return 0;
}

int run_list(Context &ctx, const QStringList &argv) {
    Args args(argv, {});
    args.expect_positional(1, 1);
    Session s = open_existing_database();
    QJsonArray out;
    // No filter is given, so all schedules are listed, in id order to keep the output stable
    // between calls. With no schedules an empty array is printed.
    for (const RecurringInvoice &r : s.select<RecurringInvoice>({}, {}, QStringLiteral("id"))) out.append(schedule_json(r));
    ctx.out << QString::fromUtf8(QJsonDocument(out).toJson(QJsonDocument::Indented));
    return 0;
}

// Prints two lists, what was issued and what still waits, so a call without --confirm also shows
// what a call with it would add.
int run_run(Context &ctx, const QStringList &argv) {
    Args args(argv, {}, {QStringLiteral("--confirm")});
    args.expect_positional(1, 1);
    const bool confirm = args.flag(QStringLiteral("--confirm"));
    Session s = open_existing_database();
    QJsonArray issued, waiting;
    for (const recurring::DueInvoice &due : recurring::due_invoices(s, clock::today())) {
        const QJsonObject what{{QStringLiteral("schedule_id"), due.schedule_id},
                               {QStringLiteral("source_id"), due.source_id},
                               {QStringLiteral("date"), due.issue_date.toString(Qt::ISODate)}};
        // A schedule that is not marked to issue at once needs --confirm. Without it the item is
        // only reported and nothing is written for it; with it, both kinds are issued.
        if (!due.issue_at_once && !confirm) {
            waiting.append(what);
            continue;
        }
        try {
            const SavedInvoice saved = recurring::issue(s, due);
            // Committed one by one: if the third due invoice fails, the first two stay saved.
            s.commit();
            // The shared fields are copied, then the new invoice's id and number are added. Here
            // id is the issued invoice, while source_id is the one it was made from.
            QJsonObject o = what;
            o.insert(QStringLiteral("id"), saved.id);
            o.insert(QStringLiteral("number"), saved.number);
            issued.append(o);
        } catch (const InvoiceSaveError &e) {
            // Drops the unfinished work of the failing invoice; those committed in earlier rounds
            // are not affected. The error ends the run, so the due invoices after it are not
            // tried, and its text names the issue date to show which one failed.
            s.rollback();
            throw CommandError(QStringLiteral("Faktura cykliczna z dnia %1: %2").arg(due.issue_date.toString(Qt::ISODate), e.text()));
        }
    }
    // Both keys are present even when their arrays are empty, so a reader need not test for them.
    ctx.out << QString::fromUtf8(QJsonDocument(QJsonObject{{QStringLiteral("issued"), issued},
                                                           {QStringLiteral("waiting"), waiting}})
                                     .toJson(QJsonDocument::Indented));
    return 0;
}

int run_remove(Context &ctx, const QStringList &argv) {
    Args args(argv, {QStringLiteral("--id")});
    args.expect_positional(1, 1);
    bool ok = false;
    const qint64 id = args.required(QStringLiteral("--id")).toLongLong(&ok);
    if (!ok) throw UsageError(QStringLiteral("--id wymaga liczbowego identyfikatora"));
    Session s = open_existing_database();
    // Looked up first so that an unknown id is reported as an error instead of being answered with
    // the success message below.
    if (!s.get<RecurringInvoice>(id)) throw CommandError(QStringLiteral("Nie ma faktury cyklicznej o ID %1").arg(id));
    s.remove<RecurringInvoice>(id);
    s.commit();
    ctx.out << QStringLiteral("Usunięto fakturę cykliczną %1\n").arg(id);
    return 0;
}

// The subcommand must be the first argument, since it is read before any option parsing. value(0)
// gives an empty string for an empty list, which matches no name and ends in the usage error. argv
// is passed on whole, so the handlers count the subcommand as their one positional.
int run_recurring(Context &ctx, const QStringList &argv) {
    const QString sub = argv.value(0);
    if (sub == QLatin1String("add")) return run_add(ctx, argv);
    if (sub == QLatin1String("list")) return run_list(ctx, argv);
    if (sub == QLatin1String("run")) return run_run(ctx, argv);
    if (sub == QLatin1String("remove")) return run_remove(ctx, argv);
    throw UsageError(QStringLiteral("Użycie: recurring add|list|run|remove"));
}

// The usage text repeats the options and interval codes by hand, so a change to run_add's option
// list has to be made here as well.
const Registrar reg({QStringLiteral("recurring"),
                     QStringLiteral("recurring add --invoice ID --every miesiecznie|kwartalnie|rocznie [--day N] [--start D] "
                                    "[--until D|--count N] [--issue] | list | run [--confirm] | remove --id ID  — faktury cykliczne"),
                     run_recurring});

}  // namespace
}  // namespace tarvalo::cli
