/*
 * Downloads one kind of invoice for a range of time and stores it in batches, holding a SyncLock
 * throughout. run_ksef_sync logs in and hands over to Run, whose go() settles the range, reads the
 * list and flags what is already stored. Many new documents are fetched as export packages first;
 * whatever is still open then comes one by one. A document is recorded or set aside, then flagged
 * as handled, then the batch may be committed: this order matters, because the mark saved with the
 * batch is read from those flags.
 */
#include "ksef/sync_run.h"

#include "database/database.h"
#include "database/ksef_tables.h"
#include "ksef/iso_time.h"
#include "ksef/set_aside.h"
#include "ksef/sync_import.h"
#include "ksef/sync_lock.h"
#include "logic/clock.h"
#include "ksef/transaction_log.h"

#include <QElapsedTimer>
#include <QSet>
#include <QThread>

namespace tarvalo::ksef {

namespace {

QString error_text(const std::exception &e) {
    if (auto *k = dynamic_cast<const KsefError *>(&e)) return k->message();
    if (auto *d = dynamic_cast<const DatabaseError *>(&e)) return d->message();
    return QString::fromUtf8(e.what());
}

// Accepts only a real date written as yyyy-MM-dd; anything else ends the run with a message.
QDate day_of(const QString &text) {
    const QDate d = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
    if (!d.isValid()) throw KsefError(QStringLiteral("Nieprawidłowa data: ") + text);
    return d;
}

QString number_of(const QJsonObject &entry) {
    const QString n = entry.value(QStringLiteral("ksefNumber")).toString();
    return n.isEmpty() ? entry.value(QStringLiteral("ksefReferenceNumber")).toString() : n;
}

// Invalid for an entry that carries no storage date, such as those go() adds for another try.
QDateTime stored_at(const QJsonObject &entry) {
    return parse_iso_datetime(entry.value(QStringLiteral("permanentStorageDate")).toString());
}

constexpr int kMaxRangeMonths = 3;  // one dateRange of the API

// The point up to which every document of this kind is here or set aside.
std::optional<QDateTime> stored_mark(Session &s, const QString &env, const QString &nip, const QString &subject) {
    // No table, no row and an unreadable value all mean the same: no mark yet, so go() asks for a
    // start date.
    if (!s.connection().tables().contains(QStringLiteral("ksef_sync_marks"))) return std::nullopt;
    const QVariant v = s.scalar(QStringLiteral("SELECT complete_until FROM ksef_sync_marks WHERE environment = ? AND nip = ? "
                                               "AND subject_type = ?"),
                                {env, nip, subject});
    const QDateTime d = parse_iso_datetime(v.toString());
    if (!d.isValid()) return std::nullopt;
    return d;
}

// There is one mark for each environment, NIP and subject type, so purchases and sales advance
// separately. It is written in the caller's transaction and becomes lasting only with its commit.
void store_mark(Session &s, const QString &env, const QString &nip, const QString &subject, const QDateTime &until) {
    create_ksef_tables(s);
    s.exec(QStringLiteral("INSERT INTO ksef_sync_marks (environment, nip, subject_type, complete_until) VALUES (?, ?, ?, ?) "
                          "ON CONFLICT (environment, nip, subject_type) DO UPDATE SET complete_until = excluded.complete_until"),
           {env, nip, subject, until.toUTC().toString(Qt::ISODateWithMs)});
}

// One run's state: the entries, what is known, the open batch.
class Run {
public:
    Run(const SyncRange &range, const SyncHooks &hooks, const SyncSettings &settings, KsefClient &client, SyncLock &lock)
        : range_(range), hooks_(hooks), settings_(settings), client_(client), lock_(lock) {}

    SyncOutcome go();

private:
    void progress(const QString &text) const {
        if (hooks_.progress) hooks_.progress(text);
    }
    // Without a hook nobody can stop the run, so it counts as running.
    bool running() const { return !hooks_.running || hooks_.running(); }
    void step() const {
        if (hooks_.step) hooks_.step(done_, static_cast<int>(entries_.size()));
    }
    // Records one document (or sets it aside) inside the open batch.
    void record(const QJsonObject &entry, const QByteArray &document);
    void set_aside_entry(const QString &number, SetAsideKind kind, const QString &reason);
    void mark_handled(int index);
    void commit_batch(bool force);
    bool fetch_one_by_one();
    bool fetch_by_export();
    // Waits out a rate limit; false when it is too long (or the run was stopped).
    bool wait_out(const KsefRateLimitError &e);

    // References, not copies: run_ksef_sync keeps these objects alive until go() has returned.
    const SyncRange &range_;
    const SyncHooks &hooks_;
    const SyncSettings &settings_;
    KsefClient &client_;
    SyncLock &lock_;
    Session s_ = get_db();
    QString env_, nip_, subject_;
    QDateTime from_, to_;
    // False when the range starts after the stored mark. With the mark at 10 March and a start of
    // 1 April, the days between were not read, so the mark must stay; a start of 5 March may move
    // it.
    bool may_move_mark_ = true;
    std::vector<QJsonObject> entries_;  // KSeF's order: by storage date
    // Parallel to entries_: true once the document is stored, set aside or was known from the
    // start.
    std::vector<bool> handled_;
    QHash<QString, int> index_of_;
    // KSeF numbers of stored invoices, read once by go() and extended by record().
    QSet<QString> known_;
    int pending_ = 0;  // recorded in the open batch
    // Counts known and set-aside documents as well as stored ones, for the progress display.
    int done_ = 0;
    SyncOutcome out_;
};

void Run::set_aside_entry(const QString &number, SetAsideKind kind, const QString &reason) {
    log_warning(QStringLiteral("KSeF: odłożono dokument %1: %2").arg(number, reason));
    set_aside(s_, number, kind, range_.category, env_, reason);
    ++out_.set_aside;
}

void Run::record(const QJsonObject &entry, const QByteArray &document) {
    const QString number = number_of(entry);
    // The savepoint confines a failure to one document: a contractor or invoice half written for
    // it is undone, while the earlier documents of the batch stay.
    s_.exec(QStringLiteral("SAVEPOINT ksef_document"));
    try {
        import_invoice(s_, document, number, entry, range_.category, range_.config);
        clear_set_aside(s_, number);
        s_.exec(QStringLiteral("RELEASE ksef_document"));
        known_.insert(number);
        ++out_.stored;
    } catch (const std::exception &e) {
        // ROLLBACK TO undoes the work but leaves the savepoint open, so it has to be released as
        // well. The set-aside entry is written only afterwards, or it would be undone too.
        s_.exec(QStringLiteral("ROLLBACK TO ksef_document"));
        s_.exec(QStringLiteral("RELEASE ksef_document"));
        // The kind decides what happens later: go() tries Damaged documents again by itself, but
        // does not add a Conflict to its list. A database error is filed as a conflict.
        const bool conflict = dynamic_cast<const ImportConflict *>(&e) || dynamic_cast<const DatabaseError *>(&e);
        set_aside_entry(number, conflict ? SetAsideKind::Conflict : SetAsideKind::Damaged, error_text(e));
    }
    ++pending_;
}

void Run::mark_handled(int index) {
    // Index -1 stands for a document from a package that was not on the list; it has no flag to
    // set but still counts as done.
    if (index >= 0 && index < static_cast<int>(handled_.size())) handled_[static_cast<size_t>(index)] = true;
    ++done_;
    step();
}

// Saves the mark and the documents in one transaction, so the mark cannot get ahead of what is
// stored. Without `force` it waits until batch_size documents are pending.
void Run::commit_batch(bool force) {
    if (!force && pending_ < settings_.batch_size) return;
    if (may_move_mark_) {
        // Up to the first entry not handled yet: a later run starts there.
        QDateTime until;
        size_t i = 0;
        while (i < handled_.size() && handled_[i]) ++i;
        // With flags true, true, false, true the mark is the storage time of the third entry; the
        // fourth will be met again and skipped as known. If that open entry has no storage date,
        // the mark is left alone. With everything handled it goes to the end of the range, or to
        // the client's last_storage_hwm if that is earlier.
        if (i < entries_.size()) until = stored_at(entries_[i]);
        else until = client_.last_storage_hwm().isValid() ? std::min(client_.last_storage_hwm(), to_) : to_;
        if (until.isValid()) store_mark(s_, env_, nip_, subject_, until);
    }
    if (s_.in_transaction()) s_.commit();
    if (pending_ > 0) log_info(QStringLiteral("KSeF: zapisano partię %1 dokumentów.").arg(pending_));
    pending_ = 0;
    // heartbeat() commits through a session of its own, so it comes after this batch is closed.
    lock_.heartbeat();
}

bool Run::wait_out(const KsefRateLimitError &e) {
    // Saved before the wait, so that a stop or a long pause loses nothing and no transaction stays
    // open meanwhile.
    commit_batch(true);
    const int wait = e.retry_after_s();
    progress(QStringLiteral("Pobrano %1 z %2; wznowienie za %3").arg(done_).arg(entries_.size()).arg(resume_wait_text(wait)));
    // Too long a wait is no error: the run ends with what it has, reported as not complete.
    if (wait > settings_.max_resume_wait_s) return false;
    QElapsedTimer waited;
    waited.start();
    qint64 beat = 0;
    // Short sleeps let a stop be noticed within about a tenth of a second. The heartbeat each
    // minute keeps a long wait from looking like an abandoned lock.
    while (waited.elapsed() < qint64(wait) * 1000) {
        if (!running()) return false;
        QThread::msleep(100);
        if (waited.elapsed() - beat > 60000) {
            beat = waited.elapsed();
            lock_.heartbeat();
        }
    }
    return running();
}

bool Run::fetch_one_by_one() {
    for (size_t i = 0; i < entries_.size(); ++i) {
        if (!running()) return false;
        const QString number = number_of(entries_[i]);
        progress(QStringLiteral("Pobieranie [%1/%2]: %3...").arg(i + 1).arg(entries_.size()).arg(number));
        // Known documents and those the export already dealt with are passed over.
        if (handled_[i]) continue;
        QByteArray document;
        // Only a rate limit that was waited out leads to another attempt; every other outcome
        // leaves the loop.
        while (true) {
            try {
                document = client_.get_invoice_xml(number, false);
                break;
            } catch (const KsefRateLimitError &e) {
                if (!wait_out(e)) return false;
            } catch (const KsefTransportError &e) {
                // An answer too large to take is this document's fault; the
                // others come as before. No connection at all ends the run.
                if (!e.too_large()) throw;
                set_aside_entry(number, SetAsideKind::Damaged, e.message());
                document.clear();
                break;
            } catch (const KsefError &e) {
                set_aside_entry(number, SetAsideKind::Damaged, e.message());
                document.clear();
                break;
            }
        }
        // A document set aside above arrives here empty. It still counts as pending, so its entry
        // is committed with the batch.
        if (!document.isEmpty()) record(entries_[i], document);
        else ++pending_;
        // Set-aside documents are flagged too; otherwise a single bad one would hold the mark back
        // for good.
        mark_handled(static_cast<int>(i));
        commit_batch(false);
    }
    return true;
}

bool Run::fetch_by_export() {
    progress(QStringLiteral("Pobieranie paczki faktur z KSeF..."));
    QDateTime start = from_;
    // Goes through the range in windows of at most three months: 1 January to 15 August becomes 1
    // January to 1 April, 1 April to 1 July and 1 July to 15 August. Neighbouring windows share
    // their boundary, and a stored document that comes twice is skipped below.
    while (start < to_) {
        QDateTime end = start.addMonths(kMaxRangeMonths);
        if (end > to_ || !end.isValid()) end = to_;
        QDateTime window_from = start;
        while (true) {
            if (!running()) return false;
            const QJsonObject filters{{QStringLiteral("subjectType"), subject_},
                                      {QStringLiteral("dateRange"),
                                       QJsonObject{{QStringLiteral("dateType"), QStringLiteral("PermanentStorage")},
                                                   {QStringLiteral("from"), warsaw_iso(window_from)},
                                                   {QStringLiteral("to"), warsaw_iso(end)},
                                                   {QStringLiteral("restrictToPermanentStorageHwmDate"), true}}}};
            ExportPackage package;
            try {
                package = client_.export_invoices(filters);
            } catch (const KsefRateLimitError &e) {
                // After a wait the same window is requested again.
                if (!wait_out(e)) return false;
                continue;
            }
            for (const QJsonValue &v : package.invoices) {
                const QJsonObject entry = v.toObject();
                const QString number = number_of(entry);
                const auto at = index_of_.constFind(number);
                // Listed since the list was read: counted in now.
                int index = at == index_of_.constEnd() ? -1 : *at;
                if (index >= 0 && handled_[static_cast<size_t>(index)]) continue;
                if (known_.contains(number)) continue;
                progress(QStringLiteral("Zapisywanie [%1/%2]: %3...").arg(done_ + 1).arg(entries_.size()).arg(number));
                const auto doc = package.documents.constFind(number);
                // The package may list a document without its content; that one is set aside and
                // the rest go on.
                if (doc == package.documents.constEnd() || doc->isEmpty()) {
                    set_aside_entry(number, SetAsideKind::Damaged, QStringLiteral("Brak dokumentu w paczce KSeF."));
                    ++pending_;
                } else {
                    record(entry, *doc);
                }
                mark_handled(index);
                commit_batch(false);
            }
            commit_batch(true);
            // A truncated package is continued from the last storage time it reached. If that time
            // has not moved past the start of this request, asking again would repeat it without
            // end, so the window is left.
            if (!package.is_truncated || !package.last_permanent_storage.isValid() ||
                package.last_permanent_storage <= window_from)
                break;
            window_from = package.last_permanent_storage;
        }
        start = end;
    }
    return true;
}

SyncOutcome Run::go() {
    const InvoiceCategory category = range_.category;
    env_ = client_.env();
    // Needs a configuration; run_ksef_sync has checked for it.
    nip_ = range_.config->nip;
    subject_ = category == InvoiceCategory::PURCHASE ? QStringLiteral("Subject2") : QStringLiteral("Subject1");
    const std::optional<QDateTime> mark = stored_mark(s_, env_, nip_, subject_);
    // Days as KSeF counts them: Warsaw's, whatever this computer's zone.
    if (!range_.start_date.isEmpty()) {
        from_ = QDateTime(day_of(range_.start_date), QTime(0, 0), warsaw_time_zone());
        // A range that begins after the mark would leave a gap behind it.
        may_move_mark_ = !mark || from_ <= *mark;
    } else if (mark) {
        // Without a start date the run resumes exactly at the mark.
        from_ = *mark;
    } else {
        throw KsefError(QStringLiteral("Podaj datę początkową: to pierwsza synchronizacja tego rodzaju faktur."));
    }
    to_ = clock::now();
    // The end day counts in full, to its last millisecond in Warsaw, but the range never reaches
    // past the present.
    if (!range_.end_date.isEmpty()) to_ = std::min(to_, QDateTime(day_of(range_.end_date), QTime(23, 59, 59, 999), warsaw_time_zone()));
    // A start later than the end gives an empty range instead of a reversed one.
    if (to_ < from_) to_ = from_;

    progress(QStringLiteral("Pobieranie listy faktur..."));
    const QJsonArray listed = client_.get_invoice_list(from_, to_, subject_, QStringLiteral("PermanentStorage"))
                                  .value(QStringLiteral("invoices"))
                                  .toArray();
    {
        // The comparison also drops rows whose number is NULL. The inner block closes the query
        // before any writing starts.
        QSqlQuery q = s_.query(QStringLiteral("SELECT ksef_number FROM invoices WHERE ksef_number <> ''"));
        while (q.next()) known_.insert(q.value(0).toString());
    }
    for (const QJsonValue &v : listed) entries_.push_back(v.toObject());
    // Damaged documents of earlier runs outside this range are tried again too.
    QSet<QString> listed_numbers;
    for (const QJsonObject &e : entries_) listed_numbers.insert(number_of(e));
    // These entries follow the listed ones and hold nothing but their number. One that has been
    // listed again or stored meanwhile is not added.
    for (const SetAsideDocument &d : set_aside_documents(s_, enum_name(category), env_)) {
        if (d.kind == SetAsideKind::Damaged && !listed_numbers.contains(d.ksef_number) && !known_.contains(d.ksef_number))
            entries_.push_back(QJsonObject{{QStringLiteral("ksefNumber"), d.ksef_number}});
    }
    out_.total = static_cast<int>(entries_.size());
    handled_.assign(entries_.size(), false);
    int fresh = 0;
    for (size_t i = 0; i < entries_.size(); ++i) {
        const QString number = number_of(entries_[i]);
        index_of_.insert(number, static_cast<int>(i));
        if (known_.contains(number)) handled_[i] = true;
        else ++fresh;
    }
    progress(QStringLiteral("Znaleziono %1 faktur. Rozpoczynam pobieranie...").arg(out_.total));
    // With 120 entries of which 20 are known, `fresh` is 100 and the count starts at 20 of 120.
    done_ = out_.total - fresh;
    if (hooks_.step) hooks_.step(0, out_.total);
    if (done_ > 0) step();

    bool finished = true;
    // The limit is compared with the new documents only, so a long list that is mostly stored is
    // still fetched one by one.
    if (fresh > settings_.single_download_limit) {
        try {
            finished = fetch_by_export();
        } catch (const KsefTransportError &) {
            // Without a connection the single downloads would fail as well, so the run ends.
            throw;
        } catch (const KsefError &e) {
            // The package could not be had: the documents come one by one.
            log_warning(QStringLiteral("KSeF: eksport paczki nieudany (%1); pobieranie pojedynczo.").arg(e.message()));
            // Keeps what the export managed to store. `finished` is still true here, so the single
            // downloads take over the rest.
            commit_batch(true);
        }
    }
    // Runs after a successful export too, to pick up entries that were in no package, such as
    // damaged documents from outside the range.
    if (finished) finished = fetch_one_by_one();
    commit_batch(true);
    // Complete means that every entry was dealt with, not that each was stored: set-aside
    // documents count as handled.
    out_.complete = finished && std::all_of(handled_.begin(), handled_.end(), [](bool b) { return b; });
    return out_;
}

}  // namespace

// Minutes are rounded up, so the user is not told too short a time: 59 gives "59 s", 60 gives "1
// min" and 61 gives "2 min". A negative value shows as "0 s".
QString resume_wait_text(int seconds) {
    if (seconds < 60) return QStringLiteral("%1 s").arg(std::max(seconds, 0));
    return QStringLiteral("%1 min").arg((seconds + 59) / 60);
}

SyncOutcome run_ksef_sync(const SyncRange &range, const SyncHooks &hooks, const KsefClientOptions &options,
                          const SyncSettings &settings) {
    auto progress = [&](const QString &text) {
        if (hooks.progress) hooks.progress(text);
    };
    if (!range.config) throw KsefError(QStringLiteral("Brak konfiguracji firmy!"));
    // Taken outside the try block, so the message about a synchronisation already running reaches
    // the caller unchanged. Declared before the client and the run, it is also released after
    // them, on success and on failure.
    SyncLock lock;
    std::unique_ptr<KsefClient> client;
    try {
        progress(QStringLiteral("Inicjalizacja klienta KSeF..."));
        client = std::make_unique<KsefClient>(range.config, QString(), options);
        progress(QStringLiteral("Logowanie jako: %1...").arg(range.config->nip));
        client->authenticate(range.config->nip);
        Run run(range, hooks, settings, *client, lock);
        const SyncOutcome out = run.go();
        log_info(QStringLiteral("KSeF: synchronizacja zakończona; zapisano %1, odłożono %2 z %3.")
                     .arg(out.stored)
                     .arg(out.set_aside)
                     .arg(out.total));
        return out;
    } catch (const std::exception &e) {
        // Each batch was committed by itself; only the open one is undone.
        log_error(QStringLiteral("Worker Error (Rolling back): ") + error_text(e));
        // Whatever was thrown inside the block leaves as a KsefError with the same text; its
        // original type is lost to the caller.
        throw KsefError(error_text(e));
    }
}

}  // namespace tarvalo::ksef
