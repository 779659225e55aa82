// crash-soak: saves invoices and runs KSeF synchronisations in child processes
// (tarvalo-cli against a ksef-sim of the build), kills each child with SIGKILL
// at a random moment, and after every kill checks that the database is whole:
// PRAGMA integrity_check is "ok", every invoice's totals are the sum of its
// items, payment parts match the payment method, and a synchronisation stored
// all of its batch or none of it.
//   crash-soak [--kills N] [--seed S] [--keep]       (defaults: 1000 kills, seed 1)
// Ends with "N passed, M failed" (checks made after kills).
#include "database/database.h"
#include "logic/clock.h"
#include "database/models.h"
#include "ksef/sync_run.h"
#include "logic/security.h"
#include "support/stand_in.h"
#include "support/test_env.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <cmath>
#include <cstdio>

using namespace tarvalo;

namespace {
// Prepares a scratch database with one company and one buyer, then repeats a round: draw an
// operation, start the CLI on that database, give it a random time, kill it if it is still
// running, and check the database from the parent. Parent and child share the database file and
// the configuration directory, and the child finds the simulator through its environment. The
// parent holds no Session while a child runs, and checks only after waiting for the child to end.
// The seed fixes the operations, files and delays, but not the exact point a kill hits, which
// depends on the speed of the machine. Failures gather in Totals, which also decides the exit
// code.
const QString kNip = QStringLiteral("5265877635");
// Stored encrypted in the company's settings and also handed to the simulator on its command line,
// so both sides work from the same value.
const QString kToken = QStringLiteral("20251221-EC-2A1B3C4D50-0F1E2D3C4B-99|nip-5265877635|5f3c0d2e9a8b7c6d");
// Used both to seed the simulator and as the upper bound in check_database(), so the two cannot
// drift apart.
constexpr int kReceived = 30;

// A round whose child started adds to exactly one of kills and completed. syncs counts the
// synchronisation rounds whichever way they ended.
struct Totals {
    int checks = 0;
    int failures = 0;
    int kills = 0;
    int completed = 0;
    int syncs = 0;
};

// Only counts and prints, so the remaining checks of the round still run and one damaged database
// can show several symptoms.
void fail(Totals &t, const QString &what) {
    ++t.failures;
    std::fprintf(stderr, "FAILED: %s\n", what.toUtf8().constData());
}

// The invoices the children save: cash, transfer, mixed, two rates, gross prices.
QList<QByteArray> invoice_documents(qint64 contractor) {
    const QByteArray c = QByteArray::number(contractor);
    // Where payments are given, they add up to the gross total. The first document has 2.5 × 10 =
    // 25.00 net plus 23% = 30.75, all in cash; the third has 123.00, split into 100.00 by transfer
    // and 23.00 in cash, which makes it a mixed payment. The other two give no payments.
    return {
        R"({"contractor_id":)" + c + R"(,"items":[{"name":"Usługa","quantity":"2,5","price":"10","vat_rate_name":"23%"}],
            "payments":[{"method":"Gotówka","amount":"30.75"}]})",
        R"({"contractor_id":)" + c + R"(,"items":[{"name":"Towar A","quantity":"3","price":"33.33","vat_rate_name":"23%"},
            {"name":"Towar B","quantity":"1","price":"100","vat_rate_name":"8%"}]})",
        R"({"contractor_id":)" + c + R"(,"items":[{"name":"Usługa","quantity":"1","price":"100","vat_rate_name":"23%"}],
            "payments":[{"method":"Przelew","amount":"100.00","date":"2026-03-19"},{"method":"Gotówka","amount":"23.00"}]})",
        R"({"contractor_id":)" + c + R"(,"gross_prices":true,"items":[{"name":"Kurs","quantity":"3","price":"100","vat_rate_name":"23%"}]})",
    };
}

void check_database(Totals &t, const QString &after) {
    // SQLite undoes the unfinished transaction of a killed writer at the next access to the file,
    // so the queries here see the state after recovery, as the next start of the program would.
    Session s = get_db();
    ++t.checks;
    const QString integrity = s.scalar(QStringLiteral("PRAGMA integrity_check")).toString();
    if (integrity != QLatin1String("ok")) fail(t, after + QStringLiteral(": integrity_check: ") + integrity);

    // Totals against the items, set-based.
    QSqlQuery q = s.query(QStringLiteral(
        "SELECT i.id, i.total_net, i.total_gross, COALESCE(SUM(it.quantity * it.net_price), 0), "
        "COALESCE(SUM(it.gross_value), 0), COUNT(it.id) FROM invoices i LEFT JOIN invoice_items it ON it.invoice_id = i.id "
        "GROUP BY i.id"));
    // The LEFT JOIN keeps invoices without items. For those COUNT(it.id) is 0, because it skips
    // the NULL row that COUNT(*) would count as 1.
    while (q.next()) {
        const double net = q.value(1).toDouble(), gross = q.value(2).toDouble();
        if (q.value(5).toInt() == 0) fail(t, after + QStringLiteral(": invoice %1 has no items").arg(q.value(0).toLongLong()));
        // Net is recomputed from quantity and unit price, gross is summed from the stored item
        // values. For the second document the net is 3 × 33.33 + 100 = 199.99. The sums are
        // floating point, hence a tolerance and no test for equality.
        if (std::fabs(net - q.value(3).toDouble()) > 1e-6 || std::fabs(gross - q.value(4).toDouble()) > 1e-6)
            fail(t, after + QStringLiteral(": invoice %1 totals %2/%3, items %4/%5")
                                .arg(q.value(0).toLongLong())
                                .arg(net)
                                .arg(gross)
                                .arg(q.value(3).toDouble())
                                .arg(q.value(4).toDouble()));
    }
    // Payment parts belong to mixed payments only, and add up to the total.
    QSqlQuery p = s.query(QStringLiteral(
        "SELECT i.id, i.payment_method, i.total_gross, COUNT(b.id), COALESCE(SUM(b.amount), 0) FROM invoices i "
        "LEFT JOIN invoice_payment_breakdowns b ON b.invoice_id = i.id GROUP BY i.id"));
    while (p.next()) {
        const bool mixed = p.value(1).toString() == kMixedPaymentLabel;
        const int parts = p.value(3).toInt();
        // The first test works in both directions: a mixed invoice without parts fails, and so
        // does any other invoice that has parts. Only mixed invoices go on to have their parts
        // compared with the gross total.
        if (mixed != (parts > 0) ||
            (mixed && std::fabs(p.value(4).toDouble() - p.value(2).toDouble()) > 0.05))
            fail(t, after + QStringLiteral(": invoice %1 (%2) has %3 payment parts summing to %4")
                                .arg(p.value(0).toLongLong())
                                .arg(p.value(1).toString())
                                .arg(parts)
                                .arg(p.value(4).toDouble()));
    }
    // A synchronisation stores its documents in batches, each whole or not at
    // all (a killed run keeps the batches before it; the next goes on), and
    // each document once.
    const int received = s.scalar(QStringLiteral("SELECT COUNT(*) FROM invoices WHERE category = 'PURCHASE' "
                                                 "AND ksef_number IS NOT NULL AND ksef_number <> ''")).toInt();
    const int distinct = s.scalar(QStringLiteral("SELECT COUNT(DISTINCT ksef_number) FROM invoices WHERE "
                                                 "category = 'PURCHASE' AND ksef_number IS NOT NULL AND ksef_number <> ''")).toInt();
    // Taken from the default settings, so the check follows a change of the default batch size. It
    // holds only while the child synchronises with that same default.
    const int batch = tarvalo::ksef::SyncSettings{}.batch_size;
    // The full count passes whatever the batch size, since the last batch may be short. If the
    // batch were 20, then 0, 20 and 30 would pass, while 10 would mean a torn batch and 31 a
    // surplus.
    if (received != kReceived && (received > kReceived || received % batch != 0))
        fail(t, after + QStringLiteral(": %1 of %2 received invoices stored (batches of %3)").arg(received).arg(kReceived).arg(batch));
    if (distinct != received) fail(t, after + QStringLiteral(": %1 received invoices, %2 distinct numbers").arg(received).arg(distinct));
}
}  // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    tarvalo::test::pin_test_clock();
    int kills = 1000;
    quint32 seed = 1;
    bool keep = false;
    quint32 sync_budget_ms = 4000;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        // An option that needs a value but comes last fails the bounds test, falls through to the
        // usage text and ends the program with code 2.
        if (args[i] == QLatin1String("--kills") && i + 1 < args.size()) kills = args[++i].toInt();
        else if (args[i] == QLatin1String("--seed") && i + 1 < args.size()) seed = args[++i].toUInt();
        else if (args[i] == QLatin1String("--keep")) keep = true;
        else {
            std::fprintf(stderr, "usage: crash-soak [--kills N] [--seed S] [--keep]\n");
            return 2;
        }
    }
    QTemporaryDir dir;
    dir.setAutoRemove(!keep);
    // Set before the first database call, so that whatever is looked up in the configuration
    // directory comes from the scratch directory. The children get the same value through env.
    qputenv("XDG_CONFIG_HOME", dir.path().toUtf8());
    const QString db = QDir(dir.path()).filePath(QStringLiteral("Tarvalo/tarvalo.db"));
    QDir().mkpath(QFileInfo(db).path());
    configure_database_path(db);
    init_db();
    check_and_migrate_db();
    qint64 contractor_id = 0;
    {
        // The inner scope ends this Session before the first child opens the database.
        Session s = get_db();
        CompanyConfig c;
        c.company_name = QStringLiteral("Firma testowa");
        c.nip = kNip;
        c.city = QStringLiteral("Kraków");
        c.ksef_environment = QStringLiteral("test");
        c.ksef_auth_mode = QStringLiteral("TOKEN");
        c.ksef_token_test = *SecurityManager::encrypt(kToken);
        s.insert(c);
        Contractor k;
        k.name = QStringLiteral("Odbiorca Sp. z o.o.");
        k.nip = QStringLiteral("5260250274");
        k.address = QStringLiteral("ul. Prosta 1");
        k.postal_code = QStringLiteral("00-001");
        k.city = QStringLiteral("Warszawa");
        s.insert(k);
        contractor_id = k.id;
        s.commit();
    }
    const QList<QByteArray> documents = invoice_documents(contractor_id);
    QStringList files;
    for (int i = 0; i < documents.size(); ++i) {
        const QString f = QDir(dir.path()).filePath(QStringLiteral("invoice%1.json").arg(i));
        // The file is closed, and so flushed, at the end of each pass, which means the children
        // read complete documents.
        QFile out(f);
        if (!out.open(QIODevice::WriteOnly)) return 1;
        out.write(documents[i]);
        files << f;
    }
    // The seed argument expands to "30,buyer=" followed by kNip, so the invoices are addressed to
    // the company set up above.
    auto sim = test::start_ksef_sim({QStringLiteral("--token"), kToken, QStringLiteral("--auth-delay"), QStringLiteral("0"),
                                     QStringLiteral("--seed"), QStringLiteral("%1,buyer=%2").arg(kReceived).arg(kNip)});
    if (!sim->running()) {
        std::fprintf(stderr, "ksef-sim did not start: %s\n", sim->diagnostics().toUtf8().constData());
        return 1;
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TARVALO_KSEF_URL"), test::ksef_api_url(*sim));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.path());
    const QString cli = test::built_program(QStringLiteral("tarvalo-cli"));
    const QString today = tarvalo::clock::today().toString(Qt::ISODate);
    const QString yesterday = tarvalo::clock::today().addDays(-1).toString(Qt::ISODate);

    // All random choices come from this one generator in a fixed order: operation, then the file
    // if it is a save, then the delay. An added or moved draw changes the whole sequence a given
    // seed stands for.
    QRandomGenerator rng(seed);
    Totals t;
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < kills; ++i) {
        // Draws 0 to 9 and takes 0, 1 and 2 as a synchronisation, so about three rounds in ten.
        const bool sync = rng.bounded(10) < 3;
        QStringList child_args{QStringLiteral("--db"), db};
        if (sync) {
            child_args << QStringLiteral("ksef") << QStringLiteral("sync") << QStringLiteral("--from") << yesterday
                       << QStringLiteral("--to") << today;
        } else {
            child_args << QStringLiteral("invoice") << QStringLiteral("save") << QStringLiteral("--json")
                       << files[int(rng.bounded(quint32(files.size())))];
        }
        QProcess child;
        child.setProcessEnvironment(env);
        child.setStandardOutputFile(QProcess::nullDevice());
        child.setStandardErrorFile(QProcess::nullDevice());
        child.start(cli, child_args);
        // If the program cannot be started once, further rounds would most likely fail alike, so
        // the loop stops; the recorded failure makes the exit code 1.
        if (!child.waitForStarted(10000)) {
            fail(t, QStringLiteral("child did not start"));
            break;
        }
        // Kill at a random moment of its run: during start-up, reading, writing or committing.
        const int delay_ms = int(rng.bounded(sync ? sync_budget_ms : 120u));
        if (child.waitForFinished(delay_ms)) {
            ++t.completed;
        } else {
            child.kill();  // SIGKILL
            // The process has to be gone before the check, or it could still hold locks or change
            // the file while the queries run.
            child.waitForFinished(10000);
            ++t.kills;
        }
        if (sync) ++t.syncs;
        // The label goes in front of each failure, for example "round 12 (sync, 850 ms)", and
        // names the round to look at when the same seed is run again.
        check_database(t, QStringLiteral("round %1 (%2, %3 ms)").arg(i).arg(sync ? "sync" : "save").arg(delay_ms));
    }
    int invoices = 0, received = 0;
    {
        Session s = get_db();
        invoices = s.scalar(QStringLiteral("SELECT COUNT(*) FROM invoices")).toInt();
        received = s.scalar(QStringLiteral("SELECT COUNT(*) FROM invoices WHERE category = 'PURCHASE'")).toInt();
    }
    std::printf("crash-soak: rounds=%d killed=%d finished=%d syncs=%d invoices=%d received=%d seconds=%.1f\n", kills,
                t.kills, t.completed, t.syncs, invoices, received, clock.elapsed() / 1000.0);
    std::printf("%d passed, %d failed\n", t.checks - t.failures, t.failures);
    return t.failures == 0 ? 0 : 1;
}
