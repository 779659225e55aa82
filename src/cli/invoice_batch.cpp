/*
 * Turns the arguments into a list of invoice ids, reads those invoices and keeps account of the
 * files written for them. invoice_batch decides which ids are meant and whether the output is a
 * folder. BatchOutput then hands out file names, and its written() and failed() feed the counters
 * from which finish() makes the exit code. One bad invoice is counted and reported without
 * stopping the rest.
 */
#include "cli/invoice_batch.h"

#include "cli/cli_numbers.h"
#include "database/relations.h"
#include "logic/invoice_list.h"
#include "logic/output_file.h"
#include "presentation/file_names.h"

#include <QFileInfo>
#include <QSqlQuery>
#include <unordered_map>

namespace tarvalo::cli {

namespace {
constexpr size_t kChunk = 500;
}  // namespace

// The whole word must be a number above zero, so a stray word after --invoice is refused instead
// of being skipped.
qint64 invoice_id_text(const QString &text) {
    bool ok = false;
    const qint64 id = text.toLongLong(&ok);
    if (!ok || id <= 0) throw UsageError(QStringLiteral("--invoice wymaga liczbowego identyfikatora faktury"));
    return id;
}

QString invoice_not_found(qint64 id) { return QStringLiteral("Nie znaleziono faktury o ID %1").arg(id); }

QString batch_folder(const Args &args) {
    const std::optional<QString> folder = args.option(QStringLiteral("-o"));
    if (!folder) throw UsageError(QStringLiteral("Kilka faktur zapisuje się do katalogu: podaj -o KATALOG"));
    return *folder;
}

const QStringList &invoice_batch_options() {
    static const QStringList o{QStringLiteral("--invoice"), QStringLiteral("--from"), QStringLiteral("--to"),
                               QStringLiteral("-o")};
    return o;
}

const QStringList &invoice_batch_flags() {
    static const QStringList f{QStringLiteral("--all")};
    return f;
}

InvoiceBatch invoice_batch(Session &session, const Args &args) {
    InvoiceBatch batch;
    if (args.flag(QStringLiteral("--all"))) {
        if (args.option(QStringLiteral("--invoice")) || !args.positional().isEmpty())
            throw UsageError(QStringLiteral("Podaj --all z okresem albo --invoice z identyfikatorami, nie oba"));
        const QDate from = required_date_option(args, QStringLiteral("--from"));
        const QDate to = required_date_option(args, QStringLiteral("--to"));
        // Equal dates pass and mean a single day.
        if (from > to) throw UsageError(QStringLiteral("Data --from jest późniejsza niż --to"));
        const InvoiceListFilter f = invoice_list_filter(InvoiceCategory::SALES, from, to);
        QSqlQuery q = session.query(QStringLiteral("SELECT id FROM invoices WHERE %1 ORDER BY date_issue, id").arg(f.where),
                                    f.binds);
        while (q.next()) batch.ids.push_back(q.value(0).toLongLong());
        // Set whatever the query found: a period with one invoice, or none, still counts as a
        // batch, while "--invoice 3" alone does not.
        batch.several = true;
        return batch;
    }
    // "--invoice 3 5 8": the words after the first id are ids too.
    batch.ids.push_back(invoice_id_text(args.required(QStringLiteral("--invoice"))));
    for (const QString &word : args.positional()) batch.ids.push_back(invoice_id_text(word));
    batch.several = batch.ids.size() > 1;
    return batch;
}

BatchOutput::BatchOutput(Context &ctx, const QString &folder, OutputFile::Sync sync)
    : ctx_(ctx), dir_(folder), sync_(sync) {
    // An empty refusal means the folder name is acceptable. The checks come before mkpath, so
    // nothing is created for a refused name.
    if (const QString refusal = folder_refusal(folder); !refusal.isEmpty()) throw CommandError(refusal);
    if (QFileInfo(folder).exists() && !QFileInfo(folder).isDir())
        throw CommandError(QStringLiteral("%1 nie jest katalogiem; kilka faktur zapisuje się do katalogu.").arg(folder));
    // Creates the folder itself with any missing parents; one that already exists counts as
    // success.
    if (!dir_.mkpath(QStringLiteral(".")))
        throw CommandError(QStringLiteral("Nie można utworzyć katalogu %1").arg(folder));
}

QString BatchOutput::file_for(const Invoice &invoice, const QString &extension) {
    QString name = presentation::default_file_name(QStringLiteral("Faktura_"), invoice.number, extension);
    // Case-blind, as some file systems compare names.
    if (used_.contains(name.toLower())) {
        // Two invoices may share a number, or differ only in letter case; the later one gets its
        // id added, so its file does not replace the first.
        name = presentation::default_file_name(QStringLiteral("Faktura_"),
                                               invoice.number + QStringLiteral("_%1").arg(invoice.id), extension);
    }
    used_.insert(name.toLower());
    return dir_.filePath(name);
}

void BatchOutput::written(const QString &path) {
    ++written_;
    ctx_.out << path << "\n";
}

void BatchOutput::failed(qint64 id, const QString &number, const QString &why) {
    ++failed_;
    // Flushing the output first keeps the error line after the paths already written when both
    // streams go to one terminal.
    ctx_.out.flush();
    if (number.isEmpty()) ctx_.err << QStringLiteral("Faktura ID %1: %2\n").arg(id).arg(why);
    else ctx_.err << QStringLiteral("Faktura ID %1 (%2): %3\n").arg(id).arg(number, why);
    ctx_.err.flush();
}

int BatchOutput::finish() {
    ctx_.out.flush();
    // The folder is synced once for the whole batch, and only if it received a file; a failure
    // here gives exit code 1 even when each invoice was written.
    if (sync_ == OutputFile::Sync::Batch && written_ > 0) {
        try {
            sync_batch_folder(dir_.absolutePath());
        } catch (const OutputFileError &e) {
            ctx_.err << e.message() << "\n";
            return 1;
        }
    }
    // An empty batch is reported but is not an error: the exit code is 0.
    if (written_ == 0 && failed_ == 0) ctx_.err << "Brak faktur do zapisania.\n";
    if (failed_ == 0) return 0;
    // With 2 failed and 3 written the message says 2 of 5.
    ctx_.err << QStringLiteral("Nie zapisano %1 z %2 faktur.\n").arg(failed_).arg(failed_ + written_);
    return 1;
}

// With 1200 ids, `work` is called with 500, 500 and 200 of them, in order; with none it is not
// called.
void for_each_chunk(const std::vector<qint64> &ids, const std::function<void(const std::vector<qint64> &)> &work) {
    for (size_t from = 0; from < ids.size(); from += kChunk) {
        const auto first = ids.begin() + qsizetype(from);
        work(std::vector<qint64>(first, first + qsizetype(std::min(kChunk, ids.size() - from))));
    }
}

// The query promises no order, so the rows go into a map and are then picked out in the order of
// `ids`. An id without a row is reported as failed and left out of the result.
std::vector<Invoice> read_batch_invoices(Session &session, const std::vector<qint64> &ids, BatchOutput &out) {
    std::unordered_map<qint64, Invoice> found;
    for (Invoice &inv : session.select<Invoice>(QStringLiteral("id ") + kIdsIn, {id_list(ids)}))
        found.emplace(inv.id, std::move(inv));
    std::vector<Invoice> ordered;
    ordered.reserve(ids.size());
    for (qint64 id : ids) {
        const auto it = found.find(id);
        // The invoice is copied, not moved, so an id given twice finds it intact the second time.
        if (it == found.end()) out.failed(id, {}, invoice_not_found(id));
        else ordered.push_back(it->second);
    }
    return ordered;
}

}  // namespace tarvalo::cli
