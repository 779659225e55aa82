/*
 * Unpacks and builds ZIP archives wholly in memory through libzip, turning failures into KsefError
 * with a Polish message. Reading opens the caller's bytes as a read-only source, checks the entry
 * count, then takes the entries in index order, comparing each stated size with the limits before
 * allocating its buffer. Writing adds copies of the entries to a growable memory source, closes
 * the archive to produce the bytes and reads them back from that source. In both directions the
 * delicate part is who owns a libzip source at each step.
 */
#include "ksef/zip_archive.h"

#include "ksef/ksef_error.h"

#include <zip.h>

#include <memory>

namespace tarvalo::ksef {

namespace {

// Copies libzip's text into the exception, so the caller may release `error` straight afterwards.
// A null `error` leaves just `what` between the brackets.
KsefError zip_error(const QString &what, zip_error_t *error) {
    const QString detail = error ? QString::fromUtf8(zip_error_strerror(error)) : QString();
    return KsefError(QStringLiteral("Paczka KSeF jest nieczytelna (%1%2).").arg(what, detail.isEmpty() ? QString() : QStringLiteral(": ") + detail));
}

// Discarding closes without writing and also releases the source the archive took over, so every
// exit from read_zip, including its throws, frees both.
struct ArchiveCloser {
    void operator()(zip_t *z) const { zip_discard(z); }
};

}  // namespace

std::vector<ZipEntry> read_zip(const QByteArray &archive, const ZipLimits &limits) {
    zip_error_t error;
    zip_error_init(&error);
    // The 0 tells libzip not to free the bytes: they stay the caller's and must outlive the
    // archive handle, which they do because the handle is local to this function.
    zip_source_t *source = zip_source_buffer_create(archive.constData(), static_cast<zip_uint64_t>(archive.size()), 0, &error);
    if (!source) {
        const KsefError e = zip_error(QStringLiteral("bufor"), &error);
        zip_error_fini(&error);
        throw e;
    }
    // A successful open passes ownership of `source` to the archive; after a failed one it is
    // still ours, hence the zip_source_free below. ZIP_CHECKCONS asks for stricter consistency
    // checks when opening.
    std::unique_ptr<zip_t, ArchiveCloser> zip(zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error));
    if (!zip) {
        zip_source_free(source);
        const KsefError e = zip_error(QStringLiteral("archiwum"), &error);
        zip_error_fini(&error);
        throw e;
    }
    zip_error_fini(&error);
    const zip_int64_t count = zip_get_num_entries(zip.get(), 0);
    if (count < 0 || count > limits.max_entries)
        throw KsefError(QStringLiteral("Paczka KSeF zawiera zbyt wiele plików (%1).").arg(count));
    // Sizes as the directory states them, checked before anything is inflated.
    qint64 total = 0;
    std::vector<ZipEntry> out;
    out.reserve(static_cast<size_t>(count));
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        // libzip marks in `valid` which fields it filled in; size and name are both used below, so
        // an entry lacking either is refused.
        if (zip_stat_index(zip.get(), static_cast<zip_uint64_t>(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE) ||
            !(st.valid & ZIP_STAT_NAME))
            throw zip_error(QStringLiteral("katalog"), zip_get_error(zip.get()));
        if (static_cast<qint64>(st.size) > limits.max_entry_bytes)
            throw KsefError(QStringLiteral("Plik %1 paczki KSeF jest zbyt duży (%2 B).").arg(QString::fromUtf8(st.name)).arg(st.size));
        // A running sum: with the default limits, 33 entries of 64 MiB each pass the entry limit,
        // but the 33rd takes the total past 2 GiB.
        total += static_cast<qint64>(st.size);
        if (total > limits.max_total_bytes) throw KsefError(QStringLiteral("Paczka KSeF jest zbyt duża po rozpakowaniu."));
        ZipEntry entry;
        entry.name = QString::fromUtf8(st.name);
        // A name ending in a slash is a directory and yields no ZipEntry, though it has already
        // counted towards the entry and byte limits.
        if (entry.name.endsWith(QLatin1Char('/'))) continue;
        entry.data.resize(static_cast<qsizetype>(st.size));
        zip_file_t *file = zip_fopen_index(zip.get(), static_cast<zip_uint64_t>(i), 0);
        if (!file) throw zip_error(entry.name, zip_get_error(zip.get()));
        const zip_int64_t read = st.size ? zip_fread(file, entry.data.data(), st.size) : 0;
        // One byte more than stated shows an entry that lies about its size.
        char extra = 0;
        // Reading on to the end of the entry also lets libzip compare its CRC; a mismatch gives a
        // negative result here, which fails the test below just as a surplus byte does.
        const zip_int64_t more = zip_fread(file, &extra, 1);
        const bool ok = read == static_cast<zip_int64_t>(st.size) && more == 0;
        zip_fclose(file);
        if (!ok) throw KsefError(QStringLiteral("Plik %1 paczki KSeF jest uszkodzony.").arg(entry.name));
        out.push_back(std::move(entry));
    }
    return out;
}

QByteArray write_zip(const std::vector<ZipEntry> &entries) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t *target = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (!target) throw zip_error(QStringLiteral("bufor"), &error);
    // The archive takes over one reference to the source on opening and drops it on closing. This
    // extra reference keeps the finished bytes readable after zip_close.
    zip_source_keep(target);
    zip_t *zip = zip_open_from_source(target, ZIP_TRUNCATE, &error);
    if (!zip) {
        zip_source_free(target);
        throw zip_error(QStringLiteral("archiwum"), &error);
    }
    for (const ZipEntry &e : entries) {
        // Copied: the buffers must outlive zip_close otherwise.
        void *copy = malloc(static_cast<size_t>(std::max<qsizetype>(e.data.size(), 1)));
        memcpy(copy, e.data.constData(), static_cast<size_t>(e.data.size()));
        // The final 1 hands `copy` to the source, which frees it in due time. So on failure either
        // the source is freed or, if none was made, the copy itself, but not both.
        zip_source_t *file = zip_source_buffer(zip, copy, static_cast<zip_uint64_t>(e.data.size()), 1);
        // With ZIP_FL_OVERWRITE a later entry of the same name replaces the earlier one instead of
        // failing.
        if (!file || zip_file_add(zip, e.name.toUtf8().constData(), file, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) < 0) {
            if (file) zip_source_free(file);
            else free(copy);
            zip_discard(zip);
            zip_source_free(target);
            throw KsefError(QStringLiteral("Nie można utworzyć archiwum ZIP."));
        }
    }
    // The archive is written here, not while adding. A failed close leaves the handle open, so it
    // still has to be discarded.
    if (zip_close(zip) != 0) {
        zip_discard(zip);
        zip_source_free(target);
        throw KsefError(QStringLiteral("Nie można utworzyć archiwum ZIP."));
    }
    QByteArray out;
    if (zip_source_open(target) == 0) {
        char buffer[65536];
        zip_int64_t n;
        while ((n = zip_source_read(target, buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<qsizetype>(n));
        zip_source_close(target);
    }
    zip_source_free(target);
    zip_error_fini(&error);
    return out;
}

}  // namespace tarvalo::ksef
