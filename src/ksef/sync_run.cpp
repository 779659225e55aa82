/*
 * Fetches the list of invoices KSeF has for a date range and imports those the database does not
 * know yet. Login and listing are finished before a session is opened; the documents are then
 * downloaded and imported one at a time in that session, with a single commit at the end. An
 * exception in either stage reaches the caller as KsefError, and in the second it first rolls back
 * the whole batch. The optional hooks report progress and let the caller stop between invoices.
 */
#include "ksef/sync_run.h"

#include "database/database.h"
#include "ksef/sync_import.h"

#include <QSet>

namespace tarvalo::ksef {

namespace {

QString error_text(const std::exception &e) {
    if (auto *k = dynamic_cast<const KsefError *>(&e)) return k->message();
    if (auto *d = dynamic_cast<const DatabaseError *>(&e)) return d->message();
    return QString::fromUtf8(e.what());
}

QDate day_of(const QString &text) {
    // Takes only this exact form and real dates, so "2025-02-30" is refused.
    const QDate d = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
    if (!d.isValid()) throw KsefError(QStringLiteral("Nieprawidłowa data: ") + text);
    return d;
}

}  // namespace

int run_ksef_sync(const SyncRange &range, const SyncHooks &hooks, const KsefClientOptions &options) {
    auto progress = [&](const QString &text) {
        if (hooks.progress) hooks.progress(text);
    };
    // Without a hook the run goes on to the end.
    auto running = [&] { return !hooks.running || hooks.running(); };
    if (!range.config) throw KsefError(QStringLiteral("Brak konfiguracji firmy!"));
    QJsonArray entries;
    std::unique_ptr<KsefClient> client;
    try {
        progress(QStringLiteral("Inicjalizacja klienta KSeF..."));
        client = std::make_unique<KsefClient>(range.config, QString(), options);
        progress(QStringLiteral("Logowanie jako: %1...").arg(range.config->nip));
        client->authenticate(range.config->nip);
        // In KSeF subject1 is the seller and subject2 the buyer, and on a purchase the company is
        // the buyer.
        const QString subject = range.category == InvoiceCategory::PURCHASE ? QStringLiteral("subject2") : QStringLiteral("subject1");
        progress(QStringLiteral("Pobieranie listy faktur..."));
        const QDateTime from(day_of(range.start_date), QTime(0, 0, 0));
        // The last second of the end date, so equal start and end dates cover that whole day.
        const QDateTime to(day_of(range.end_date), QTime(23, 59, 59));
        // An answer without "invoices" gives an empty array, and the run ends with 0.
        entries = client->get_invoice_list(from, to, subject).value(QStringLiteral("invoices")).toArray();
    } catch (const std::exception &e) {
        throw KsefError(error_text(e));
    }
    const int total = static_cast<int>(entries.size());
    progress(QStringLiteral("Znaleziono %1 faktur. Rozpoczynam pobieranie...").arg(total));
    if (hooks.step) hooks.step(0, total);

    Session s = get_db();
    int count = 0;
    try {
        // Every KSeF number the database knows, read once.
        QSet<QString> known;
        QSqlQuery q = s.query(QStringLiteral("SELECT ksef_number FROM invoices WHERE ksef_number IS NOT NULL AND ksef_number <> ''"));
        while (q.next()) known.insert(q.value(0).toString());
        for (int i = 0; i < total; ++i) {
            // Stopping leaves the loop but still reaches the commit, so invoices imported so far
            // are kept.
            if (!running()) break;
            const QJsonObject entry = entries[i].toObject();
            QString number = entry.value(QStringLiteral("ksefNumber")).toString();
            if (number.isEmpty()) number = entry.value(QStringLiteral("ksefReferenceNumber")).toString();
            progress(QStringLiteral("Pobieranie [%1/%2]: %3...").arg(i + 1).arg(total).arg(number));
            // Numbers are added after each import, so one listed twice is imported once. Skipped
            // entries still advance the step.
            if (!known.contains(number)) {
                QByteArray document;
                try {
                    document = client->get_invoice_xml(number);
                } catch (const std::exception &e) {
                    log_error(QStringLiteral("Failed to download XML for %1: %2").arg(number, error_text(e)));
                    // Passed on to the outer catch: one failed download undoes the imports before
                    // it.
                    throw;
                }
                import_invoice(s, document, number, entry, range.category, range.config);
                known.insert(number);
                // Counts linked invoices as well as new ones.
                ++count;
            }
            if (hooks.step) hooks.step(i + 1, total);
        }
        s.commit();
        log_info(QStringLiteral("Batch processing complete. Committed %1 invoices.").arg(count));
    } catch (const std::exception &e) {
        log_error(QStringLiteral("Worker Error (Rolling back): ") + error_text(e));
        s.rollback();
        throw KsefError(error_text(e));
    }
    return count;
}

}  // namespace tarvalo::ksef
