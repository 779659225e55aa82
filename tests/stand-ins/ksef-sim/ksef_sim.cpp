/*
 * Routes the requests of a simulated KSeF API to their handlers and provides what those handlers
 * share: token lookup, body validation, error answers and new identifiers. The constructor
 * restores keys and state and then adds the configured documents, after which handle() picks a
 * handler from method and path. access() leads from a bearer token through grants_ to the
 * authentication operation in auth_. json_body() either returns the parsed object or fills in the
 * error answer that the handler can send back.
 */
#include "ksef_sim.h"
#include "logic/clock.h"

#include "ksef/encryption.h"
#include "ksef/ksef_number.h"
#include "sim_upo.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

using namespace tarvalo::ksef;

namespace ksef_sim {

// keys_ reads options_.state_dir, so options_ has to be declared before keys_ in the class:
// members are initialised in the order of declaration, not in the order of this list. load_state()
// comes before seed() and receive(), so both work on top of the restored state.
KsefSim::KsefSim(Options options) : options_(std::move(options)), keys_(load_or_create_keys(options_.state_dir)) {
    load_state();
    for (const Seed &s : options_.seeds)
        seed(s);
    for (int i = 0; i < options_.received.size(); ++i)
        receive(options_.received[i], i, static_cast<int>(options_.received.size()));
}

SimResponse KsefSim::bad_request(int code, const QString &description, const QStringList &details) const {
    QJsonObject detail{{"exceptionCode", code}, {"exceptionDescription", description}};
    // The details member is left out altogether when there is nothing to list, rather than sent as
    // an empty array.
    if (!details.isEmpty())
        detail.insert("details", QJsonArray::fromStringList(details));
    QJsonObject exception{{"exceptionDetailList", QJsonArray{detail}},
                          {"referenceNumber", QString::fromLatin1(secure_random_bytes(16).toHex())},
                          {"serviceCode", QString::fromLatin1(secure_random_bytes(8).toHex())},
                          {"serviceCtx", "srvSIM"},
                          {"serviceName", "ksef-sim"},
                          {"timestamp", iso_utc(QDateTime::currentDateTimeUtc())}};
    return SimResponse::json(400, QJsonDocument(QJsonObject{{"exception", exception}}));
}

SimResponse KsefSim::unauthorized(const SimRequest &r) const {
    return SimResponse::problem(401, QStringLiteral("Unauthorized"), QStringLiteral("Wymagane jest uwierzytelnienie."),
                                r.path);
}

SimResponse KsefSim::not_found(const SimRequest &r) const {
    return SimResponse::problem(404, QStringLiteral("Not Found"), QStringLiteral("Nie znaleziono zasobu."), r.path);
}

std::optional<QString> KsefSim::bearer(const SimRequest &r) const {
    const QByteArray h = r.header("Authorization");
    // "Bearer " is 7 characters long, so a header of that length holds no token and is refused as
    // well. The comparison is case-sensitive.
    if (!h.startsWith("Bearer ") || h.size() <= 7)
        return std::nullopt;
    return QString::fromLatin1(h.mid(7));
}

// Null stands for every refusal: no token, an unknown one, a refresh token, an expired one, or a
// grant whose operation is gone. Callers cannot tell these apart. The result points into auth_, so
// it is good only while that entry stays in place.
const AuthOperation *KsefSim::access(const SimRequest &r) const {
    const std::optional<QString> token = bearer(r);
    if (!token)
        return nullptr;
    const auto grant = grants_.constFind(*token);
    if (grant == grants_.constEnd() || grant->refresh)
        return nullptr;
    // An invalid valid_until means that the grant has no end date.
    if (grant->valid_until.isValid() && grant->valid_until < QDateTime::currentDateTimeUtc())
        return nullptr;
    const auto op = auth_.constFind(grant->auth_reference);
    return op == auth_.constEnd() ? nullptr : &*op;
}

// Adds to the list it is given and judges the whole list, so it also returns false if an earlier
// call left a problem there. The prefix in where is put directly before the name and needs its own
// separator: "a." and "b" give 'a.b'. A required member that is null counts as missing.
bool KsefSim::check_members(const QJsonObject &o, const QStringList &allowed, const QStringList &required,
                            const QString &where, QStringList *problems) {
    for (auto it = o.begin(); it != o.end(); ++it)
        if (!allowed.contains(it.key()))
            *problems << QStringLiteral("Nieznane pole '%1%2'.").arg(where, it.key());
    for (const QString &name : required)
        if (!o.contains(name) || o.value(name).isNull())
            *problems << QStringLiteral("Brak wymaganego pola '%1%2'.").arg(where, name);
    return problems->isEmpty();
}

std::optional<QJsonObject> KsefSim::json_body(const SimRequest &r, const QStringList &allowed,
                                              const QStringList &required, SimResponse *error) const {
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(r.body, &pe);
    // An empty body is a parse error, so it is refused here too, as is valid JSON whose top level
    // is an array.
    if (pe.error != QJsonParseError::NoError || !doc.isObject()) {
        *error = bad_request(21405, QStringLiteral("Błąd walidacji danych wejściowych."),
                             {QStringLiteral("Treść żądania nie jest obiektem JSON.")});
        return std::nullopt;
    }
    QStringList problems;
    // Covers the top level only; members of nested objects are left to the handler.
    if (!check_members(doc.object(), allowed, required, QString(), &problems)) {
        *error = bad_request(21405, QStringLiteral("Błąd walidacji danych wejściowych."), problems);
        return std::nullopt;
    }
    return doc.object();
}

QString KsefSim::new_reference(const char *kind) const {
    // "20250625-SO-2C3E6C8000-B675CF5D68-07"
    const QString head = tarvalo::clock::today().toString(QStringLiteral("yyyyMMdd")) + '-' + QString::fromLatin1(kind) +
                         '-' + QString::fromLatin1(secure_random_bytes(5).toHex()).toUpper() + '-' +
                         QString::fromLatin1(secure_random_bytes(5).toHex()).toUpper();
    // The checksum is computed over everything before the last hyphen. Each middle group is 5
    // random bytes, written as 10 hexadecimal digits.
    return head + '-' + ksef_number_checksum(head);
}

QString KsefSim::new_secret(const char *prefix) const {
    // 32 random bytes give 43 characters without padding, in an alphabet that needs no escaping in
    // a URL or a header.
    return QString::fromLatin1(prefix) + '.' +
           QString::fromLatin1(secure_random_bytes(32).toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

SimResponse KsefSim::handle(const SimRequest &r) {
    if (!r.path.startsWith(QStringLiteral("/v2/")))
        return not_found(r);
    // Drops "/v2" but keeps the slash after it: "/v2/auth/challenge" becomes "/auth/challenge".
    const QString p = r.path.mid(3);
    const QByteArray &m = r.method;
    static const QRegularExpression ref_re(QStringLiteral("^[0-9A-Za-z-]+$"));
    // The leading slash is cut off so that seg[0] is the first name and not an empty string. A
    // trailing slash yields an empty last segment, and the number of segments then no longer fits
    // the route.
    const QStringList seg = p.mid(1).split('/');
    // Tests the index first, so it can be called before the number of segments is known.
    auto is_ref = [&](int i) { return i < seg.size() && ref_re.match(seg[i]).hasMatch(); };

    if (m == "GET" && p == "/security/public-key-certificates") return public_keys(r);
    if (m == "POST" && p == "/auth/challenge") return challenge(r);
    if (m == "POST" && p == "/auth/ksef-token") return init_token(r);
    if (m == "POST" && p == "/auth/xades-signature") return init_xades(r);
    if (m == "POST" && p == "/auth/token/redeem") return redeem(r);
    if (m == "POST" && p == "/auth/token/refresh") return refresh(r);
    if (m == "GET" && seg.size() == 2 && seg[0] == "auth" && is_ref(1)) return auth_status(r, seg[1]);
    if (m == "POST" && p == "/sessions/online") return open_session(r);
    if (seg.size() == 4 && seg[0] == "sessions" && seg[1] == "online" && is_ref(2)) {
        if (m == "POST" && seg[3] == "invoices") return send_invoice(r, seg[2]);
        if (m == "POST" && seg[3] == "close") return close_session(r, seg[2]);
    }
    if (m == "GET" && seg.value(0) == "sessions" && is_ref(1)) {
        if (seg.size() == 2) return session_status(r, seg[1]);
        if (seg.size() == 3 && seg[2] == "invoices") return session_invoices(r, seg[1]);
        if (seg.size() == 4 && seg[2] == "invoices" && is_ref(3)) return invoice_status(r, seg[1], seg[3]);
        if (seg.size() == 5 && seg[2] == "invoices" && seg[4] == "upo") return invoice_upo(r, seg[1], seg[3], false);
        // The extra "ksef" segment marks a lookup by KSeF number, with the number in seg[4] and
        // true as the last argument. The five-segment form above passes the invoice's reference
        // and false.
        if (seg.size() == 6 && seg[2] == "invoices" && seg[3] == "ksef" && seg[5] == "upo")
            return invoice_upo(r, seg[1], seg[4], true);
        if (seg.size() == 4 && seg[2] == "upo") return session_upo(r, seg[1], seg[3]);
    }
    if (m == "GET" && seg.size() == 3 && seg[0] == "storage" && seg[1] == "upo") return presigned_upo(r, seg[2]);
    if (m == "POST" && p == "/invoices/query/metadata") return query_metadata(r);
    if (m == "POST" && p == "/invoices/exports") return start_export(r);
    if (m == "GET" && seg.size() == 3 && seg[0] == "invoices" && seg[1] == "exports" && is_ref(2))
        return export_status(r, seg[2]);
    if (m == "GET" && seg.size() == 4 && seg[0] == "storage" && seg[1] == "export") return export_part(r, seg[2], seg[3]);
    if (m == "GET" && seg.size() == 3 && seg[0] == "invoices" && seg[1] == "ksef") return invoice_by_number(r, seg[2]);
    // A known path with the wrong method also ends here and gets a 404, not a 405.
    return not_found(r);
}

}  // namespace ksef_sim
