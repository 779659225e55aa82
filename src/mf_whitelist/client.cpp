/*
 * Asks the white list about one NIP and turns the answer into an MfWhitelistResult. check_nip
 * builds a dated request, sends it and leaves the reading of the body to parse_response, which is
 * static and touches no network. Failures at any stage come back with success false and the cause
 * in error. An unregistered NIP is a success that also fills error, so callers must test success
 * and not whether error is empty.
 */
#include "mf_whitelist/client.h"
#include "logic/clock.h"

#include "net/http_client.h"

#include <QDate>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QUrlQuery>

Q_LOGGING_CATEGORY(lcMfWhitelist, "mf_whitelist")

namespace tarvalo {

namespace {
MfWhitelistResult failure(const QString &error) {
    MfWhitelistResult r;
    r.error = error;
    return r;
}

// A missing key, a null or a value of another type gives a null string, so one odd optional field
// does not fail the whole look-up.
QString text_of(const QJsonObject &o, const char *key) {
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isString() ? v.toString() : QString();
}
}  // namespace

net::ServiceEndpoint MfWhitelistClient::default_endpoint() {
    return {net::service_base_url("TARVALO_MF_URL", QStringLiteral("registers/mf_base_url"), kDefaultBaseUrl),
            net::register_timeout_ms()};
}

MfWhitelistClient::MfWhitelistClient() : endpoint_(default_endpoint()) {}

MfWhitelistClient::MfWhitelistClient(net::ServiceEndpoint endpoint) : endpoint_(std::move(endpoint)) {}

MfWhitelistResult MfWhitelistClient::check_nip(const QString &nip) const {
    // The NIP goes into the path; encoding it keeps a stray "/" or "?" from
    // changing which resource is asked for.
    QUrl url = net::join_url(endpoint_.base_url,
                             QStringLiteral("/api/search/nip/") + QString::fromLatin1(QUrl::toPercentEncoding(nip)));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("date"), tarvalo::clock::today().toString(QStringLiteral("yyyy-MM-dd")));
    url.setQuery(query);

    net::HttpRequest request;
    request.url = url;
    request.headers = {{"User-Agent", "TarvaloApp/1.0"}, {"Accept", "application/json"}};
    request.idle_timeout_ms = endpoint_.timeout_ms;
    // The idle limit alone would let an answer that trickles in steadily run on; the same value as
    // a total caps the whole exchange, e.g. 10000 ms for both.
    request.total_timeout_ms = endpoint_.timeout_ms;
    request.max_body_bytes = net::kMaxRegisterAnswerBytes;
    request.cancel = cancel_;

    const net::HttpResponse response = net::send(request);
    if (response.transport_error) {
        qCWarning(lcMfWhitelist).noquote() << "Zapytanie do Białej Listy nie powiodło się:" << response.error_text;
        return failure(response.error_text);
    }
    if (response.status != 200) return failure(QStringLiteral("Błąd HTTP %1").arg(response.status));

    return parse_response(response.body);
}

MfWhitelistResult MfWhitelistClient::parse_response(const QByteArray &body) {
    // Checked here as well as in the request, since parse_response is public and can be given a
    // body that never went through check_nip. Exactly 4194304 bytes still pass.
    if (body.size() > net::kMaxRegisterAnswerBytes)
        return failure(QStringLiteral("Odpowiedź Białej Listy jest za duża (%1 bajtów)").arg(body.size()));
    QJsonParseError parse_error;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &parse_error);
    // Well-formed JSON that is not an object, such as "[]", has no parser error to quote, hence
    // the second text.
    if (parse_error.error != QJsonParseError::NoError || !doc.isObject()) {
        return failure(QStringLiteral("Niepoprawna odpowiedź JSON: %1")
                           .arg(parse_error.error != QJsonParseError::NoError ? parse_error.errorString()
                                                                               : QStringLiteral("oczekiwano obiektu")));
    }
    const QJsonObject root = doc.object();
    if (!root.contains(QLatin1String("result"))) return failure(QStringLiteral("Brak pola result w odpowiedzi"));
    const QJsonObject result = root.value(QLatin1String("result")).toObject();
    // A missing subject means a malformed answer, while a null one means the NIP is not
    // registered, so presence is tested before the value. A result that is not an object reads as
    // an empty one and fails here.
    if (!result.contains(QLatin1String("subject"))) return failure(QStringLiteral("Brak pola subject w odpowiedzi"));
    if (!result.contains(QLatin1String("requestId"))) return failure(QStringLiteral("Brak pola requestId w odpowiedzi"));

    const QJsonValue subject_value = result.value(QLatin1String("subject"));
    MfWhitelistResult r;
    r.request_id = text_of(result, "requestId");
    if (subject_value.isNull()) {
        r.success = true;
        r.active = false;
        r.status = QStringLiteral("Nieznany");
        r.error = QStringLiteral("Podmiot nie figuruje w rejestrze");
        return r;
    }
    if (!subject_value.isObject()) return failure(QStringLiteral("Niepoprawne pole subject w odpowiedzi"));

    const QJsonObject subject = subject_value.toObject();
    r.success = true;
    r.status = text_of(subject, "statusVat");
    // An exact, case-sensitive match: "Zwolniony" or a missing statusVat gives success with active
    // false.
    r.active = r.status == QStringLiteral("Czynny");
    r.name = text_of(subject, "name");
    r.regon = text_of(subject, "regon");
    r.krs = text_of(subject, "krs");
    r.residence_address = text_of(subject, "residenceAddress");
    r.working_address = text_of(subject, "workingAddress");
    // A missing or non-array value reads as an empty array, so the list stays empty without an
    // error.
    for (const QJsonValue &account : subject.value(QLatin1String("accountNumbers")).toArray()) {
        if (account.isString()) r.account_numbers << account.toString();
    }
    return r;
}

}  // namespace tarvalo
