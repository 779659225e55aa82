// Export packages: POST /invoices/exports, its status, and the pre-signed
// links of the encrypted parts.
#include "ksef_sim.h"
#include "sim_upo.h"

#include "ksef/encryption.h"
#include "ksef/zip_archive.h"
#include "logic/clock.h"

#include <QJsonArray>
#include <QJsonDocument>

using namespace tarvalo::ksef;

namespace ksef_sim {

namespace {
const QString kInvalidInput = QStringLiteral("Błąd walidacji danych wejściowych.");

// Names the metadata member whose value a cut package copies from its last document. These strings
// must match the keys metadata() writes; any value but PermanentStorage and Issue falls through to
// invoicingDate.
QString date_field(const QString &date_type) {
    if (date_type == "PermanentStorage")
        return QStringLiteral("permanentStorageDate");
    return date_type == "Issue" ? QStringLiteral("issueDate") : QStringLiteral("invoicingDate");
}
}  // namespace

// Builds the whole package during the POST: validate, select, zip, encrypt, then store the job
// under a fresh reference. The client gets back just that reference; export_status() and
// export_part() later work from the stored job, so whatever they need must be in it before the
// insert. A refused request leaves no job behind.
SimResponse KsefSim::start_export(const SimRequest &r) {
    const AuthOperation *login = access(r);
    if (!login)
        return unauthorized(r);
    SimResponse error;
    const auto body = json_body(r, {"encryption", "onlyMetadata", "filters", "compressionType"}, {"encryption", "filters"},
                                &error);
    if (!body)
        return error;
    QStringList problems;
    // A value that is not an object becomes an empty one, so the required members are then absent
    // when check_members() looks. Problems pile up across these checks, letting one 400 answer
    // list several.
    const QJsonObject enc = body->value("encryption").toObject();
    check_members(enc, {"encryptedSymmetricKey", "initializationVector", "publicKeyId"},
                  {"encryptedSymmetricKey", "initializationVector"}, "encryption.", &problems);
    const QJsonObject filters = body->value("filters").toObject();
    check_members(filters, kFilterMembers, {"subjectType", "dateRange"}, "filters.", &problems);
    // The later toBool(false) would read a string such as "true" as false and pack the XML files
    // after all, hence this type check.
    if (body->contains("onlyMetadata") && !body->value("onlyMetadata").isBool())
        problems << QStringLiteral("Pole onlyMetadata musi być wartością logiczną.");
    const QString compression = body->value("compressionType").toString(QStringLiteral("Zip"));
    if (compression != "Zip" && compression != "TarGz")
        problems << QStringLiteral("Nieprawidłowa wartość compressionType: '%1'.").arg(compression);
    else if (compression != "Zip")
        problems << QStringLiteral("ksef-sim tworzy tylko paczki Zip.");
    // With this option malformed base64 yields an empty array, so the length check below covers it
    // too. That check waits until there are no other problems, which spares a missing vector a
    // second message.
    const QByteArray iv = QByteArray::fromBase64(enc.value("initializationVector").toString().toLatin1(),
                                                 QByteArray::AbortOnBase64DecodingErrors);
    if (problems.isEmpty() && iv.size() != 16)
        problems << QStringLiteral("Wektor inicjalizujący musi mieć 16 bajtów.");
    QString date_type;
    QList<const StoredInvoice *> hits;
    // May add problems of its own, which is why the list is tested again afterwards. It also fills
    // date_type, needed below for the continuation date.
    if (problems.isEmpty())
        hits = select_invoices(filters, *login, false, &problems, &date_type);
    if (!problems.isEmpty())
        return bad_request(21405, kInvalidInput, problems);
    if (enc.contains("publicKeyId") && enc.value("publicKeyId").toString() != keys_.symmetric.public_key_id)
        return bad_request(21470, QStringLiteral("Przesłany identyfikator klucza jest nieznany lub wskazuje na wycofany klucz."));

    ExportJob job;
    job.reference = new_reference("EH");
    job.nip = login->nip;
    job.polls_left = options_.status_delay;
    job.created = tarvalo::clock::now();
    QByteArray key;
    const QByteArray cipher = QByteArray::fromBase64(enc.value("encryptedSymmetricKey").toString().toLatin1());
    // A key that cannot be decrypted, or is not the 32 bytes of AES-256, does not fail the POST.
    // The job is stored with code 415 and no parts, the answer is still 201, and the client learns
    // of it from the status call.
    if (!rsa_oaep_decrypt(keys_.symmetric.private_key.get(), cipher, &key) || key.size() != 32) {
        job.code = 415;
        exports_.insert(job.reference, job);
        return SimResponse::json(201, QJsonDocument(QJsonObject{{"referenceNumber", job.reference}}));
    }
    // The hits ascend by date, so the cut keeps the oldest: 5 hits with a limit of 2 leave the
    // first 2, with invoiceCount 2 and isTruncated true. The flag has to be taken before the cut,
    // while the sizes still differ.
    const bool truncated = hits.size() > options_.export_limit;
    if (truncated)
        hits = hits.mid(0, options_.export_limit);
    const bool only_metadata = body->value("onlyMetadata").toBool(false);
    std::vector<ZipEntry> files;
    QJsonArray listed;
    for (const StoredInvoice *s : hits) {
        listed.append(metadata(*s));
        if (!only_metadata)
            files.push_back({s->ksef_number + ".xml", s->xml});
    }
    files.push_back({QStringLiteral("_metadata.json"), QJsonDocument(QJsonObject{{"invoices", listed}}).toJson()});
    const QByteArray zip = write_zip(files);
    const QByteArray encrypted = aes256_cbc_encrypt(key, iv, zip);
    // Serves both as the key in parts and as the last segment of the link, so export_part() finds
    // the bytes by it.
    const QString part_name = job.reference + "-001.zip.aes";
    job.parts.insert(part_name, encrypted);
    job.signature = QString::fromLatin1(secure_random_bytes(16).toHex());
    job.code = 200;
    QJsonObject package{{"invoiceCount", static_cast<qint64>(hits.size())},
                        {"size", static_cast<qint64>(zip.size())},
                        {"isTruncated", truncated}};
    // Sizes and hashes come in pairs: those of the plain ZIP describe the result of decryption,
    // those of the encrypted bytes the download itself.
    QJsonObject part{{"ordinalNumber", 1},
                     {"partName", part_name},
                     {"method", "GET"},
                     {"partSize", static_cast<qint64>(zip.size())},
                     {"partHash", QString::fromLatin1(sha256(zip).toBase64())},
                     {"encryptedPartSize", static_cast<qint64>(encrypted.size())},
                     {"encryptedPartHash", QString::fromLatin1(sha256(encrypted).toBase64())},
                     {"expirationDate", iso_utc(job.created.addSecs(3600))}};
    package.insert("parts", QJsonArray{part});  // the link is made when the status is asked
    // The next export can start at the last document kept, so the member follows the dateType of
    // the filter: for Issue it is lastIssueDate, holding that document's issueDate.
    if (truncated && !hits.isEmpty()) {
        const QJsonObject last = metadata(*hits.last());
        if (date_type == "PermanentStorage")
            package.insert("lastPermanentStorageDate", last.value(date_field(date_type)));
        else if (date_type == "Invoicing")
            package.insert("lastInvoicingDate", last.value(date_field(date_type)));
        else
            package.insert("lastIssueDate", last.value(date_field(date_type)));
    }
    if (date_type == "PermanentStorage")
        package.insert("permanentStorageHwmDate", iso_utc(job.created));
    job.package = package;
    exports_.insert(job.reference, job);
    return SimResponse::json(201, QJsonDocument(QJsonObject{{"referenceNumber", job.reference}}));
}

SimResponse KsefSim::export_status(const SimRequest &r, const QString &reference) {
    const AuthOperation *login = access(r);
    if (!login)
        return unauthorized(r);
    auto it = exports_.find(reference);
    if (it == exports_.end() || it->nip != login->nip)
        return bad_request(21175, QStringLiteral("Wynik zapytania o podanym identyfikatorze nie istnieje."));
    // Lowers the stored counter, so with a status_delay of 1 the first ask answers 100 and the
    // second gives the result. A job with code 415 waits just as long, because this test comes
    // first.
    if (it->polls_left > 0) {
        --it->polls_left;
        return SimResponse::json(200, QJsonDocument(QJsonObject{
                                          {"status", QJsonObject{{"code", 100}, {"description", "Eksport faktur w toku"}}}}));
    }
    if (it->code == 415)
        return SimResponse::json(200, QJsonDocument(QJsonObject{
                                          {"status", QJsonObject{{"code", 415}, {"description", "Błąd odszyfrowania dostarczonego klucza"}}}}));
    // Works on a copy, since the link is built from the Host header of this request. The stored
    // package stays without url, and an ask under another host gets a link that fits it.
    QJsonObject package = it->package;
    QJsonArray parts;
    for (const QJsonValue &v : package.value("parts").toArray()) {
        QJsonObject part = v.toObject();
        part.insert("url", r.host_base() + "/v2/storage/export/" + it->reference + "/" + part.value("partName").toString() +
                               "?sig=" + it->signature);
        parts.append(part);
    }
    package.insert("parts", parts);
    return SimResponse::json(200, QJsonDocument(QJsonObject{
                                      {"status", QJsonObject{{"code", 200}, {"description", "Eksport faktur zakończony sukcesem"}}},
                                      {"completedDate", iso_utc(it->created)},
                                      {"packageExpirationDate", iso_utc(it->created.addDays(7))},
                                      {"package", package}}));
}

SimResponse KsefSim::export_part(const SimRequest &r, const QString &reference, const QString &part) {
    // Pre-signed: the signature authorises it, and an access token must not come along.
    if (!r.header("Authorization").isEmpty())
        return SimResponse::bytes(403, "application/xml",
                                  "<?xml version=\"1.0\" encoding=\"utf-8\"?><Error><Code>AuthenticationFailed</Code>"
                                  "<Message>Authorization header is not allowed with a signed link.</Message></Error>");
    // An unknown reference, a wrong signature and an unknown part name share one 404. A job with
    // code 415 has an empty signature and no parts, so there the last condition decides.
    const auto it = exports_.constFind(reference);
    if (it == exports_.constEnd() || r.query.queryItemValue(QStringLiteral("sig")) != it->signature ||
        !it->parts.contains(part))
        return SimResponse::bytes(404, "application/xml",
                                  "<?xml version=\"1.0\" encoding=\"utf-8\"?><Error><Code>BlobNotFound</Code></Error>");
    SimResponse res = SimResponse::bytes(200, "application/octet-stream", it->parts.value(part));
    // Equals encryptedPartHash of the status answer, as both are taken over the encrypted bytes.
    res.headers.append({"x-ms-meta-hash", sha256(it->parts.value(part)).toBase64()});
    return res;
}

}  // namespace ksef_sim
