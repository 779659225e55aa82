// KsefClient: export packages (an encrypted ZIP of up to 10 000 documents with
// their metadata), the way KSeF serves many documents at once.
#include "ksef/client.h"

#include "ksef/iso_time.h"
#include "ksef/public_keys.h"
#include "ksef/zip_archive.h"
#include "logic/clock.h"

#include <QElapsedTimer>
#include <QJsonDocument>

#include <algorithm>

namespace tarvalo::ksef {

namespace {


// The address of a part without its query: the query is the signature that
// opens the file to anyone holding it.
QString link_for_log(const QString &url) { return QUrl(url).adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment).toString(); }

}  // namespace

// Orders the export, polls until KSeF has built it, then downloads, checks, decrypts and joins the
// parts and unpacks the ZIP. It needs an access token but no open online session. A failure
// noticed on the way throws instead of returning the documents that did arrive.
ExportPackage KsefClient::export_invoices(const QJsonObject &filters) {
    if (session_token_.isEmpty()) throw KsefError(QStringLiteral("Brak aktywnej sesji KSeF."));
    // A manager local to this call, so the export has its own key and IV and leaves encryption_,
    // which belongs to the online session, alone. KSeF gets the key in encrypted form, while the
    // plain copy in `keys` has to last until the final part is decrypted.
    EncryptionManager encryption(public_key_path_, session_key_pem(public_key_));
    const SessionKeys keys = encryption.initialize_session_keys();
    const QJsonObject body{{QStringLiteral("encryption"),
                            QJsonObject{{QStringLiteral("encryptedSymmetricKey"), keys.encrypted_key},
                                        {QStringLiteral("initializationVector"), keys.iv_base64}}},
                           {QStringLiteral("filters"), filters}};
    const net::HttpResponse started = request("POST", url(QStringLiteral("/invoices/exports")), common_headers(), body);
    // Tested before the general check below, which would otherwise report 429 as an ordinary
    // failure of the order.
    if (started.status == 429) throw rate_limit_error(started, QStringLiteral("paczek faktur"));
    if (started.status != 201) {
        throw KsefError(QStringLiteral("Błąd zlecenia eksportu paczki faktur: %1 %2").arg(started.status).arg(ksef_answer_text(started)));
    }
    const QString reference = QJsonDocument::fromJson(started.body).object().value(QStringLiteral("referenceNumber")).toString();
    // An answer that is not valid JSON ends here too: it parses to an empty object and so gives an
    // empty reference. Without one the polling address would name no export.
    if (reference.isEmpty()) throw KsefError(QStringLiteral("KSeF nie podał numeru eksportu paczki faktur."));

    QJsonObject status;
    QElapsedTimer waited;
    waited.start();
    while (true) {
        const net::HttpResponse r = request("GET", url(QStringLiteral("/invoices/exports/") + reference), common_headers());
        if (r.status == 429) throw rate_limit_error(r, QStringLiteral("statusu paczki faktur"));
        if (r.status != 200) {
            throw KsefError(QStringLiteral("Błąd pobierania statusu eksportu %1: %2 %3").arg(reference).arg(r.status).arg(ksef_answer_text(r)));
        }
        status = QJsonDocument::fromJson(r.body).object();
        const QJsonObject s = status.value(QStringLiteral("status")).toObject();
        // Code 200 means ready and 100 still in progress; any other value ends the export. An
        // answer without a status gives 0 and therefore counts as a failure instead of being
        // polled until the timeout.
        const int code = s.value(QStringLiteral("code")).toInt();
        if (code == 200) break;
        if (code != 100) {
            throw KsefError(QStringLiteral("Eksport paczki faktur nie powiódł się (%1): %2")
                                .arg(code)
                                .arg(s.value(QStringLiteral("description")).toString()));
        }
        // The limit is tested only after an answer of 100, so the status is asked at least once,
        // and a package that turns out ready on a late poll is still accepted.
        if (waited.elapsed() > options_.export_timeout_ms)
            throw KsefError(QStringLiteral("KSeF nie przygotował paczki faktur %1 w oczekiwanym czasie.").arg(reference));
        wait_ms(options_.processing_poll_interval_ms);
    }

    const QJsonObject package = status.value(QStringLiteral("package")).toObject();
    QJsonArray parts = package.value(QStringLiteral("parts")).toArray();
    std::vector<QJsonObject> ordered;
    for (const QJsonValue &v : parts) ordered.push_back(v.toObject());
    // Joining depends on this order: the pieces make a readable archive only when they follow one
    // another by ordinalNumber, and the order of the JSON array is not relied on.
    std::sort(ordered.begin(), ordered.end(), [](const QJsonObject &a, const QJsonObject &b) {
        return a.value(QStringLiteral("ordinalNumber")).toInt() < b.value(QStringLiteral("ordinalNumber")).toInt();
    });
    // The parts are pieces of one archive, each encrypted by itself.
    QByteArray archive;
    for (const QJsonObject &part : ordered) {
        const QString link = part.value(QStringLiteral("url")).toString();
        net::HttpRequest req;
        req.method = part.value(QStringLiteral("method")).toString(QStringLiteral("GET")).toLatin1();
        req.url = QUrl(link);
        req.idle_timeout_ms = options_.read_timeout_ms;
        req.total_timeout_ms = options_.total_timeout_ms;
        // The announced size bounds the download, with 16 bytes to spare: a part announced as 1000
        // bytes may bring 1016. A missing size counts as 1, which leaves a limit of 17.
        req.max_body_bytes = std::max<qint64>(part.value(QStringLiteral("encryptedPartSize")).toInteger(), 1) + 16;
        // Pre-signed: no access token goes with it.
        net::HttpResponse got;
        // With transient_retries at 3 a part is requested at most 4 times, with pauses of 1, 2 and
        // 4 times the base delay between the tries.
        for (int attempt = 0;; ++attempt) {
            got = net::send(req);
            // Transport errors and statuses 500 to 504 are worth another try. A body over the size
            // limit is not, as the same part would exceed it again.
            const bool transient = got.transport_error ? !got.too_large : (got.status >= 500 && got.status <= 504);
            if (!transient || attempt >= options_.transient_retries) break;
            log_warning(QStringLiteral("KSeF: chwilowy błąd pobierania części paczki %1 (%2); ponowienie.")
                            .arg(link_for_log(link), got.transport_error ? got.error_text : QString::number(got.status)));
            wait_ms(options_.transient_retry_base_ms * (1 << attempt));
        }
        if (got.transport_error || got.status != 200) {
            throw KsefError(QStringLiteral("Nie udało się pobrać części paczki faktur %1: %2")
                                .arg(part.value(QStringLiteral("partName")).toString(),
                                     got.transport_error ? got.error_text : QString::number(got.status)));
        }
        log_info(QStringLiteral("Pobrano część paczki %1 (%2 B).").arg(link_for_log(link)).arg(got.body.size()));
        const QByteArray expected_encrypted = QByteArray::fromBase64(part.value(QStringLiteral("encryptedPartHash")).toString().toLatin1());
        // The bytes are checked as they arrived, before decryption, so a damaged download is told
        // apart from a decryption problem. The hash comes as Base64 and is compared in binary
        // form; a missing one decodes to nothing and fails the check.
        if (sha256(got.body) != expected_encrypted)
            throw KsefError(QStringLiteral("Część paczki faktur %1 ma inny skrót niż podał KSeF.").arg(part.value(QStringLiteral("partName")).toString()));
        QByteArray plain;
        try {
            // Each part starts anew from the same key and IV, so the parts have to be decrypted
            // one by one and joined afterwards, not the other way round.
            plain = aes256_cbc_decrypt(keys.key, keys.iv, got.body);
        } catch (const CryptoError &) {
            throw KsefError(QStringLiteral("Nie udało się odszyfrować części paczki faktur %1.").arg(part.value(QStringLiteral("partName")).toString()));
        }
        const QByteArray expected_plain = QByteArray::fromBase64(part.value(QStringLiteral("partHash")).toString().toLatin1());
        // The second hash covers the decrypted content, which the first one says nothing about;
        // only a part that passes both is added to the archive.
        if (sha256(plain) != expected_plain)
            throw KsefError(QStringLiteral("Odszyfrowana część paczki faktur %1 ma inny skrót niż podał KSeF.").arg(part.value(QStringLiteral("partName")).toString()));
        archive += plain;
    }

    ExportPackage out;
    // These marks are filled before the early return below, so a caller learns how far KSeF's
    // storage reached even when the package has no parts.
    out.is_truncated = package.value(QStringLiteral("isTruncated")).toBool();
    out.last_permanent_storage = parse_iso_datetime(package.value(QStringLiteral("lastPermanentStorageDate")).toString());
    out.storage_hwm = parse_iso_datetime(package.value(QStringLiteral("permanentStorageHwmDate")).toString());
    // An empty range is a normal result. Going on would treat zero bytes as a ZIP and then miss
    // the metadata file.
    if (ordered.empty()) return out;  // nothing in the range
    bool metadata_seen = false;
    for (ZipEntry &entry : read_zip(archive)) {
        if (entry.name == QLatin1String("_metadata.json")) {
            QJsonParseError error{};
            const QJsonDocument doc = QJsonDocument::fromJson(entry.data, &error);
            if (error.error != QJsonParseError::NoError || !doc.isObject())
                throw KsefError(QStringLiteral("Plik _metadata.json paczki faktur jest nieczytelny."));
            out.invoices = doc.object().value(QStringLiteral("invoices")).toArray();
            metadata_seen = true;
        } else if (entry.name.endsWith(QLatin1String(".xml"))) {
            // The key is the file name without folders and without the four characters of ".xml":
            // "a/b/123.xml" is stored under "123". The content is moved out of the entry, which is
            // not used again.
            out.documents.insert(entry.name.chopped(4).section(QLatin1Char('/'), -1), std::move(entry.data));
        }
    }
    // Documents without their metadata are refused as a whole, even if the XML files were read.
    if (!metadata_seen) throw KsefError(QStringLiteral("Paczka faktur nie zawiera pliku _metadata.json."));
    return out;
}

}  // namespace tarvalo::ksef
