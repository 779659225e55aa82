// ksef-sim: a local stand-in for the KSeF API 2.0; see --help (sim_options.cpp)
// for the command line, the checks it makes and the faults it can play.
#include "logic/clock.h"
#include "ksef_sim.h"
#include "sim_http.h"
#include "sim_options.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <cstdio>
#include <stdexcept>

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    // The business dates it stamps follow the client's day (TARVALO_NOW).
    tarvalo::clock::pin_from_environment();
    const QStringList args = app.arguments();
    if (args.contains(QStringLiteral("--help")) || args.contains(QStringLiteral("-h"))) {
        std::fputs(ksef_sim::help_text(), stdout);
        return 0;
    }
    ksef_sim::Options options;
    try {
        options = ksef_sim::parse_options(args);
    } catch (const std::invalid_argument &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 2;
    }
    std::unique_ptr<ksef_sim::KsefSim> sim;
    try {
        sim = std::make_unique<ksef_sim::KsefSim>(options);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "ksef-sim: %s\n", e.what());
        return 1;
    }
    ksef_sim::SimHttpServer server([&sim](const ksef_sim::SimRequest &r) { return sim->handle(r); }, options.faults,
                                   options.verbose);
    const quint16 port = server.listen(QHostAddress::LocalHost, options.port);
    if (port == 0) {
        std::fprintf(stderr, "ksef-sim: cannot listen on 127.0.0.1:%u\n", options.port);
        return 1;
    }
    if (options.print_port)
        std::printf("LISTENING %u\n", port);  // as every stand-in, for the tests' StandIn
    else
        std::printf("ksef-sim listening on http://127.0.0.1:%u/v2\n", port);
    std::fflush(stdout);
    return app.exec();
}
