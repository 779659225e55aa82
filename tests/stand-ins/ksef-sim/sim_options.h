#pragma once
#include "sim_http.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

namespace ksef_sim {

// --seed COUNT[,seller=NIP][,buyer=NIP][,from=YYYY-MM-DD]
struct Seed {
    int count = 0;
    QString seller_nip = QStringLiteral("5265877635");
    QString buyer_nip = QStringLiteral("7352765225");
    QDate from;  // invalid: today
    int every_s = 60;  // seconds between two invoices (0: all at one instant)
};

// --receive FILE[,buyer=NIP][,raw]: a stored document, as KSeF holds it for its buyer.
struct Received {
    QString file;
    QString buyer_nip;  // replaces the NIP of Podmiot2 when given
    bool raw = false;   // stored unchecked (a damaged document)
};

struct Options {
    quint16 port = 0;
    bool print_port = false;
    QString state_dir;
    bool production = false;  // --environment prod: UPOs without the test suffix
    QStringList tokens;       // accepted KSeF tokens; empty = any token
    int auth_delay = 1;
    int status_delay = 1;
    int session_page_limit = 0;  // at most this many entries per page of a session's invoice list (0: pageSize)
    QList<Seed> seeds;
    QList<Received> received;
    int access_ttl_s = 900;           // life of an access token
    int upo_link_ttl_s = 3 * 86400;   // life of a pre-signed UPO link
    QList<Fault> faults;
    bool stall_status = false;
    bool verbose = false;
    int record_limit = 10000;  // records one filter set of the metadata query serves
    int export_limit = 10000;  // documents of one export package
    int download_limit = 0;    // downloads by KSeF number per window (0: no limit)
    int download_window_s = 3600;
};

// Throws std::invalid_argument with a message for standard error.
Options parse_options(const QStringList &args);
const char *help_text();

}  // namespace ksef_sim
