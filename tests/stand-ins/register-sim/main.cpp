// register-sim: a local stand-in for the two public registers the program asks
// about contractors, served on one port of 127.0.0.1.
//
//   register-sim [--port N] [--hang] [--data FILE]
//
// On start it prints "LISTENING <port>" on standard output (--port 0, the
// default, picks a free port). Both services answer in the shape of the real
// ones:
//
// MF white list: GET /api/search/nip/{nip}?date=YYYY-MM-DD
//   5260250274  registered, "Czynny", residence address "UL. ŚWIĘTOKRZYSKA 12, 00-916 WARSZAWA",
//               four settlement accounts
//   1132853869  registered, "Zwolniony", residence address without comma "ZIELONA 5 KRAKÓW",
//               no accounts, krs null
//   9512345675  registered, "Czynny", residence address "UL. DŁUGA 1, WARSZAWA" (after the comma
//               no postal code), one account
//   8888888888  200 without "result" (an answer the client cannot use)
//   7777777777  500 with an HTML page
//   9999999999  never answers
//   5555555555  registered, "Czynny", answered only after 2.5 s (an answer that comes late)
//   other 10 digits  subject null (not registered)
//   not 10 characters  400 {"code":"WL-113",...}; 10 characters with a non-digit 400 WL-115;
//   no "date"   400 WL-111
//
// VIES: POST /taxation_customs/vies/services/checkVatService (SOAP 1.1 checkVat)
//   PL5260250274   valid, name and a two-line address "UL. ŚWIĘTOKRZYSKA 12\n00-916 WARSZAWA"
//   PL1132853869   valid, name, one-line address "ZIELONA 5 KRAKÓW"
//   DE123456789    valid, name "---", address "---" (as Germany answers)
//   FR12345678901  valid, name "SOCIETE EXEMPLE", address "1 RUE DE LA PAIX\n75002 PARIS"
//   ??503503503    SOAP fault MS_UNAVAILABLE (HTTP 500), any country
//   ??999999999    never answers, any country
//   ??555555555    (and PL5555555555) answered only after 2.5 s; PL5555555555 valid
//   a number with characters other than letters and digits, or an empty one: fault INVALID_INPUT
//   anything else  valid false, name "---", address "---"
//
// --hang       every request is accepted and never answered (time-out tests).
// --data FILE  JSON {"mf": {"<nip>": <subject object or null>},
//                    "vies": {"<CC><number>": {"valid": bool, "name": "...", "address": "..."}}}
//              adds to or replaces the canned entries above.
// GET /_sim/requests returns every request received so far as a JSON array of
// {"method", "path", "query", "headers": {...}, "body"} so tests can check what was sent.
#include <QCoreApplication>
#include "logic/clock.h"
#include <QDateTime>
#include <QFile>
#include <QHostAddress>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QHttpServerResponse>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <QRegularExpression>
#include <QUrlQuery>
#include <QUuid>
#include <QXmlStreamReader>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

struct Sim {
    bool hang_all = false;
    QJsonObject mf;
    QJsonObject vies;
    QJsonArray requests;
    std::vector<std::unique_ptr<QHttpServerResponder>> parked;  // answers never given
};

QJsonObject subject(const QString &name, const QString &nip, const QString &status, const QString &regon,
                    const QJsonValue &krs, const QJsonValue &residence, const QJsonValue &working,
                    const QStringList &accounts) {
    QJsonArray acc;
    for (const QString &a : accounts) acc.append(a);
    return QJsonObject{{"name", name},
                       {"nip", nip},
                       {"statusVat", status},
                       {"regon", regon},
                       {"pesel", QJsonValue::Null},
                       {"krs", krs},
                       {"residenceAddress", residence},
                       {"workingAddress", working},
                       {"representatives", QJsonArray()},
                       {"authorizedClerks", QJsonArray()},
                       {"partners", QJsonArray()},
                       {"registrationLegalDate", "2005-03-01"},
                       {"registrationDenialBasis", QJsonValue::Null},
                       {"registrationDenialDate", QJsonValue::Null},
                       {"restorationBasis", QJsonValue::Null},
                       {"restorationDate", QJsonValue::Null},
                       {"removalBasis", QJsonValue::Null},
                       {"removalDate", QJsonValue::Null},
                       {"accountNumbers", acc},
                       {"hasVirtualAccounts", false}};
}

void load_canned(Sim &sim) {
    sim.mf.insert("5260250274",
                  subject("PRZYKŁADOWA SPÓŁKA Z OGRANICZONĄ ODPOWIEDZIALNOŚCIĄ", "5260250274", "Czynny", "012345678",
                          "0000123456", "UL. ŚWIĘTOKRZYSKA 12, 00-916 WARSZAWA", QJsonValue::Null,
                          {"11114015601081110181488249", "22114015601081110181488250", "33114015601081110181488251",
                           "44114015601081110181488252"}));
    sim.mf.insert("1132853869", subject("JAN KOWALSKI USŁUGI", "1132853869", "Zwolniony", "145678901",
                                        QJsonValue::Null, "ZIELONA 5 KRAKÓW", QJsonValue::Null, {}));
    sim.mf.insert("9512345675", subject("HURTOWNIA DŁUGA SP. J.", "9512345675", "Czynny", "367890123",
                                        QJsonValue::Null, "UL. DŁUGA 1, WARSZAWA", "UL. DŁUGA 1, 00-238 WARSZAWA",
                                        {"55114015601081110181488253"}));

    auto vies = [&](const char *key, bool valid, const QString &name, const QString &address) {
        sim.vies.insert(QLatin1String(key), QJsonObject{{"valid", valid}, {"name", name}, {"address", address}});
    };
    vies("PL5260250274", true, "PRZYKŁADOWA SPÓŁKA Z OGRANICZONĄ ODPOWIEDZIALNOŚCIĄ",
         "UL. ŚWIĘTOKRZYSKA 12\n00-916 WARSZAWA");
    vies("PL1132853869", true, "JAN KOWALSKI USŁUGI", "ZIELONA 5 KRAKÓW");
    vies("DE123456789", true, "---", "---");
    vies("FR12345678901", true, "SOCIETE EXEMPLE", "1 RUE DE LA PAIX\n75002 PARIS");
    sim.mf.insert("5555555555", subject("FIRMA Z OPÓŹNIENIEM SP. Z O.O.", "5555555555", "Czynny", "555555555",
                                        QJsonValue::Null, "UL. WOLNA 5, 00-001 WARSZAWA", QJsonValue::Null, {}));
    vies("PL5555555555", true, "FIRMA Z OPÓŹNIENIEM SP. Z O.O.", "UL. WOLNA 5\n00-001 WARSZAWA");
}

bool load_data_file(Sim &sim, const QString &path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return false;
    const QJsonObject root = QJsonDocument::fromJson(f.readAll()).object();
    const QJsonObject mf = root.value("mf").toObject();
    for (auto it = mf.begin(); it != mf.end(); ++it) sim.mf.insert(it.key(), it.value());
    const QJsonObject vies = root.value("vies").toObject();
    for (auto it = vies.begin(); it != vies.end(); ++it) sim.vies.insert(it.key(), it.value());
    return true;
}

void record(Sim &sim, const QHttpServerRequest &req) {
    QJsonObject headers;
    for (const auto &h : req.headers()) headers.insert(QString::fromLatin1(h.first).toLower(), QString::fromUtf8(h.second));
    const char *method = req.method() == QHttpServerRequest::Method::Post ? "POST"
                         : req.method() == QHttpServerRequest::Method::Get ? "GET" : "OTHER";
    sim.requests.append(QJsonObject{{"method", method},
                                    {"path", req.url().path()},
                                    {"query", req.url().query(QUrl::FullyDecoded)},
                                    {"headers", headers},
                                    {"body", QString::fromUtf8(req.body())}});
}

void park(Sim &sim, QHttpServerResponder &&responder) {
    sim.parked.push_back(std::make_unique<QHttpServerResponder>(std::move(responder)));
}

constexpr int kLateAnswerMs = 2500;

bool answers_late(const QString &number) { return number.endsWith(QLatin1String("555555555")); }

// Writes the answer after kLateAnswerMs, unless the client has hung up by then.
void answer_late(QHttpServerResponder &&responder, const QByteArray &body, const QByteArray &mime,
                 QHttpServerResponder::StatusCode code) {
    auto kept = std::make_shared<QHttpServerResponder>(std::move(responder));
    QPointer<QTcpSocket> socket = kept->socket();
    QTimer::singleShot(kLateAnswerMs, [kept, socket, body, mime, code] {
        if (socket && socket->state() == QAbstractSocket::ConnectedState) kept->write(body, mime, code);
    });
}

void answer_json(QHttpServerResponder &responder, const QJsonObject &body, QHttpServerResponder::StatusCode code) {
    responder.write(QJsonDocument(body).toJson(QJsonDocument::Compact), "application/json", code);
}

void white_list(Sim &sim, const QString &nip, const QHttpServerRequest &req, QHttpServerResponder &&responder) {
    using SC = QHttpServerResponder::StatusCode;
    record(sim, req);
    if (sim.hang_all || nip == QLatin1String("9999999999")) return park(sim, std::move(responder));
    const QString request_id = QUuid::createUuid().toString(QUuid::WithoutBraces).left(10);
    const QString date_time = tarvalo::clock::now_warsaw().toString("dd-MM-yyyy HH:mm:ss");
    const QString date = QUrlQuery(req.url()).queryItemValue("date");
    if (date.isEmpty()) {
        return answer_json(responder, {{"code", "WL-111"}, {"message", "Pole 'date' nie może być puste."}}, SC::BadRequest);
    }
    if (nip.size() != 10) {
        return answer_json(responder,
                           {{"code", "WL-113"},
                            {"message", QString("Pole 'NIP' ma nieprawidłową długość. Wymagane 10 znaków (%1).").arg(nip)}},
                           SC::BadRequest);
    }
    if (!QRegularExpression("^\\d{10}$").match(nip).hasMatch()) {
        return answer_json(responder, {{"code", "WL-115"}, {"message", QString("Nieprawidłowy NIP (%1).").arg(nip)}},
                           SC::BadRequest);
    }
    if (nip == QLatin1String("8888888888")) {
        return answer_json(responder, {{"code", "WL-190"}, {"message", "Niepoprawne zapytanie."}}, SC::Ok);
    }
    if (nip == QLatin1String("7777777777")) {
        return responder.write("<html><body><h1>Internal Server Error</h1></body></html>", "text/html",
                               SC::InternalServerError);
    }
    const QJsonValue subj = sim.mf.contains(nip) ? sim.mf.value(nip) : QJsonValue(QJsonValue::Null);
    const QJsonObject result{
        {"result", QJsonObject{{"subject", subj}, {"requestId", request_id}, {"requestDateTime", date_time}}}};
    if (answers_late(nip)) {
        return answer_late(std::move(responder), QJsonDocument(result).toJson(QJsonDocument::Compact),
                           "application/json", SC::Ok);
    }
    answer_json(responder, result, SC::Ok);
}

QByteArray envelope(const QString &body) {
    return ("<env:Envelope xmlns:env=\"http://schemas.xmlsoap.org/soap/envelope/\"><env:Header/><env:Body>" + body +
            "</env:Body></env:Envelope>")
        .toUtf8();
}

QByteArray fault(const QString &code, const QString &text) {
    return envelope(QString("<env:Fault><faultcode>%1</faultcode><faultstring>%2</faultstring></env:Fault>").arg(code, text));
}

void vies(Sim &sim, const QHttpServerRequest &req, QHttpServerResponder &&responder) {
    using SC = QHttpServerResponder::StatusCode;
    record(sim, req);
    if (sim.hang_all) return park(sim, std::move(responder));

    QString country, number;
    bool has_check = false;
    QXmlStreamReader xml(req.body());
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) continue;
        const QStringView name = xml.name();
        if (name == QLatin1String("checkVat")) has_check = true;
        else if (name == QLatin1String("countryCode")) country = xml.readElementText().trimmed();
        else if (name == QLatin1String("vatNumber")) number = xml.readElementText().trimmed();
    }
    if (xml.hasError() || !has_check) {
        return responder.write(fault("env:Client", "Malformed checkVat request"), "text/xml; charset=UTF-8",
                               SC::InternalServerError);
    }
    if (number.endsWith(QLatin1String("999999999"))) return park(sim, std::move(responder));
    if (number == QLatin1String("503503503")) {
        return responder.write(fault("env:Server", "MS_UNAVAILABLE"), "text/xml; charset=UTF-8",
                               SC::InternalServerError);
    }
    if (number.isEmpty() || !QRegularExpression("^[A-Za-z0-9]+$").match(number).hasMatch() ||
        !QRegularExpression("^[A-Z]{2}$").match(country).hasMatch()) {
        return responder.write(fault("env:Server", "INVALID_INPUT"), "text/xml; charset=UTF-8",
                               SC::InternalServerError);
    }
    const QJsonObject entry = sim.vies.value(country + number).toObject();
    const bool valid = entry.value("valid").toBool(false);
    const QString name = entry.contains("name") ? entry.value("name").toString() : QStringLiteral("---");
    const QString address = entry.contains("address") ? entry.value("address").toString() : QStringLiteral("---");
    const QString body =
        QString("<ns2:checkVatResponse xmlns:ns2=\"urn:ec.europa.eu:taxud:vies:services:checkVat:types\">"
                "<ns2:countryCode>%1</ns2:countryCode><ns2:vatNumber>%2</ns2:vatNumber>"
                "<ns2:requestDate>%3+01:00</ns2:requestDate><ns2:valid>%4</ns2:valid>"
                "<ns2:name>%5</ns2:name><ns2:address>%6</ns2:address></ns2:checkVatResponse>")
            .arg(country.toHtmlEscaped(), number.toHtmlEscaped(), tarvalo::clock::today().toString("yyyy-MM-dd"),
                 valid ? "true" : "false", name.toHtmlEscaped(), address.toHtmlEscaped());
    if (answers_late(number)) return answer_late(std::move(responder), envelope(body), "text/xml; charset=UTF-8", SC::Ok);
    responder.write(envelope(body), "text/xml; charset=UTF-8", SC::Ok);
}

}  // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    // The business dates it stamps follow the client's day (TARVALO_NOW).
    tarvalo::clock::pin_from_environment();
    Sim sim;
    load_canned(sim);
    quint16 port = 0;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == "--port" && i + 1 < args.size()) port = quint16(args[++i].toUInt());
        else if (args[i] == "--hang") sim.hang_all = true;
        else if (args[i] == "--data" && i + 1 < args.size()) {
            if (!load_data_file(sim, args[++i])) {
                std::fprintf(stderr, "register-sim: cannot read %s\n", qPrintable(args[i]));
                return 2;
            }
        } else {
            std::fprintf(stderr, "usage: register-sim [--port N] [--hang] [--data FILE]\n");
            return 2;
        }
    }

    QHttpServer server;
    server.route("/api/search/nip/<arg>", QHttpServerRequest::Method::Get,
                 [&sim](const QString &nip, const QHttpServerRequest &req, QHttpServerResponder &&responder) {
                     white_list(sim, nip, req, std::move(responder));
                 });
    server.route("/taxation_customs/vies/services/checkVatService", QHttpServerRequest::Method::Post,
                 [&sim](const QHttpServerRequest &req, QHttpServerResponder &&responder) {
                     vies(sim, req, std::move(responder));
                 });
    server.route("/_sim/requests", QHttpServerRequest::Method::Get, [&sim](const QHttpServerRequest &) {
        return QHttpServerResponse(sim.requests);
    });

    const quint16 bound = server.listen(QHostAddress::LocalHost, port);
    if (bound == 0) {
        std::fprintf(stderr, "register-sim: cannot listen on 127.0.0.1:%u\n", unsigned(port));
        return 1;
    }
    std::printf("LISTENING %u\n", unsigned(bound));
    std::fflush(stdout);
    return app.exec();
}
