#pragma once
// The invoices a document command writes: one (--invoice ID, to -o PLIK or
// standard output) or a batch: several ids (--invoice ID ID…) or every sales
// invoice issued in a period (--all --from D --to D), one file per invoice in
// a folder (-o KATALOG). A failure of one invoice of a batch is said on
// standard error; the others are still written and the exit code is 1.
#include "cli/command.h"
#include "database/models.h"
#include "database/session.h"
#include "logic/output_file.h"

#include <QDir>
#include <QSet>
#include <functional>
#include <vector>

namespace tarvalo::cli {

// The selection's options (--invoice, --from, --to, -o) and flag (--all).
const QStringList &invoice_batch_options();
const QStringList &invoice_batch_flags();

struct InvoiceBatch {
    std::vector<qint64> ids;  // as given, or by issue date
    bool several = false;     // a batch: -o names a folder
};
// Throws UsageError for a selection that is none.
InvoiceBatch invoice_batch(Session &session, const Args &args);
// The folder a batch goes into (-o, required for a batch).
QString batch_folder(const Args &args);
// "Nie znaleziono faktury o ID 7"
QString invoice_not_found(qint64 id);
// An invoice id of the command line; UsageError when it is not one.
qint64 invoice_id_text(const QString &text);

// The folder of a batch (made when missing) and what went into it.
class BatchOutput {
public:
    // With Sync::Batch the files are written unsynced and the folder synced
    // once by finish(): the batch is complete on disk only when the command ends.
    BatchOutput(Context &ctx, const QString &folder, OutputFile::Sync sync = OutputFile::Sync::Now);  // throws CommandError
    OutputFile::Sync sync() const { return sync_; }
    // "Faktura_FV_1_03_2026.pdf"; a name already taken in this run gets the invoice's id added.
    QString file_for(const Invoice &invoice, const QString &extension);
    void written(const QString &path);  // its path on standard output
    void failed(qint64 id, const QString &number, const QString &why);
    // 0 when every invoice was written; else 1, once more saying how many failed.
    int finish();

private:
    Context &ctx_;
    QDir dir_;
    QSet<QString> used_;
    OutputFile::Sync sync_;
    int written_ = 0;
    int failed_ = 0;
};

// Calls `work` with the ids a few hundred at a time, so memory stays bounded
// however long the period.
void for_each_chunk(const std::vector<qint64> &ids, const std::function<void(const std::vector<qint64> &)> &work);

// The stored invoices of `ids` in that order, read together; an id without an
// invoice is reported to `out` as failed.
std::vector<Invoice> read_batch_invoices(Session &session, const std::vector<qint64> &ids, BatchOutput &out);

}  // namespace tarvalo::cli
