// Stored invoices: the metadata query, download by KSeF number, the state
// directory and seeded invoices.
#include "ksef_sim.h"
#include "logic/clock.h"
#include "sim_upo.h"

#include "ksef/encryption.h"
#include "ksef/ksef_number.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTimeZone>
#include <algorithm>

using namespace tarvalo::ksef;

namespace ksef_sim {

namespace {
// Shared description for the answers with code 21405 in this file; what exactly is wrong goes into
// the details list beside it.
const QString kInvalidInput = QStringLiteral("Błąd walidacji danych wejściowych.");

// Falls back to the system zone where the platform has no data for Europe/Warsaw, so the
// date-times built from it stay valid there too.
QTimeZone warsaw() {
    const QTimeZone zone("Europe/Warsaw");
    return zone.isValid() ? zone : QTimeZone::systemTimeZone();
}

// A date-time of the query; without an offset it is Warsaw time, as on KSeF.
QDateTime parse_query_time(const QString &text) {
    // Text that fits neither format comes back as an invalid QDateTime; select_invoices checks for
    // that and reports it as a problem.
    QDateTime t = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!t.isValid())
        t = QDateTime::fromString(text, Qt::ISODate);
    if (!t.isValid())
        return t;
    // The offset must stand at the very end: "+02:00" and "+0200" both count, while the "-09-01"
    // of a bare date does not match and so gets Warsaw time.
    const bool has_zone = text.endsWith('Z') || text.contains(QRegularExpression("[+-]\\d\\d:?\\d\\d$"));
    // Keeps the wall-clock reading and changes just the zone: 10:00 without an offset becomes
    // 10:00 in Warsaw, which is 08:00 UTC in summer.
    if (!has_zone)
        t = QDateTime(t.date(), t.time(), warsaw());
    return t;
}

// Rounds to two decimals as text; metadata() turns the text back into a number, so the JSON
// carries amounts without the tail of a floating-point sum.
QString money(double v) { return QString::number(v, 'f', 2); }
}  // namespace

// Handed to json_body for the body of a metadata query, next to the list of the two required
// members. A new filter has to be entered here as well as in select_invoices.
const QStringList kFilterMembers{"subjectType", "dateRange", "ksefNumber", "invoiceNumber", "amount", "sellerNip",
                                 "buyerIdentifier", "currencyCodes", "invoicingMode", "isSelfInvoicing", "formType",
                                 "invoiceTypes", "hasAttachment"};

// Builds one record of the query answer from the stored facts and times. The issue date is a plain
// day, whereas the other three dates are moments written by iso_utc.
QJsonObject metadata(const StoredInvoice &s) {
    const InvoiceFacts &f = s.facts;
    QJsonObject buyer{{"identifier", QJsonObject{{"type", f.buyer_id_type}, {"value", f.buyer_id}}}, {"name", f.buyer_name}};
    // A buyer without an identifier gets an object with the type alone, so "value" is absent and
    // not an empty string.
    if (f.buyer_id_type == "None")
        buyer["identifier"] = QJsonObject{{"type", "None"}};
    return QJsonObject{{"ksefNumber", s.ksef_number},
                       {"invoiceNumber", f.invoice_number},
                       {"issueDate", f.issue_date.toString(Qt::ISODate)},
                       {"invoicingDate", iso_utc(s.invoicing)},
                       {"acquisitionDate", iso_utc(s.acquisition)},
                       {"permanentStorageDate", iso_utc(s.storage)},
                       {"seller", QJsonObject{{"nip", f.seller_nip}, {"name", f.seller_name}}},
                       {"buyer", buyer},
                       {"netAmount", money(f.net).toDouble()},
                       {"grossAmount", money(f.gross).toDouble()},
                       {"vatAmount", money(f.vat).toDouble()},
                       {"currency", f.currency},
                       {"invoicingMode", s.offline ? "Offline" : "Online"},
                       {"invoiceType", f.invoice_type()},
                       {"formCode", QJsonObject{{"systemCode", "FA (3)"}, {"schemaVersion", "1-0E"}, {"value", "FA"}}},
                       {"isSelfInvoicing", false},
                       {"hasAttachment", false},
                       {"invoiceHash", s.hash_b64},
                       {"thirdSubjects", QJsonArray{}}};
}

// Complaints go into *problems and the list is then empty, so the caller must look at *problems
// first: an empty list alone just means no match. The pointers lead into invoices_ and must not be
// kept past the next store(), which may move the elements.
QList<const StoredInvoice *> KsefSim::select_invoices(const QJsonObject &filters, const AuthOperation &login, bool descending,
                                                     QStringList *problems, QString *date_type_out) const {
    // Four values are accepted, but Subject3 and SubjectAuthorized match no invoice in the loop
    // below, so they give an empty result and not an error.
    const QString subject = filters.value("subjectType").toString();
    if (!QStringList{"Subject1", "Subject2", "Subject3", "SubjectAuthorized"}.contains(subject))
        *problems << QStringLiteral("Nieprawidłowa wartość subjectType: '%1'.").arg(subject);
    const QJsonObject range = filters.value("dateRange").toObject();
    check_members(range, {"dateType", "from", "to", "restrictToPermanentStorageHwmDate"}, {"dateType", "from"},
                  "dateRange.", problems);
    const QString date_type = range.value("dateType").toString();
    *date_type_out = date_type;
    if (!QStringList{"Issue", "Invoicing", "PermanentStorage"}.contains(date_type))
        *problems << QStringLiteral("Nieprawidłowa wartość dateType: '%1'.").arg(date_type);
    const QDateTime from = parse_query_time(range.value("from").toString());
    // Without "to" the range ends now, by the program's own clock, which may be pinned to another
    // day.
    const QDateTime to = range.contains("to") ? parse_query_time(range.value("to").toString())
                                              : tarvalo::clock::now();
    // A chain, so the range yields at most one complaint and the comparisons run on valid dates.
    // Exactly three months pass: from 1 January 00:00 to 1 April 00:00 is accepted, one second
    // more is refused.
    if (!from.isValid() || !to.isValid())
        *problems << QStringLiteral("Nieprawidłowy format daty w dateRange.");
    else if (to < from)
        *problems << QStringLiteral("Data 'to' jest wcześniejsza niż 'from'.");
    else if (from.addMonths(3) < to)
        *problems << QStringLiteral("Zakres dat nie może przekraczać 3 miesięcy.");
    if (!problems->isEmpty())
        return {};

    // The range test and the sort both use this date, so they cannot disagree. An issue date has
    // no time and counts as midnight in Warsaw: a range from 10:00 on 10 September leaves out an
    // invoice issued that same day.
    auto date_of = [&](const StoredInvoice &s) {
        if (date_type == "Issue")
            return QDateTime(s.facts.issue_date, QTime(0, 0), warsaw());
        return date_type == "Invoicing" ? s.invoicing : s.storage;
    };
    QList<const StoredInvoice *> hits;
    for (const StoredInvoice &s : invoices_) {
        // A buyer matches just by an identifier of type Nip; the same digits under another
        // identifier type do not make the invoice visible.
        const bool mine = subject == "Subject1" ? s.facts.seller_nip == login.nip
                                                : subject == "Subject2" && s.facts.buyer_id_type == "Nip" &&
                                                      s.facts.buyer_id == login.nip;
        const QDateTime d = date_of(s);
        // Both ends of the range are included.
        if (!mine || d < from || d > to)
            continue;
        // The optional filters apply when the member is present and compare the whole text
        // exactly; there is no partial match.
        if (filters.contains("ksefNumber") && filters.value("ksefNumber").toString() != s.ksef_number)
            continue;
        if (filters.contains("invoiceNumber") && filters.value("invoiceNumber").toString() != s.facts.invoice_number)
            continue;
        if (filters.contains("sellerNip") && filters.value("sellerNip").toString() != s.facts.seller_nip)
            continue;
        hits << &s;
    }
    // Stable, so invoices with equal dates, such as many issued on one day, keep the order of
    // invoices_ in either direction. Pages fetched by separate requests then fit together without
    // repeats or gaps as long as nothing new is stored.
    std::stable_sort(hits.begin(), hits.end(), [&](const StoredInvoice *a, const StoredInvoice *b) {
        return descending ? date_of(*a) > date_of(*b) : date_of(*a) < date_of(*b);
    });
    return hits;
}

// Checks in turn the login, the query parameters, the body and the filters, and answers at the
// first stage that fails. The hits are then sorted, cut to the record limit and paged, in that
// order.
SimResponse KsefSim::query_metadata(const SimRequest &r) {
    const AuthOperation *login = access(r);
    if (!login)
        return unauthorized(r);
    QStringList problems;
    // A missing parameter gives the default. A bad one, say pageSize=5 with a minimum of 10, is
    // noted in problems; the returned number is not used then, because problems is checked before
    // the paging.
    auto int_param = [&](const char *name, int def, int min, int max) {
        const QString v = r.query.queryItemValue(QString::fromLatin1(name));
        if (v.isEmpty())
            return def;
        bool ok = false;
        const int n = v.toInt(&ok);
        if (!ok || n < min || n > max)
            problems << QStringLiteral("Parametr %1 musi być liczbą od %2 do %3.").arg(name).arg(min).arg(max);
        return n;
    };
    const int offset = int_param("pageOffset", 0, 0, 1 << 30);
    const int size = int_param("pageSize", 10, 10, 250);
    // Compared with case: "desc" is refused. A missing sortOrder means ascending.
    const QString order = r.query.queryItemValue(QStringLiteral("sortOrder"));
    if (!order.isEmpty() && order != "Asc" && order != "Desc")
        problems << QStringLiteral("sortOrder musi mieć wartość Asc albo Desc.");
    if (!problems.isEmpty())
        return bad_request(21405, kInvalidInput, problems);

    SimResponse error;
    const auto body = json_body(r, kFilterMembers, {"subjectType", "dateRange"}, &error);
    if (!body)
        return error;
    QString date_type;
    QList<const StoredInvoice *> hits = select_invoices(*body, *login, order == "Desc", &problems, &date_type);
    if (!problems.isEmpty())
        return bad_request(21405, kInvalidInput, problems);
    // KSeF serves at most 10 000 records of one filter set; the page that reaches
    // the cut says so (isTruncated) and that more exist (hasMore).
    const qsizetype total = hits.size();
    // The cut comes after the sort, so ascending order keeps the oldest records and descending
    // order the newest.
    const qsizetype limit = options_.record_limit;
    if (total > limit)
        hits = hits.mid(0, limit);
    QJsonArray page;
    // pageOffset counts pages, not records. The product is taken in the wider type because the
    // largest offset, 2^30, times 250 does not fit a 32-bit int. A start beyond the hits gives an
    // empty page.
    const qsizetype start = static_cast<qsizetype>(offset) * size;
    for (qsizetype i = start; i < hits.size() && i < start + size; ++i)
        page.append(metadata(*hits[i]));
    // With 10050 hits, a limit of 10000 and pages of 250, page 38 ends at 9750 and is not
    // truncated, though hasMore is true; page 39 ends at 10000 and reports both.
    const bool truncated = total > limit && start + size >= limit;
    return SimResponse::json(200, QJsonDocument(QJsonObject{
                                      {"hasMore", truncated || start + size < hits.size()},
                                      {"isTruncated", truncated},
                                      {"permanentStorageHwmDate", iso_utc(tarvalo::clock::now())},
                                      {"invoices", page}}));
}

// The wait appears twice, in the text of the details and in the Retry-After header; both come from
// the same argument and so agree.
SimResponse KsefSim::too_many_requests(int retry_after_s) {
    QJsonObject status{{"code", 429},
                       {"description", "Too Many Requests"},
                       {"details", QJsonArray{QStringLiteral("Przekroczono limit żądań. Spróbuj ponownie po %1 sekundach.")
                                                  .arg(retry_after_s)}}};
    SimResponse res = SimResponse::json(429, QJsonDocument(QJsonObject{{"status", status}}));
    res.headers.append({"Retry-After", QByteArray::number(retry_after_s)});
    return res;
}

// A sliding window: downloads_ holds the times of the admitted downloads in milliseconds, oldest
// first. An empty result means admitted and already counted, so call it once per download;
// otherwise the result is the number of seconds to wait.
std::optional<int> KsefSim::download_refused() {
    if (options_.download_limit <= 0)
        return std::nullopt;
    // Time as it passes, whatever day the clock is pinned at.
    static QElapsedTimer running;
    // Starts at the first call with a limit set; the times in downloads_ are relative to that
    // moment. Being static, the timer is shared by the whole process.
    if (!running.isValid())
        running.start();
    const qint64 now = running.elapsed();
    // Widened before the multiplication: a window of 30 days is 2592000000 ms, too much for a
    // 32-bit int.
    const qint64 window = qint64(options_.download_window_s) * 1000;
    // Times are appended in rising order, so dropping from the front is enough. An entry stops
    // counting once the full window has passed.
    while (!downloads_.isEmpty() && downloads_.first() + window <= now)
        downloads_.removeFirst();
    // A refused call is not recorded, so asking again too early does not lengthen the wait.
    if (downloads_.size() < options_.download_limit) {
        downloads_.append(now);
        return std::nullopt;
    }
    // The wait lasts until the oldest entry leaves the window, rounded up so that a client
    // returning on time is not refused again. With a limit of 2, a window of 3600 s, downloads at
    // 0 and 5000 ms and a call at 10500 ms, 3589500 ms remain, which gives 3590 s.
    const qint64 ms = downloads_.first() + window - now;
    return static_cast<int>(std::max<qint64>(1, (ms + 999) / 1000));
}

// The limit is consulted before the number is looked at, so a malformed or unknown number uses up
// a download as well. A request without a valid login does not.
SimResponse KsefSim::invoice_by_number(const SimRequest &r, const QString &number) {
    const AuthOperation *login = access(r);
    if (!login)
        return unauthorized(r);
    if (const std::optional<int> wait = download_refused())
        return too_many_requests(*wait);
    if (!is_valid_ksef_number(number))
        return bad_request(21405, kInvalidInput, {QStringLiteral("Nieprawidłowy numer KSeF: %1.").arg(number)});
    const auto it = by_number_.constFind(number);
    if (it != by_number_.constEnd()) {
        const StoredInvoice &s = invoices_[*it];
        // Seller and buyer may read the invoice. Another login falls through to the answer for an
        // unknown number, so it does not learn that the invoice exists.
        if (s.facts.seller_nip == login->nip || (s.facts.buyer_id_type == "Nip" && s.facts.buyer_id == login->nip)) {
            SimResponse res = SimResponse::bytes(200, "application/xml", s.xml);
            res.headers.append({"x-ms-meta-hash", s.hash_b64.toLatin1()});
            return res;
        }
    }
    return bad_request(21164, QStringLiteral("Faktura o podanym identyfikatorze nie istnieje."),
                       {QStringLiteral("Nie znaleziono faktury o numerze KSeF %1.").arg(number)});
}

// The position is taken from the size before the append; swapping these two lines would make the
// index point one past the invoice. Elements of invoices_ must keep their place, since by_number_
// refers to them by position.
void KsefSim::store(const StoredInvoice &invoice) {
    by_number_.insert(invoice.ksef_number, static_cast<int>(invoices_.size()));
    invoices_.append(invoice);
    if (options_.state_dir.isEmpty())
        return;
    // With a state directory each invoice becomes two files named by its KSeF number: the XML as
    // received, and a JSON file with the number, times and session, which load_state reads back.
    const QString dir = options_.state_dir + "/invoices";
    QDir().mkpath(dir);
    QFile xml(dir + "/" + invoice.ksef_number + ".xml");
    if (xml.open(QIODevice::WriteOnly))
        xml.write(invoice.xml);
    QFile meta(dir + "/" + invoice.ksef_number + ".json");
    if (meta.open(QIODevice::WriteOnly))
        meta.write(QJsonDocument(QJsonObject{{"ksefNumber", invoice.ksef_number},
                                             {"invoicing", iso_utc(invoice.invoicing)},
                                             {"acquisition", iso_utc(invoice.acquisition)},
                                             {"storage", iso_utc(invoice.storage)},
                                             {"session", invoice.session_reference}})
                       .toJson());
}

// Refills invoices_ and by_number_ from the files store() wrote. It appends directly and does not
// go through store(), which would write again the very files being read.
void KsefSim::load_state() {
    if (options_.state_dir.isEmpty())
        return;
    const QDir dir(options_.state_dir + "/invoices");
    for (const QString &name : dir.entryList({"*.json"}, QDir::Files, QDir::Name)) {
        // Dropping the five characters of ".json" gives the name of the matching XML. If either of
        // the pair cannot be opened, the invoice is passed over.
        QFile meta(dir.filePath(name)), xml(dir.filePath(name.chopped(5) + ".xml"));
        if (!meta.open(QIODevice::ReadOnly) || !xml.open(QIODevice::ReadOnly))
            continue;
        const QJsonObject m = QJsonDocument::fromJson(meta.readAll()).object();
        StoredInvoice s;
        s.xml = xml.readAll();
        // The facts are not in the JSON file, so the check runs again to extract them. A document
        // it refuses is left out, including one that receive() had stored raw.
        const DocumentCheck check = check_invoice_document(s.xml);
        if (check.code)
            continue;
        s.facts = check.facts;
        s.ksef_number = m.value("ksefNumber").toString();
        // Computed from the bytes just read, so the hash fits the XML served even if the file was
        // edited between runs.
        s.hash_b64 = QString::fromLatin1(sha256(s.xml).toBase64());
        s.invoicing = QDateTime::fromString(m.value("invoicing").toString(), Qt::ISODateWithMs);
        s.acquisition = QDateTime::fromString(m.value("acquisition").toString(), Qt::ISODateWithMs);
        s.storage = QDateTime::fromString(m.value("storage").toString(), Qt::ISODateWithMs);
        s.session_reference = m.value("session").toString();
        by_number_.insert(s.ksef_number, static_cast<int>(invoices_.size()));
        invoices_.append(s);
    }
}

namespace {
// A small FA(3) invoice that passes the schema; %1 seller NIP, %2 buyer NIP,
// %3 issue date, %4 invoice number, %5 creation time.
const char *kSeedInvoice = R"XML(<?xml version="1.0" encoding="UTF-8"?>
<Faktura xmlns="http://crd.gov.pl/wzor/2025/06/25/13775/">
<Naglowek><KodFormularza kodSystemowy="FA (3)" wersjaSchemy="1-0E">FA</KodFormularza><WariantFormularza>3</WariantFormularza><DataWytworzeniaFa>%5</DataWytworzeniaFa><SystemInfo>ksef-sim</SystemInfo></Naglowek>
<Podmiot1><DaneIdentyfikacyjne><NIP>%1</NIP><Nazwa>Sprzedawca %1 Sp. z o.o.</Nazwa></DaneIdentyfikacyjne><Adres><KodKraju>PL</KodKraju><AdresL1>ul. Kwiatowa 1</AdresL1><AdresL2>00-001 Warszawa</AdresL2></Adres></Podmiot1>
<Podmiot2><DaneIdentyfikacyjne><NIP>%2</NIP><Nazwa>Nabywca %2</Nazwa></DaneIdentyfikacyjne><Adres><KodKraju>PL</KodKraju><AdresL1>ul. Polna 1</AdresL1><AdresL2>00-002 Warszawa</AdresL2></Adres><JST>2</JST><GV>2</GV></Podmiot2>
<Fa><KodWaluty>PLN</KodWaluty><P_1>%3</P_1><P_2>%4</P_2><P_13_1>100.00</P_13_1><P_14_1>23.00</P_14_1><P_15>123.00</P_15>
<Adnotacje><P_16>2</P_16><P_17>2</P_17><P_18>2</P_18><P_18A>2</P_18A><Zwolnienie><P_19N>1</P_19N></Zwolnienie><NoweSrodkiTransportu><P_22N>1</P_22N></NoweSrodkiTransportu><P_23>2</P_23><PMarzy><P_PMarzyN>1</P_PMarzyN></PMarzy></Adnotacje>
<RodzajFaktury>VAT</RodzajFaktury>
<FaWiersz><NrWierszaFa>1</NrWierszaFa><P_7>Usługa</P_7><P_8A>szt.</P_8A><P_8B>1</P_8B><P_9A>100.00</P_9A><P_11>100.00</P_11><P_12>23</P_12></FaWiersz>
</Fa>
</Faktura>
)XML";
}  // namespace

// Generates, checks and stores the invoices one by one. Without a day, 3 invoices 60 s apart start
// 240 s before now and lie at 240, 180 and 120 s in the past.
void KsefSim::seed(const Seed &seed) {
    // Without a day the invoices end just before now, so that a query up to now sees them.
    const QDateTime base = seed.from.isValid()
                               ? QDateTime(seed.from, QTime(8, 0), Qt::UTC)
                               : tarvalo::clock::now().addSecs(-qint64(seed.every_s) * seed.count - 60);
    // Three random bytes give six hex digits that keep the invoice numbers of separate runs apart,
    // even when they share a state directory and a seller.
    const QString batch = QString::fromLatin1(secure_random_bytes(3).toHex()).toUpper();
    for (int i = 0; i < seed.count; ++i) {
        const QDateTime at = base.addSecs(qint64(seed.every_s) * i);
        const QString number = QStringLiteral("SIM/%1/%2").arg(batch).arg(i + 1, 5, 10, QLatin1Char('0'));
        // One arg() call with five values fills the markers in a single pass, so a "%" inside an
        // inserted value is not taken for a marker. The order of the values must follow %1 to %5.
        const QByteArray xml = QString::fromLatin1(kSeedInvoice)
                                   .arg(seed.seller_nip, seed.buyer_nip, at.date().toString(Qt::ISODate), number,
                                        at.toString(Qt::ISODate))
                                   .toUtf8();
        // The check also supplies the facts. A refusal ends the seeding with an exception that
        // carries the details; invoices stored before it stay.
        const DocumentCheck check = check_invoice_document(xml);
        if (check.code)
            throw std::runtime_error(("ksef-sim: seeded invoice refused: " + check.details.join("; ")).toStdString());
        StoredInvoice s;
        s.facts = check.facts;
        s.xml = xml;
        s.hash_b64 = QString::fromLatin1(sha256(xml).toBase64());
        // The same steps of 200 and 400 ms as in process_invoice, so invoicing comes before
        // acquisition and acquisition before storage.
        s.invoicing = at;
        s.acquisition = at.addMSecs(200);
        s.storage = at.addMSecs(400);
        s.session_reference = new_reference("SO");
        // Takes the day that also went into the issue date, and six random bytes as twelve
        // upper-case hex digits to tell apart the invoices of one seller and day.
        s.ksef_number = make_ksef_number(seed.seller_nip, at.date(), QString::fromLatin1(secure_random_bytes(6).toHex()).toUpper());
        store(s);
    }
}

}  // namespace ksef_sim

namespace ksef_sim {

// Stores a file as an invoice that others sent. An unreadable file or a refused document throws;
// position counts from 0 within the total files and sets the order in time.
void KsefSim::receive(const Received &received, int position, int total) {
    QFile f(received.file);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error(("ksef-sim: cannot read " + received.file).toStdString());
    QByteArray xml = f.readAll();
    // Replaced before the check and the hash, so facts, hash and served XML agree on the new NIP.
    // Without a buyer NIP the bytes stay exactly as read, with no trip through UTF-8.
    if (!received.buyer_nip.isEmpty()) {
        // Needs NIP as the first element and tags without a prefix; a document of another shape
        // stays unchanged. The two groups keep the text around the number. As there are just two,
        // "\1" followed by the digits of the NIP is still read as group one.
        static const QRegularExpression buyer_nip(QStringLiteral("(<Podmiot2>\\s*<DaneIdentyfikacyjne>\\s*<NIP>)[^<]*(</NIP>)"));
        xml = QString::fromUtf8(xml).replace(buyer_nip, QStringLiteral("\\1") + received.buyer_nip + QStringLiteral("\\2")).toUtf8();
    }
    StoredInvoice s;
    // No check runs here, so the bytes may be anything. The buyer comes from the option and not
    // from the document, because the query and the download match on it.
    if (received.raw) {
        // Damaged on purpose: only what the metadata needs is made up.
        s.facts.seller_nip = QStringLiteral("9999999999");
        s.facts.buyer_id_type = QStringLiteral("Nip");
        s.facts.buyer_id = received.buyer_nip;
        s.facts.issue_date = tarvalo::clock::today();
        s.facts.invoice_number = QStringLiteral("USZKODZONA/%1").arg(position + 1);
        s.facts.rodzaj = QStringLiteral("VAT");
        s.facts.currency = QStringLiteral("PLN");
    } else {
        const DocumentCheck check = check_invoice_document(xml);
        if (check.code)
            throw std::runtime_error(("ksef-sim: received document refused: " + received.file + ": " +
                                      check.details.join("; "))
                                         .toStdString());
        s.facts = check.facts;
    }
    // One minute apart with the last file newest: of three files the first lies 240 s back and the
    // third 120 s.
    const QDateTime at = tarvalo::clock::now().addSecs(-60LL * (total - position) - 60);
    s.xml = xml;
    s.hash_b64 = QString::fromLatin1(sha256(xml).toBase64());
    s.invoicing = at;
    s.acquisition = at.addMSecs(200);
    s.storage = at.addMSecs(400);
    s.session_reference = new_reference("SO");
    s.ksef_number = make_ksef_number(s.facts.seller_nip, at.date(), QString::fromLatin1(secure_random_bytes(6).toHex()).toUpper());
    store(s);
}

}  // namespace ksef_sim
