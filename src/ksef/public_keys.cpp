/*
 * Turns KSeF's certificate list into one kept PEM text and reads that text back.
 * public_key_bundle_from_answer picks a session and a token certificate and writes them in that
 * order. session_key_pem and token_key_pem rely on that order, taking the first and last block
 * found by pem_blocks. bundle_usable_at tells whether a kept text still serves at a given time.
 */
#include "ksef/public_keys.h"

#include "ksef/crypto_util.h"
#include "ksef/iso_time.h"
#include "ksef/ksef_error.h"
#include "ksef/transaction_log.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace tarvalo::ksef {

namespace {

const QByteArray kBegin = "-----BEGIN CERTIFICATE-----";
const QByteArray kEnd = "-----END CERTIFICATE-----";

bool has_usage(const QJsonObject &entry, const QString &usage) {
    const QJsonValue u = entry.value(QStringLiteral("usage"));
    if (u.isArray()) return u.toArray().contains(usage);
    return u.toString() == usage;  // a single value, as older answers had it
}

// A missing or unreadable limit counts as open, and both limits are inclusive.
bool valid_at(const QJsonObject &entry, const QDateTime &now) {
    const QDateTime from = parse_iso_datetime(entry.value(QStringLiteral("validFrom")).toString());
    const QDateTime to = parse_iso_datetime(entry.value(QStringLiteral("validTo")).toString());
    if (from.isValid() && now < from) return false;
    if (to.isValid() && now > to) return false;
    return true;
}

// The result points into `entries`, so that list must outlive it and stay unchanged. An entry with
// the right usage but no certificate text is passed over.
const QJsonObject *first_with(const QList<QJsonObject> &entries, const QString &usage) {
    for (const QJsonObject &e : entries) {
        if (has_usage(e, usage) && !e.value(QStringLiteral("certificate")).toString().isEmpty()) return &e;
    }
    return nullptr;
}

}  // namespace

QByteArray certificate_pem_from_base64(const QString &base64) {
    return kBegin + '\n' + base64.trimmed().toUtf8() + '\n' + kEnd;
}

QByteArray public_key_bundle_from_answer(const QByteArray &json_body, const QDateTime &now) {
    const QJsonDocument doc = QJsonDocument::fromJson(json_body);
    QJsonArray list;
    if (doc.isArray()) list = doc.array();
    else if (doc.isObject()) list = doc.object().value(QStringLiteral("publicKeyCertificateList")).toArray();

    QList<QJsonObject> all;
    QList<QJsonObject> current;
    for (const QJsonValue &v : list) {
        if (!v.isObject()) continue;
        all << v.toObject();
        if (valid_at(v.toObject(), now)) current << v.toObject();
    }
    // During a key rotation the list holds old and new keys; an expired one is
    // refused by KSeF, so only fall back to it when nothing else is offered.
    const QList<QJsonObject> &pool = current.isEmpty() ? all : current;

    const QJsonObject *session = first_with(pool, QStringLiteral("SymmetricKeyEncryption"));
    const QJsonObject *token = first_with(pool, QStringLiteral("KsefTokenEncryption"));
    // Each use stands in for the other. Since the pool holds only current entries once there is
    // one, a current token certificate also serves sessions even when an expired session
    // certificate is listed. After both lines the pointers are either both set or both null, so
    // one check is enough.
    if (!session) session = token;
    if (!token) token = session;
    if (!session) {
        log_error(QStringLiteral("KsefTokenEncryption key not found in API response."));
        throw KsefError(QStringLiteral("KsefTokenEncryption key not found"));
    }
    const QString session_b64 = session->value(QStringLiteral("certificate")).toString();
    const QString token_b64 = token->value(QStringLiteral("certificate")).toString();
    QByteArray bundle = certificate_pem_from_base64(session_b64);
    // Compared trimmed because the PEM wrapping trims too. For one shared certificate a single
    // block is written, which is then both first and last.
    if (token_b64.trimmed() != session_b64.trimmed()) bundle += '\n' + certificate_pem_from_base64(token_b64);
    return bundle;
}

QList<QByteArray> pem_blocks(const QByteArray &bundle) {
    QList<QByteArray> out;
    qsizetype pos = 0;
    while (true) {
        const qsizetype b = bundle.indexOf(kBegin, pos);
        if (b < 0) break;
        const qsizetype e = bundle.indexOf(kEnd, b);
        // A begin line without its end line closes the search; the blocks found before it are
        // kept.
        if (e < 0) break;
        out << bundle.mid(b, e + kEnd.size() - b);
        pos = e + kEnd.size();
    }
    return out;
}

QByteArray session_key_pem(const QByteArray &bundle) {
    const QList<QByteArray> blocks = pem_blocks(bundle);
    return blocks.isEmpty() ? bundle : blocks.first();
}

QByteArray token_key_pem(const QByteArray &bundle) {
    const QList<QByteArray> blocks = pem_blocks(bundle);
    return blocks.isEmpty() ? bundle : blocks.last();
}

bool bundle_usable_at(const QByteArray &bundle, const QDateTime &now) {
    const QList<QByteArray> blocks = pem_blocks(bundle);
    if (blocks.isEmpty()) return false;
    time_t at = static_cast<time_t>(now.toSecsSinceEpoch());
    for (const QByteArray &pem : blocks) {
        try {
            const X509Ptr cert = load_certificate_pem(pem);
            // X509_cmp_time is positive when the certificate's time is later than `at`: a later
            // start means not valid yet, and below, an earlier end means expired.
            if (X509_cmp_time(X509_get0_notBefore(cert.get()), &at) > 0) return false;
            if (X509_cmp_time(X509_get0_notAfter(cert.get()), &at) < 0) return false;
        } catch (const std::exception &) {
            return false;
        }
    }
    return true;
}

}  // namespace tarvalo::ksef
