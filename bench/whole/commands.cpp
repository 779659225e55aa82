/*
 * Times the command line program as child processes and sets each median beside a floor measured
 * in the same loop. command_figures drives it: run_or_die and sqlite3 start the processes, Timed
 * gathers their wall times, and print gets the medians. The steps share one database, which grows
 * on the way, as the saves and the floor's inserts add invoices before the lists are read. The fa3
 * files of a run are the source for their own floor, so they must be written first and removed
 * last.
 */
#include "commands.h"

#include "figure.h"
#include "process_run.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTextStream>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace bench {

namespace {
// Ends the whole benchmark on a non-zero exit code, so callers use the wall time without checking
// it. The first run discards its output; the repeat shows it, and a command that writes acts on
// the database a second time.
ProcessRun run_or_die(const QString &program, const QStringList &args) {
    ProcessRun r = run_process(program, args, {}, Output::Discard);
    if (r.exit_code != 0) {
        std::fprintf(stderr, "%s %s failed (exit %d); again, with its messages:\n", qPrintable(program),
                     qPrintable(args.join(' ')), r.exit_code);
        run_process(program, args, {}, Output::Inherit);
        std::exit(1);
    }
    return r;
}

// A new process for each call, so the floor also carries a program start and the opening of the
// file, as the command beside it does.
ProcessRun sqlite3(const QString &db, const QString &sql) {
    return run_or_die(QStringLiteral("/usr/bin/sqlite3"), {QStringLiteral("-batch"), db, sql});
}

// Wall times of one series in milliseconds, one entry per run, kept whole because the median needs
// them all.
struct Timed {
    std::vector<double> ms;
    void add(const ProcessRun &r) { ms.push_back(r.wall_ms); }
};

// The peak memory of a run, from /usr/bin/time: a child of this large process
// would report the parent's size it was forked with.
double peak_mb(const QString &dir, const QString &program, const QStringList &args) {
    const QString report = dir + QStringLiteral("/peak.txt");
    // -f %M asks for the maximum resident set alone, and -o puts it in a file, because the
    // standard output and error of the run are discarded.
    run_or_die(QStringLiteral("/usr/bin/time"), QStringList{QStringLiteral("-f"), QStringLiteral("%M"), QStringLiteral("-o"), report, program} + args);
    QFile f(report);
    f.open(QIODevice::ReadOnly);
    // time reports KiB: 51200 in the file gives 50.0.
    return f.readAll().trimmed().toDouble() / 1024.0;
}

// The floor of a save: one invoice row and its item inserted in one transaction.
QString insert_sql(const QString &day) {
    // The random number keeps repeated inserts apart from each other, and last_insert_rowid() ties
    // the item to the invoice just inserted. The amounts agree: 1 x 100 at a rate of 0.23 is 123
    // gross.
    return QStringLiteral("BEGIN IMMEDIATE; INSERT INTO invoices (number, category, type, date_issue, total_net, total_gross) "
                          "VALUES ('floor-' || hex(randomblob(8)), 'PURCHASE', 'VAT', '%1 10:00:00.000000', 100, 123); "
                          "INSERT INTO invoice_items (invoice_id, product_name, quantity, net_price, vat_rate, gross_value) "
                          "VALUES (last_insert_rowid(), 'x', 1, 100, 0.23, 123); COMMIT;")
        .arg(day);
}

// The documents' bytes written as plain files into a new folder, synced once: the floor of fa3 --all.
double write_files_floor(const QString &from, const QString &to) {
    // Every file is read into memory before the clock starts, so the rate covers creating, writing
    // and syncing but no reading.
    std::vector<std::pair<QByteArray, QByteArray>> files;
    for (QDirIterator it(from, QDir::Files); it.hasNext();) {
        const QString path = it.next();
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        files.emplace_back(QFile::encodeName(QDir(to).filePath(it.fileName())), f.readAll());
    }
    QDir().mkpath(to);
    QElapsedTimer clock;
    clock.start();
    for (const auto &[name, bytes] : files) {
        // O_EXCL refuses a name that is already there, so the target folder must hold none of
        // these files.
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 || ::write(fd, bytes.constData(), size_t(bytes.size())) != bytes.size()) std::exit(1);
        ::close(fd);
    }
    // The written data is flushed once for the whole file system, then the folder itself, instead
    // of one sync per file.
    const int dir = ::open(QFile::encodeName(to).constData(), O_RDONLY | O_DIRECTORY);
    ::syncfs(dir);
    ::fsync(dir);
    ::close(dir);
    // Files per second, to match the doc/s of the command: 500 files in 0.1 s give 5000.
    return double(files.size()) / (clock.nsecsElapsed() / 1e9);
}
}  // namespace

// Writes to db: each run adds one sale through the command and one purchase through sqlite3, so 5
// runs leave ten more invoices on the newest day.
void command_figures(const Workload &w, const QString &cli, const QString &db, const QString &dir, int runs) {
    // Settlements starting on 2025-01-01 give 2024-12-31 and then 2025-12-31.
    const QDate newest = w.settlements_from.addDays(-1).addYears(1);
    const QString day = newest.toString(Qt::ISODate);
    const QStringList base{QStringLiteral("--db"), db};

    // Numbering: the proposal for the newest day, and a new sales invoice saved (numbered) on it.
    const QString json = dir + QStringLiteral("/new_invoice.json");
    {
        // The saved invoice needs a contractor that exists, so the lowest id is looked up. This is
        // preparation and is not timed.
        QProcess query;
        query.start(QStringLiteral("sqlite3"), {QStringLiteral("-readonly"), db, QStringLiteral("SELECT MIN(id) FROM contractors")});
        query.waitForFinished(-1);
        const QByteArray contractor = query.readAllStandardOutput();
        // The file is closed at the end of this block, which flushes it before the first save
        // reads it.
        QFile f(json);
        f.open(QIODevice::WriteOnly);
        // Both %1 places take the day. The "23%" stays as it is, since no digit follows its
        // percent sign. The payment of 123.00 covers the item's 100 plus 23%.
        f.write(QStringLiteral(R"({"mode": "new", "category": "sales", "date_issue": "%1", "contractor_id": %2,
  "items": [{"name": "Usługa", "quantity": "1", "price": "100", "vat_rate_name": "23%", "vat_rate": 0.23, "unit": "szt."}],
  "payments": [{"method": "Przelew", "amount": "123.00", "percent": false, "date": "%1"}]})")
                    .arg(day, QString::fromUtf8(contractor).trimmed())
                    .toUtf8());
    }
    Timed proposal, save, insert;
    for (int r = 0; r < runs; ++r) {
        // The three are interleaved, so command and floor meet a file of nearly the same size;
        // each later proposal also follows the sale saved in the run before.
        proposal.add(run_or_die(cli, base + QStringList{"next-number", "--category", "sales", "--type", "VAT", "--date", day}));
        save.add(run_or_die(cli, base + QStringList{"invoice", "save", "--json", json}));
        insert.add(sqlite3(db, insert_sql(day)));
    }
    // Only the ratio is limited: beside a floor of 10 ms the command may take 20 ms. One series of
    // inserts serves as the floor of both figures.
    const Target flat{kNone, kNone, 2.0};
    print({QStringLiteral("next-number (a sale on %1)").arg(day), QStringLiteral("ms"), median(proposal.ms), median(insert.ms),
           QStringLiteral("sqlite3 inserting an invoice"), false, flat, runs});
    print({QStringLiteral("invoice save (a new sale, numbered)"), QStringLiteral("ms"), median(save.ms), median(insert.ms),
           QStringLiteral("sqlite3 inserting an invoice"), false, flat, runs});

    // The long lists as the command line writes them, beside the same rows read by sqlite3.
    struct List {
        QString name;
        QStringList args;
        QString floor_sql;
    };
    // The year with the most invoices, as the declarations figure takes it.
    const QString year_from = QDate(w.year, 1, 1).toString(Qt::ISODate);
    // The command gets the last day itself, while the query below stops before the next 1 January.
    // Stored dates carry a time, and as text '2025-12-31 10:00:00' sorts after '2025-12-31', so a
    // limit at that day would lose its invoices.
    const QString year_to = QDate(w.year, 12, 31).toString(Qt::ISODate);
    // A newest day of 2025-12-31 gives 2024-12-01: twelve full months and the newest one up to
    // that day.
    const QString list_from = QDate(newest.year(), newest.month(), 1).addMonths(-12).toString(Qt::ISODate);
    const List lists[] = {
        {QStringLiteral("settlements, a year (%1)").arg(w.year),
         {"settlements", "--from", year_from, "--to", year_to},
         QStringLiteral("SELECT id, number, category, type, parent_id, contractor_id, currency, total_gross, paid_amount, "
                        "payment_deadline FROM invoices WHERE date_issue >= '%1' AND date_issue < '%2' "
                        "ORDER BY date_issue DESC, id DESC")
             .arg(year_from, QDate(w.year + 1, 1, 1).toString(Qt::ISODate))},
        {QStringLiteral("invoice list, 13 months of sales"),
         {"invoice", "list", "--from", list_from, "--to", day},
         QStringLiteral("SELECT id, number, category, type, contractor_id, date_issue, total_net, total_gross, ksef_number, "
                        "is_sent_to_ksef, upo_datum, buyer_snapshot FROM invoices WHERE category = 'SALES' "
                        "AND date_issue >= '%1' AND date_issue < '%2' ORDER BY id DESC")
             .arg(list_from, newest.addDays(1).toString(Qt::ISODate))},
    };
    for (const List &l : lists) {
        Timed command, floor;
        for (int r = 0; r < runs; ++r) {
            command.add(run_or_die(cli, base + l.args));
            floor.add(sqlite3(db, l.floor_sql));
        }
        print({l.name, QStringLiteral("ms"), median(command.ms), median(floor.ms), QStringLiteral("sqlite3 reading its rows"),
               false, {kNone, kNone, 2.0}, runs});
        // Measured in a separate single run, so the time wrapper adds nothing to the medians
        // above. It has no target.
        print({QStringLiteral("  its peak memory (max RSS)"), QStringLiteral("MB"), peak_mb(dir, cli, base + l.args),
               peak_mb(dir, QStringLiteral("/usr/bin/sqlite3"), {QStringLiteral("-batch"), db, l.floor_sql}),
               QStringLiteral("sqlite3 reading its rows, peak"), false, {}, 1});
    }

    // FA(3) files of the busiest month into a new folder.
    std::vector<double> rates, floors;
    long long documents = 0;
    for (int r = 0; r < runs; ++r) {
        const QString out = dir + QStringLiteral("/fa3-%1").arg(r);
        // Captured rather than discarded, as the output is needed for the count. The day passed to
        // --to is the one before month_end, so 2025-04-01 becomes 2025-03-31.
        const ProcessRun run = run_process(cli, base + QStringList{"fa3", "--all", "--from", month_start(w.month_year, w.month),
                                                                   "--to", QDate::fromString(month_end(w.month_year, w.month), Qt::ISODate)
                                                                               .addDays(-1).toString(Qt::ISODate),
                                                                   "-o", out},
                                           {}, Output::Capture);
        // Each line of output counts as one document: 3000 lines in 1.5 s make 2000 doc/s.
        documents = run.output.count('\n');
        rates.push_back(documents / (run.wall_ms / 1e3));
        floors.push_back(write_files_floor(out, out + QStringLiteral("-floor")));
        // Removed after the floor has read them, so the files of one run do not pile up beside
        // those of the next.
        QDir(out).removeRecursively();
        QDir(out + QStringLiteral("-floor")).removeRecursively();
    }
    // A rate, so higher is better: the target is at least 5000 doc/s, with no limit on the ratio.
    print({QStringLiteral("fa3 --all, a month into a new folder (%1)").arg(documents), QStringLiteral("doc/s"), median(rates),
           median(floors), QStringLiteral("the same bytes written, one sync"), true, {kNone, 5000, kNone}, runs});
}

}  // namespace bench
