/*
 * Looks up the average rate of a currency from the last table dated before a given day.
 * rate_before checks its arguments, asks for a short range of past days in one blocking request,
 * then picks the newest usable entry from the answer. Bad arguments are refused before any network
 * traffic, and every failure comes back as a result with success false and a message.
 */
#include "nbp/client.h"

#include "net/http_client.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QRegularExpression>

Q_LOGGING_CATEGORY(lcNbp, "nbp")

namespace tarvalo {

namespace {
NbpRate failure(const QString &error) {
    NbpRate r;
    r.error = error;
    return r;
}

// Long enough to span Easter or a Christmas break with the weekend around it.
constexpr int kDaysLookedBack = 10;
}  // namespace

net::ServiceEndpoint NbpClient::default_endpoint() {
    return {net::service_base_url("TARVALO_NBP_URL", QStringLiteral("registers/nbp_base_url"), kDefaultBaseUrl),
            net::register_timeout_ms()};
}

NbpClient::NbpClient() : endpoint_(default_endpoint()) {}

NbpClient::NbpClient(net::ServiceEndpoint endpoint) : endpoint_(std::move(endpoint)) {}

NbpRate NbpClient::rate_before(const QString &currency, const QDate &day) const {
    // Input such as " eur " is accepted and becomes "EUR"; the check below then lets only three
    // Latin letters into the request path.
    const QString code = currency.trimmed().toUpper();
    static const QRegularExpression iso(QStringLiteral("^[A-Z]{3}$"));
    if (!iso.match(code).hasMatch()) return failure(QStringLiteral("Niepoprawny kod waluty: %1").arg(currency));
    if (code == QLatin1String("PLN")) return failure(QStringLiteral("Dla waluty PLN nie pobiera się kursu."));
    if (!day.isValid()) return failure(QStringLiteral("Brak daty, dla której pobrać kurs."));
    // For 15 May the range runs from 5 May to 14 May. The day itself is left out because its own
    // table must not be used.
    const QDate from = day.addDays(-kDaysLookedBack);
    const QDate to = day.addDays(-1);
    const QString path = QStringLiteral("/api/exchangerates/rates/A/%1/%2/%3/")
                             .arg(code, from.toString(Qt::ISODate), to.toString(Qt::ISODate));
    QUrl url = net::join_url(endpoint_.base_url, path);
    url.setQuery(QStringLiteral("format=json"));

    net::HttpRequest request;
    request.url = url;
    request.headers = {{"User-Agent", "TarvaloApp/1.0"}, {"Accept", "application/json"}};
    request.idle_timeout_ms = endpoint_.timeout_ms;
    request.total_timeout_ms = endpoint_.timeout_ms;
    request.max_body_bytes = net::kMaxRegisterAnswerBytes;

    const net::HttpResponse response = net::send(request);
    if (response.transport_error) {
        qCWarning(lcNbp).noquote() << "Zapytanie o kurs NBP nie powiodło się:" << response.error_text;
        return failure(response.timed_out ? QStringLiteral("Serwis NBP nie odpowiedział na czas.")
                                          : QStringLiteral("Nie udało się połączyć z serwisem NBP: %1")
                                                .arg(response.error_text));
    }
    // Handled apart from other HTTP errors, so the user sees the currency and the range that had
    // no table. It must stay ahead of the general status check, which would otherwise catch it.
    if (response.status == 404) {
        return failure(QStringLiteral("NBP nie opublikował kursu %1 w dniach %2 – %3.")
                           .arg(code, from.toString(Qt::ISODate), to.toString(Qt::ISODate)));
    }
    if (response.status != 200) return failure(QStringLiteral("Serwis NBP odpowiedział błędem HTTP %1.").arg(response.status));

    const QJsonDocument doc = QJsonDocument::fromJson(response.body);
    // Malformed JSON or a missing "rates" field yields an empty array rather than an error; the
    // loop then does nothing and the date check after it reports the failure.
    const QJsonArray rates = doc.object().value(QLatin1String("rates")).toArray();
    // The answer lists the tables oldest first; the last one dated before the day counts.
    NbpRate r;
    for (const QJsonValue &v : rates) {
        const QJsonObject o = v.toObject();
        const QDate date = QDate::fromString(o.value(QLatin1String("effectiveDate")).toString(), Qt::ISODate);
        const double mid = o.value(QLatin1String("mid")).toDouble();
        // An entry is skipped if its date is unreadable, not before the day, or older than the one
        // already held, or if its rate is missing (read as 0) or not positive. With day 15 May and
        // entries for 13, 14 and 15 May, the 14 May one is kept. The comparison with r.date makes
        // the outcome independent of the order of the answer.
        if (!date.isValid() || date >= day || mid <= 0.0 || (r.date.isValid() && date < r.date)) continue;
        r.date = date;
        r.rate = mid;
        r.table = o.value(QLatin1String("no")).toString();
    }
    // r.date is set only together with a rate that passed the filter, so a valid date proves that
    // one was found.
    if (!r.date.isValid()) return failure(QStringLiteral("Niepoprawna odpowiedź serwisu NBP."));
    r.success = true;
    return r;
}

}  // namespace tarvalo
