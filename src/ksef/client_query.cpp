// KsefClient: invoice metadata of a date range (in windows of at most three
// months, all pages) and the document of one invoice.
#include "ksef/client.h"

#include "ksef/iso_time.h"

#include <QJsonDocument>
#include <QSet>
#include <QUrlQuery>

namespace tarvalo::ksef {

namespace {

QString response_text(const net::HttpResponse &r) { return QString::fromUtf8(r.body); }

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

QJsonArray KsefClient::query_metadata_window(const QJsonObject &filters_base, const QDateTime &from, const QDateTime &to) {
    QJsonArray out;
    QDateTime window_from = from;
    int offset = 0;
    // Ends with the last page, or with an error: a list that cannot be completed
    // is never handed over as if it were whole. Each restart moves `window_from`
    // forward, so the loop ends.
    while (true) {
        QJsonObject filters = filters_base;
        filters.insert(QStringLiteral("dateRange"),
                       QJsonObject{{QStringLiteral("dateType"), QStringLiteral("Invoicing")},
                                   {QStringLiteral("from"), warsaw_iso(window_from)},
                                   {QStringLiteral("to"), warsaw_iso(to)}});
        QUrl target = url(QStringLiteral("/invoices/query/metadata"));
        QUrlQuery q;
        q.addQueryItem(QStringLiteral("pageOffset"), QString::number(offset));
        q.addQueryItem(QStringLiteral("pageSize"), QString::number(kPageSize));
        q.addQueryItem(QStringLiteral("sortOrder"), QStringLiteral("Asc"));
        target.setQuery(q);
        const net::HttpResponse r = request("POST", target, common_headers(), filters);
        if (r.status != 200) {
            throw KsefError(QStringLiteral("Błąd pobierania listy faktur (strona %1): %2 %3")
                                .arg(offset)
                                .arg(r.status)
                                .arg(response_text(r)));
        }
        const QJsonObject answer = QJsonDocument::fromJson(r.body).object();
        const QJsonArray invoices = answer.value(QStringLiteral("invoices")).toArray();
        for (const QJsonValue &v : invoices) out.append(v);
        if (!answer.value(QStringLiteral("hasMore")).toBool()) return out;
        if (answer.value(QStringLiteral("isTruncated")).toBool()) {
            // KSeF stops a filter set at 10 000 records: go on from the last
            // record's date with the first page again (sorted ascending).
            const QDateTime last = invoices.isEmpty()
                                       ? QDateTime()
                                       : parse_iso_datetime(invoices.last().toObject().value(QStringLiteral("invoicingDate")).toString());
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

QJsonObject KsefClient::get_invoice_list(const QDateTime &date_from, const QDateTime &date_to, const QString &subject_type) {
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
        take(query_metadata_window(base, start, end));
        if (end >= date_to) break;
        start = end;
    }
    return QJsonObject{{QStringLiteral("invoices"), all}};
}

QByteArray KsefClient::get_invoice_xml(const QString &ksef_number) {
    if (session_token_.isEmpty()) throw KsefError(QStringLiteral("Brak aktywnej sesji KSeF."));
    HeaderList headers = common_headers();
    for (auto &h : headers) {
        if (h.first == "Accept") h.second = "*/*";
    }
    const net::HttpResponse r = request("GET", url(QStringLiteral("/invoices/ksef/") + ksef_number), headers);
    if (r.status != 200) {
        throw KsefError(QStringLiteral("Błąd pobierania XML faktury: %1 %2").arg(r.status).arg(response_text(r)));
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
        query_metadata_window(filters, QDateTime(day.addDays(-1), QTime(0, 0)), QDateTime(day.addDays(1), QTime(23, 59, 59)));
    for (const QJsonValue &v : found) {
        if (ksef_number_of(v.toObject()) == ksef_number) return v.toObject();
    }
    return std::nullopt;
}

}  // namespace tarvalo::ksef
