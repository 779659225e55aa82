#pragma once
// ZIP archives in memory (KSeF's export packages), through libzip. Reading is
// bounded: a package that claims more entries or bytes than allowed is refused
// before anything is inflated.
#include <QByteArray>
#include <QString>
#include <vector>

namespace tarvalo::ksef {

struct ZipEntry {
    QString name;
    QByteArray data;
};

struct ZipLimits {
    int max_entries = 10001;                        // 10 000 invoices and _metadata.json
    qint64 max_entry_bytes = 64LL * 1024 * 1024;    // one document or the metadata
    qint64 max_total_bytes = 2LL * 1024 * 1024 * 1024;
};

// Every file of the archive. Throws KsefError (Polish) for an archive that
// cannot be read or passes a limit.
std::vector<ZipEntry> read_zip(const QByteArray &archive, const ZipLimits &limits = {});
// An archive of these files (deflated).
QByteArray write_zip(const std::vector<ZipEntry> &entries);

}  // namespace tarvalo::ksef
