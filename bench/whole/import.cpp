/*
 * Times a full import of received invoices from a simulator process, then a bare client that logs
 * in, lists and downloads the same documents. import_figure starts one simulator for all runs and
 * points this process at it through an environment variable. Each run works on a fresh database
 * copy, so the invoices of an earlier run are not there already. prepare_copy switches the global
 * database path to that copy and returns the configuration that both measurements use.
 */
#include "import.h"
#include "logic/clock.h"

#include "figure.h"

#include "database/database.h"
#include "database/session.h"
#include "ksef/client.h"
#include "ksef/sync_run.h"
#include "logic/security.h"
#include "support/stand_in.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <cstdio>

using namespace tarvalo;

namespace bench {

namespace {
// The %1 takes the company's NIP. The finished string goes both to the simulator and into the
// copy's settings, and the two must match for the log-in.
const QString kToken = QStringLiteral("20251221-EC-2A1B3C4D50-0F1E2D3C4B-99|nip-%1|5f3c0d2e9a8b7c6d");

// Used for the import and for its floor, so polling weighs the same on both sides.
ksef::KsefClientOptions fast() {
    // The stand-in answers at once; the service's polling waits would only add sleep.
    ksef::KsefClientOptions o;
    o.auth_poll_interval_ms = 5;
    o.processing_poll_interval_ms = 5;
    o.transient_retry_base_ms = 5;
    return o;
}

// The copy's company logs in to the stand-in with a token.
CompanyConfig prepare_copy(const QString &db, const QString &token) {
    // Must come before get_db(), which is given no path of its own.
    configure_database_path(db);
    Session s = get_db();
    std::optional<CompanyConfig> c = s.first<CompanyConfig>();
    if (!c) throw std::runtime_error("the demo file has no company");
    c->ksef_environment = QStringLiteral("test");
    c->ksef_auth_mode = QStringLiteral("TOKEN");
    c->ksef_token_test = *SecurityManager::encrypt(token);
    s.update(*c);
    s.commit();
    return *c;
}
}  // namespace

void import_figure(const Workload &w, const QString &dir, int runs, int invoices) {
    // The session ends with this lambda, before the path is moved to a copy; the demo file is only
    // read here. Without a company the NIP is empty, and prepare_copy throws later.
    const QString nip = [&] {
        configure_database_path(w.db);
        Session s = get_db();
        const std::optional<CompanyConfig> c = s.first<CompanyConfig>();
        return c ? c->nip : QString();
    }();
    const QString token = kToken.arg(nip);
    // The thousandth document falls 999 minutes after 08:00, at 00:39 UTC today, so the range has
    // to cover two days.
    const QDate yesterday = tarvalo::clock::today().addDays(-1);
    // One document a minute from 08:00 UTC yesterday: 1,000 of them end before today's first hours.
    const std::unique_ptr<test::StandIn> sim = test::start_ksef_sim(
        {QStringLiteral("--token"), token, QStringLiteral("--seed"),
         QStringLiteral("%1,buyer=%2,from=%3,every=60").arg(invoices).arg(nip, yesterday.toString(Qt::ISODate))});
    // Without the simulator this figure is left out, and the caller carries on.
    if (!sim->running()) {
        std::fprintf(stderr, "ksef-sim did not start: %s\n", qPrintable(sim->diagnostics()));
        return;
    }
    qputenv("TARVALO_KSEF_URL", test::ksef_api_url(*sim).toUtf8());
    // The configuration stays empty here, because each run fills in the one from its own copy.
    const ksef::SyncRange range{std::nullopt, InvoiceCategory::PURCHASE, yesterday.toString(Qt::ISODate),
                                tarvalo::clock::today().toString(Qt::ISODate)};

    std::vector<double> values, floors;
    int imported = 0;
    for (int r = 0; r < runs; ++r) {
        const QString db = dir + QStringLiteral("/import.db");
        copy_database(w.db, db);
        ksef::SyncRange run_range = range;
        run_range.config = prepare_copy(db, token);
        QElapsedTimer clock;
        // Started after the copy and its settings are ready, so neither counts as import time.
        clock.start();
        imported = ksef::run_ksef_sync(run_range, {}, fast()).stored;
        values.push_back(clock.nsecsElapsed() / 1e6);

        // The floor: the same log-in, list and downloads, nothing read or stored.
        clock.restart();
        // A new client has to log in again, so the floor pays for authentication just as the
        // import does.
        ksef::KsefClient client(run_range.config, {}, fast());
        client.authenticate(nip);
        const QJsonArray listed = client
                                      .get_invoice_list(QDateTime(yesterday, QTime(0, 0)),
                                                        QDateTime(tarvalo::clock::today(), QTime(23, 59, 59)),
                                                        QStringLiteral("subject2"))
                                      .value(QStringLiteral("invoices"))
                                      .toArray();
        for (const QJsonValue &v : listed) client.get_invoice_xml(v.toObject().value(QStringLiteral("ksefNumber")).toString());
        floors.push_back(clock.nsecsElapsed() / 1e6);
        // A count that differs is reported on standard error, but the run's times still enter the
        // medians.
        if (imported != invoices || listed.size() != invoices) {
            std::fprintf(stderr, "import: %d recorded, %lld listed, %d offered\n", imported,
                         static_cast<long long>(listed.size()), invoices);
        }
    }
    // Later code in this process must not be sent to the simulator, which ends with this function.
    qunsetenv("TARVALO_KSEF_URL");
    // The empty target means the figure is shown for information, without PASS or MISS.
    print({QStringLiteral("import of %1 received invoices (ksef-sim)").arg(imported), QStringLiteral("ms"),
           median(values), median(floors), QStringLiteral("downloading them, nothing stored"), false, {}, runs});
}

}  // namespace bench
