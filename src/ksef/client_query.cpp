// KsefClient: invoice metadata of a date range (in windows of at most three
// months, all pages) and the document of one invoice.
#include "ksef/client.h"

#include "ksef/iso_time.h"

#include <QJsonDocument>
#include <QSet>
#include <QUrlQuery>

namespace tarvalo::ksef {

namespace {


constexpr int kPageSize = 100;
constexpr int kMaxPageOffset = 1000;  // at most 1001 pages per range
constexpr int kMaxRangeMonths = 3;    // the API's limit for one dateRange

QString subject_type_value(const QString &subject) {
    const QString lower = subject.toLower();
    if (lower == QLatin1String("subject1")) return QStringLiteral("Subject1");
    if (lower == QLatin1String("subject2")) return QStringLiteral("Subject2");
    return subject;
}

QString ksef_number_of(const QJsonObject &entry) {
    const QString n = entry.value(QStringLiteral("ksefNumber")).toString();
    return n.isEmpty() ? entry.value(QStringLiteral("ksefReferenceNumber")).toString() : n;
}

}  // namespace

static QString date_field_of(const QString &date_type) {
    if (date_type == QLatin1String("PermanentStorage")) return QStringLiteral("permanentStorageDate");
    if (date_type == QLatin1String("Issue")) return QStringLiteral("issueDate");
    return QStringLiteral("invoicingDate");
}

QJsonArray KsefClient::query_metadata_window(const QJsonObject &filters_base, const QDateTime &from, const QDateTime &to,
                                             const QString &date_type) {
    QJsonArray out;
    QDateTime window_from = from;
    int offset = 0;
    // Ends with the last page, or with an error: a list that cannot be completed
    // is never handed over as if it were whole. Each restart moves `window_from`
    // forward, so the loop ends.
    while (true) {
        QJsonObject filters = filters_base;
        QJsonObject range{{QStringLiteral("dateType"), date_type},
                          {QStringLiteral("from"), warsaw_iso(window_from)},
                          {QStringLiteral("to"), warsaw_iso(to)}};
        // Only what KSeF holds as complete: a later query of the same range
        // finds nothing new below that mark.
        if (date_type == QLatin1String("PermanentStorage"))
            range.insert(QStringLiteral("restrictToPermanentStorageHwmDate"), true);
        filters.insert(QStringLiteral("dateRange"), range);
        QUrl target = url(QStringLiteral("/invoices/query/metadata"));
        QUrlQuery q;
        q.addQueryItem(QStringLiteral("pageOffset"), QString::number(offset));
        q.addQueryItem(QStringLiteral("pageSize"), QString::number(kPageSize));
        q.addQueryItem(QStringLiteral("sortOrder"), QStringLiteral("Asc"));
        target.setQuery(q);
        const net::HttpResponse r = request("POST", target, common_headers(), filters);
        if (r.status == 429) throw rate_limit_error(r, QStringLiteral("listy faktur"));
        if (r.status != 200) {
            throw KsefError(QStringLiteral("Błąd pobierania listy faktur (strona %1): %2 %3")
                                .arg(offset)
                                .arg(r.status)
                                .arg(ksef_answer_text(r)));
        }
        const QJsonObject answer = QJsonDocument::fromJson(r.body).object();
        const QJsonArray invoices = answer.value(QStringLiteral("invoices")).toArray();
        for (const QJsonValue &v : invoices) out.append(v);
        const QDateTime hwm = parse_iso_datetime(answer.value(QStringLiteral("permanentStorageHwmDate")).toString());
        if (hwm.isValid()) last_storage_hwm_ = hwm;
        if (!answer.value(QStringLiteral("hasMore")).toBool()) return out;
        if (answer.value(QStringLiteral("isTruncated")).toBool()) {
            // KSeF stops a filter set at 10 000 records: go on from the last
            // record's date with the first page again (sorted ascending).
            const QDateTime last = invoices.isEmpty()
                                       ? QDateTime()
                                       : parse_iso_datetime(invoices.last().toObject().value(date_field_of(date_type)).toString());
            if (!last.isValid() || last <= window_from) {
                // More records than one filter set serves share one instant.
                throw KsefError(QStringLiteral("Lista faktur KSeF jest niepełna: KSeF obciął wyniki, a data ostatniej "
                                               "pobranej faktury nie pozwala zawęzić zakresu (od %1).")
                                    .arg(warsaw_iso(window_from)));
            }
            window_from = last;
            offset = 0;
            continue;
        }
        if (++offset > kMaxPageOffset) {
            throw KsefError(QStringLiteral("Lista faktur KSeF jest niepełna: przekroczono %1 stron wyników od %2.")
                                .arg(kMaxPageOffset + 1)
                                .arg(warsaw_iso(window_from)));
        }
    }
    return out;
}

QJsonObject KsefClient::get_invoice_list(const QDateTime &date_from, const QDateTime &date_to, const QString &subject_type,
                                         const QString &date_type) {
    if (session_token_.isEmpty()) throw KsefError(QStringLiteral("Brak aktywnej sesji KSeF. Zaloguj się najpierw."));
    const QJsonObject base{{QStringLiteral("subjectType"), subject_type_value(subject_type)}};

    QJsonArray all;
    QSet<QString> seen;
    auto take = [&](const QJsonArray &entries) {
        for (const QJsonValue &v : entries) {
            // Windows meet at one instant and a truncated list restarts at its
            // last date, so an entry may come twice.
            const QString number = ksef_number_of(v.toObject());
            if (!number.isEmpty()) {
                if (seen.contains(number)) continue;
                seen.insert(number);
            }
            all.append(v);
        }
    };

    QDateTime start = date_from;
    while (true) {
        QDateTime end = start.addMonths(kMaxRangeMonths);
        if (end >= date_to || !end.isValid()) end = date_to;
        take(query_metadata_window(base, start, end, date_type));
        if (end >= date_to) break;
        start = end;
    }
    return QJsonObject{{QStringLiteral("invoices"), all}};
}

QByteArray KsefClient::get_invoice_xml(const QString &ksef_number, bool wait_rate_limit) {
    if (session_token_.isEmpty()) throw KsefError(QStringLiteral("Brak aktywnej sesji KSeF."));
    HeaderList headers = common_headers();
    for (auto &h : headers) {
        if (h.first == "Accept") h.second = "*/*";
    }
    wait_rate_limits_ = wait_rate_limit;
    struct Restore {
        bool &flag;
        ~Restore() { flag = true; }
    } restore{wait_rate_limits_};
    const net::HttpResponse r = request("GET", url(QStringLiteral("/invoices/ksef/") + ksef_number), headers);
    if (r.status == 429) throw rate_limit_error(r, QStringLiteral("faktur"));
    if (r.status != 200) {
        throw KsefError(QStringLiteral("Błąd pobierania XML faktury: %1 %2").arg(r.status).arg(ksef_answer_text(r)));
    }
    return r.body;
}

std::optional<QJsonObject> KsefClient::find_issued_invoice(const QString &ksef_number) {
    // The number carries the day KSeF accepted the invoice (NIP-YYYYMMDD-...).
    const QDate day = QDate::fromString(ksef_number.section(QLatin1Char('-'), 1, 1), QStringLiteral("yyyyMMdd"));
    if (!day.isValid()) return std::nullopt;
    const QJsonObject filters{{QStringLiteral("subjectType"), QStringLiteral("Subject1")},
                              {QStringLiteral("ksefNumber"), ksef_number}};
    const QJsonArray found =
        query_metadata_window(filters, QDateTime(day.addDays(-1), QTime(0, 0), warsaw_time_zone()),
                              QDateTime(day.addDays(1), QTime(23, 59, 59), warsaw_time_zone()), QStringLiteral("Invoicing"));
    for (const QJsonValue &v : found) {
        if (ksef_number_of(v.toObject()) == ksef_number) return v.toObject();
    }
    return std::nullopt;
}

}  // namespace tarvalo::ksef
