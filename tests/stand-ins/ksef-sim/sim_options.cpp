/*
 * Turns the command line into an Options record and holds the help text that describes it.
 * parse_options() walks the arguments once and hands the comma-separated values of --seed,
 * --receive and --fault to small parsers, which share to_int() for numbers. Input that is not
 * understood ends in std::invalid_argument, whose message main() prints before it leaves with
 * status 2. Files and ports are not touched here, so such mistakes show before the simulator is
 * built.
 */
#include "sim_options.h"

#include <stdexcept>

namespace ksef_sim {

// main() prints this and exits before parse_options() runs, so --help and -h have no branch in the
// parser. The text repeats defaults set in code, such as the count each fault kind starts with;
// change both together.
const char *help_text() {
    // The HELP delimiter is needed because the text itself contains a parenthesis followed by a
    // quote, after "(TE"; a raw string without a delimiter would end there.
    return R"HELP(ksef-sim - a local stand-in for the KSeF API 2.0 (test environment), on 127.0.0.1.

The API is served under /v2 (point TARVALO_KSEF_URL at http://127.0.0.1:PORT/v2).
It checks what it receives as KSeF does: the KSeF token (RSA-OAEP, "token|timestampMs"
of the challenge), XAdES signatures of the login document, the tokens of every
protected call (401 without), the session key, each invoice (hashes, sizes,
decryption, the FA(3) schema, seller NIP = context, P_1 not in the future), and
duplicates (seller NIP + RodzajFaktury + P_2) answered with status 440.
It publishes two RSA certificates: one for KsefTokenEncryption, another for
SymmetricKeyEncryption (as KSeF does; a token encrypted with the wrong one fails).
Calls without a defined body (challenge, redeem, refresh, close) must send none;
members a request body does not define are refused (400, code 21405).
A certificate login with SubjectIdentifierType certificateSubject needs a
certificate whose subject carries organizationIdentifier "VATPL-<NIP>" (or
serialNumber "TINPL-<NIP>") of the context; any self-signed certificate is
accepted unless ?verifyCertificateChain=true. UPO links are pre-signed and
refuse a request that carries an Authorization header (403).

Export packages (POST /invoices/exports and its status) are made at once,
encrypted with the client's key (AES-256-CBC) as one ZIP part of {ksefNumber}.xml
files and _metadata.json, served from a pre-signed link (403 with an
Authorization header).

Usage: ksef-sim [options]
  --port N            listen on port N (default 0: any free port)
  --print-port        print "LISTENING <port>" as the first line of standard output
  --state-dir DIR     keep the MF keys and the stored invoices in DIR across runs
  --environment E     "test" (default) or "prod": the UPO's receiving-party name
                      carries " - środowisko testowe (TE)" only on test
  --token TOKEN       a KSeF token that is accepted (repeatable; none: any token)
  --auth-delay N      authentication status answers 100 N times before the result (1)
  --status-delay N    invoice status answers "processing" N times before the result (1)
  --session-page-limit N
                      a page of a session's invoice list holds at most N entries
                      whatever pageSize asks (0 = pageSize): the rest is reached
                      with the x-continuation-token header, as on KSeF
  --seed SPEC         stored invoices to start with: COUNT[,seller=NIP][,buyer=NIP]
                      [,from=YYYY-MM-DD][,every=S]; invoice i is accepted i·S
                      seconds (S default 60; 0: all at one instant) after
                      08:00 UTC of day `from` and issued that day (without from:
                      one every S, the last just before now) (repeatable)
  --record-limit N    the metadata query serves at most N records of one filter
                      set (10000, as KSeF); the last page of the cut set says
                      isTruncated with hasMore
  --export-limit N    an export package holds at most N documents (10000, as
                      KSeF); a cut package says isTruncated with the storage date
                      of its last document, where the next export starts
  --download-limit N[,window=S]
                      at most N downloads by KSeF number (GET /invoices/ksef/…)
                      in any S seconds (3600; the API's limit is 64 an hour);
                      past it 429 with Retry-After until the oldest leaves the window
  --receive SPEC      a stored document: FILE[,buyer=NIP][,raw]; with buyer the NIP of
                      Podmiot2 is replaced; raw stores it unchecked (a damaged
                      document). Accepted in the order given, one a minute,
                      the last just before now (repeatable)
  --access-ttl S      an access token expires S seconds after it was issued (900);
                      protected calls then answer 401 until refreshed
  --upo-link-ttl S    a pre-signed UPO link expires S seconds after it was handed
                      out (3 days) and then answers 403
  --fault SPEC        a fault (repeatable): KIND[,path=TEXT][,method=M][,skip=N]
                      [,count=N][,ms=N][,status=N][,retry-after=S]
                      KIND: slow (answer after ms, default 2000; count default all)
                            5xx  (answer `status`, default 503; count default 1)
                            429  (Retry-After: retry-after seconds, default 1; count 1)
                            drop (reset the connection before any answer; count 2:
                                  Qt resends a request once after a reset, and
                                  each connection counts)
                            stall (keep the connection open, never answer; count 1)
                            stall-status (invoice status never leaves "processing")
                      A fault hits requests whose path contains `path` (all when
                      absent) and, with method, only that method; the first `skip`
                      of them pass; then `count` are hit (0 = all that follow).
                      Faults are tried in the order given and a request reaches a
                      later fault only when the earlier ones let it pass, so
                      "--fault drop,path=/x --fault 5xx,path=/x" drops, then fails.
  --verbose           one line per request on standard error
  --help              this text

Examples:
  ksef-sim --port 0 --print-port --token T0KEN --status-delay 2
  ksef-sim --fault 429,path=/invoices/query/metadata,retry-after=2 --seed 250
  ksef-sim --fault drop,path=/sessions/,method=GET,skip=1 --fault stall-status
)HELP";
}

namespace {
// Accepts a whole number that fits an int and is at least min. "12x", an empty text or a number
// too large leaves ok false, and the default min of 0 refuses "-1". The name in what tells the
// user which value is wrong.
int to_int(const QString &text, const QString &what, int min = 0) {
    bool ok = false;
    const int v = text.toInt(&ok);
    if (!ok || v < min)
        throw std::invalid_argument(("ksef-sim: bad number for " + what + ": " + text).toStdString());
    return v;
}

// Reads the kind first, then key=value pairs that override its defaults.
// "429,path=/invoices/query/metadata,retry-after=2" gives TooManyRequests with that path as match,
// retry_after 2, and count 1 from the kind. Keys are not tied to kinds, so ms is accepted with 5xx
// too. A path cannot contain a comma, since that separates the parts.
Fault parse_fault(const QString &spec) {
    const QStringList parts = spec.split(QLatin1Char(','));
    Fault f;
    const QString kind = parts.value(0);
    // The kind has to settle count before the options are read, or it would overwrite a count=
    // from the user. "5xx" hits one request, "5xx,count=0" all that match.
    if (kind == "slow") { f.kind = FaultKind::Slow; f.count = 0; }
    else if (kind == "5xx") { f.kind = FaultKind::ServerError; f.count = 1; }
    else if (kind == "429") { f.kind = FaultKind::TooManyRequests; f.count = 1; }
    // Qt resends a request once when its connection is reset before the answer:
    // two dropped connections make one failed request of a Qt client.
    else if (kind == "drop") { f.kind = FaultKind::Drop; f.count = 2; }
    else if (kind == "stall") { f.kind = FaultKind::Stall; f.count = 1; }
    else if (kind == "stall-status") { f.kind = FaultKind::StallStatus; }
    else throw std::invalid_argument(("ksef-sim: unknown fault kind: " + kind).toStdString());
    for (int i = 1; i < parts.size(); ++i) {
        const QString key = parts[i].section(QLatin1Char('='), 0, 0);
        // Takes everything after the first '=', so "path=/a=b" gives "/a=b". A key without '='
        // gets an empty value, which to_int() refuses for the numeric keys.
        const QString value = parts[i].section(QLatin1Char('='), 1);
        if (key == "path") f.match = value;
        else if (key == "method") f.method = value.toUpper().toLatin1();
        else if (key == "skip") f.skip = to_int(value, key);
        else if (key == "count") f.count = to_int(value, key);
        else if (key == "ms") f.ms = to_int(value, key);
        else if (key == "status") f.status = to_int(value, key, 100);
        else if (key == "retry-after") f.retry_after = to_int(value, key);
        else throw std::invalid_argument(("ksef-sim: unknown fault option: " + key).toStdString());
    }
    return f;
}

// Judges the syntax alone: "inv.xml,buyer=123,raw" sets file, buyer_nip and raw, without opening
// the file or checking the NIP.
Received parse_received(const QString &spec) {
    const QStringList parts = spec.split(QLatin1Char(','));
    Received r;
    r.file = parts.value(0);
    for (int i = 1; i < parts.size(); ++i) {
        const QString key = parts[i].section(QLatin1Char('='), 0, 0);
        const QString value = parts[i].section(QLatin1Char('='), 1);
        if (key == "buyer") r.buyer_nip = value;
        else if (key == "raw") r.raw = true;
        else throw std::invalid_argument(("ksef-sim: unknown receive option: " + key).toStdString());
    }
    // split() yields at least one part, so an empty spec or one like ",raw" arrives here with an
    // empty file name.
    if (r.file.isEmpty()) throw std::invalid_argument("ksef-sim: --receive needs a file");
    return r;
}

// "3,every=10" gives count 3 and every_s 10 and leaves the other fields at the defaults of Seed.
// The count must be at least 1, whereas every may be 0, which has a meaning of its own: all at one
// instant.
Seed parse_seed(const QString &spec) {
    const QStringList parts = spec.split(QLatin1Char(','));
    Seed s;
    s.count = to_int(parts.value(0), QStringLiteral("--seed"), 1);
    for (int i = 1; i < parts.size(); ++i) {
        const QString key = parts[i].section(QLatin1Char('='), 0, 0);
        const QString value = parts[i].section(QLatin1Char('='), 1);
        if (key == "seller") s.seller_nip = value;
        else if (key == "buyer") s.buyer_nip = value;
        else if (key == "every") s.every_s = to_int(value, key, 0);
        else if (key == "from") {
            // A day that does not exist, such as 2026-02-30, parses to an invalid QDate, which
            // must not become the start of a seed.
            s.from = QDate::fromString(value, Qt::ISODate);
            if (!s.from.isValid())
                throw std::invalid_argument(("ksef-sim: bad date: " + value).toStdString());
        } else throw std::invalid_argument(("ksef-sim: unknown seed option: " + key).toStdString());
    }
    return s;
}
}  // namespace

// Index 0 is the program name, so the walk starts at 1. Repeating --token, --seed or --receive
// adds to a list in the order given, while for single-valued options such as --port the last one
// wins. The first bad argument throws, so the caller never gets a partly filled record.
Options parse_options(const QStringList &args) {
    Options o;
    for (int i = 1; i < args.size(); ++i) {
        const QString &a = args[i];
        // Moves i onto the argument after the option, and the loop's own ++i then steps past it. a
        // still refers to the option's list element, which keeps messages right: "--port
        // --verbose" takes "--verbose" as the number and fails with "bad number for --port:
        // --verbose".
        auto value = [&]() -> QString {
            if (i + 1 >= args.size())
                throw std::invalid_argument(("ksef-sim: " + a + " needs a value").toStdString());
            return args[++i];
        };
        if (a == "--port") o.port = static_cast<quint16>(to_int(value(), a));
        else if (a == "--print-port") o.print_port = true;
        else if (a == "--state-dir") o.state_dir = value();
        else if (a == "--environment") {
            // Kept in a variable because a second value() call would consume the next argument.
            const QString env = value();
            if (env != "test" && env != "prod")
                throw std::invalid_argument("ksef-sim: --environment is test or prod");
            o.production = env == "prod";
        } else if (a == "--token") o.tokens << value();
        else if (a == "--auth-delay") o.auth_delay = to_int(value(), a);
        else if (a == "--status-delay") o.status_delay = to_int(value(), a);
        else if (a == "--session-page-limit") o.session_page_limit = to_int(value(), a);
        else if (a == "--seed") o.seeds << parse_seed(value());
        else if (a == "--record-limit") o.record_limit = to_int(value(), a, 1);
        else if (a == "--export-limit") o.export_limit = to_int(value(), a, 1);
        else if (a == "--download-limit") {
            // "64,window=60" sets download_limit 64 and download_window_s 60; a bare "64" leaves
            // the window as it was.
            const QStringList parts = value().split(QLatin1Char(','));
            o.download_limit = to_int(parts.value(0), a, 1);
            for (int k = 1; k < parts.size(); ++k) {
                const QString key = parts[k].section(QLatin1Char('='), 0, 0);
                if (key != "window")
                    throw std::invalid_argument(("ksef-sim: unknown download-limit option: " + key).toStdString());
                o.download_window_s = to_int(parts[k].section(QLatin1Char('='), 1), key, 1);
            }
        }
        else if (a == "--receive") o.received << parse_received(value());
        else if (a == "--access-ttl") o.access_ttl_s = to_int(value(), a, 1);
        else if (a == "--upo-link-ttl") o.upo_link_ttl_s = to_int(value(), a, 0);
        else if (a == "--fault") {
            // main() passes faults to the HTTP server, which plays them per request. stall-status
            // instead becomes a flag in the options KsefSim receives, and the rest of its parsed
            // record is not kept. The others are appended in the order given, because that is the
            // order in which they are tried.
            const Fault f = parse_fault(value());
            if (f.kind == FaultKind::StallStatus) o.stall_status = true;
            else o.faults << f;
        } else if (a == "--verbose") o.verbose = true;
        else throw std::invalid_argument(("ksef-sim: unknown option: " + a + " (see --help)").toStdString());
    }
    return o;
}

}  // namespace ksef_sim
