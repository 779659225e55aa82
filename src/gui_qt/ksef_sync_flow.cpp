/*
 * Runs one download of invoices from KSeF for the category an invoice view shows. The entry
 * function reads the company configuration and the newest sent invoice, asks for a date range and
 * hands both dates to a heap-allocated flow object. That object ties a worker thread to a busy
 * dialog, and it ends through either the finished or the error handler. Both handlers close the
 * dialog, report to the user, emit done() and schedule the flow's own deletion, so callers must
 * not keep the returned pointer past done().
 */
#include "gui_qt/ksef_sync_flow.h"

#include "database/database.h"
#include "gui_qt/invoice_view.h"
#include "gui_qt/ksef_busy_dialog.h"
#include "gui_qt/ksef_notice.h"
#include "gui_qt/ksef_sync_range_dialog.h"
#include "gui_qt/ksef_workers.h"
#include "ksef/set_aside.h"

#include <QDateEdit>
#include <QPushButton>

namespace tarvalo::gui {

void sync_from_ksef(InvoiceView &view) {
    std::optional<CompanyConfig> config;
    std::optional<QDate> latest;
    {
        // The session lives only in this block, so it is gone before the range dialog starts its
        // own event loop.
        Session s = get_db();
        config = s.first<CompanyConfig>();
        const auto last = s.first<Invoice>(QStringLiteral("category = ? AND is_sent_to_ksef = 1"),
                                           {enum_name(view.category())}, QStringLiteral("date_issue DESC"));
        // Stays empty when the category has no sent invoice or its date is invalid; with sent
        // invoices of 1 and 15 March, the descending order yields 15 March.
        if (last && last->date_issue.isValid()) latest = last->date_issue.date();
    }
    if (!config) {
        prompts().warning(&view, QStringLiteral("Błąd"), QStringLiteral("Brak konfiguracji firmy!"));
        return;
    }
    KsefSyncRangeDialog range(&view, view.date_from(), view.date_to(), view.date_from_edit()->displayFormat(), latest);
    if (range.exec() != QDialog::Accepted) return;
    KsefSyncFlow::start(view, *config, range.start_date(), range.end_date());
}

KsefSyncFlow::KsefSyncFlow(InvoiceView &view) : QObject(&view), view_(view) {}

KsefSyncFlow *KsefSyncFlow::start(InvoiceView &view, const CompanyConfig &config, const QString &start_date,
                                  const QString &end_date) {
    auto *flow = new KsefSyncFlow(view);
    flow->dialog_ = new KsefBusyDialog(&view, QStringLiteral("Pobieranie faktur z KSeF (%1 - %2)...").arg(start_date, end_date));
    auto *worker = new KsefSyncWorker(config, view.category(), start_date, end_date, gui_ksef_options());
    flow->worker_ = worker;
    // Cancelling only asks the worker to stop; the dialog stays open, its button disabled, until
    // the worker reports back.
    connect(flow->dialog_, &KsefBusyDialog::cancel_requested, flow, [flow] {
        flow->cancelled_ = true;
        if (flow->worker_) flow->worker_->stop();
        flow->dialog_->cancel_button()->setEnabled(false);
    });
    connect(worker, &KsefSyncWorker::progress, flow->dialog_, &KsefBusyDialog::set_text);
    connect(worker, &KsefSyncWorker::step, flow->dialog_, &KsefBusyDialog::set_progress);
    connect(worker, &KsefSyncWorker::finished_outcome, flow, &KsefSyncFlow::on_sync_finished);
    connect(worker, &KsefSyncWorker::error, flow, &KsefSyncFlow::on_sync_error);
    // The worker deletes itself once its thread ends, which is why worker_ is a QPointer and is
    // tested before stop().
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    flow->dialog_->show();
    worker->start();
    return flow;
}

void KsefSyncFlow::close_dialog() {
    // Clearing the pointer below makes a second call harmless.
    if (!dialog_) return;
    dialog_->hide();
    dialog_->deleteLater();
    dialog_ = nullptr;
}

void KsefSyncFlow::on_sync_finished(int stored, int set_aside, bool complete) {
    close_dialog();
    QString text = QStringLiteral("Zakończono synchronizację.\nPobrano nowych faktur: %1").arg(stored);
    // After a cancel the hint about remaining documents is left out, since the user chose to stop.
    if (!complete && !cancelled_) text += QStringLiteral("\nPozostałe dokumenty zostaną pobrane przy następnej synchronizacji.");
    prompts().information(&view_, QStringLiteral("Sukces"), text);
    if (set_aside > 0) {
        // The list the user resolves: each document with its KSeF number and why it was not stored.
        QStringList lines;
        {
            Session s = get_db();
            for (const ksef::SetAsideDocument &d : ksef::set_aside_documents(s, enum_name(view_.category())))
                lines << QStringLiteral("%1 (%2): %3").arg(d.ksef_number, ksef::set_aside_kind_label(d.kind), d.reason);
        }
        // The count is filled in before the list, so a "%1" inside a reason text is not taken for
        // a placeholder.
        prompts().warning(&view_, ksef::kSetAsideTitle,
                          QStringLiteral("Nie zapisano %1 dokumentów; pozostałe zapisano. Uszkodzone zostaną pobrane "
                                         "ponownie przy następnej synchronizacji.\n\n%2")
                              .arg(set_aside)
                              .arg(lines.join(QLatin1Char('\n'))));
    }
    view_.load_invoices();
    // Emitted before deleteLater(), so directly connected receivers still find a live flow.
    emit done();
    deleteLater();
}

void KsefSyncFlow::on_sync_error(const QString &message) {
    close_dialog();
    prompts().critical(&view_, QStringLiteral("Błąd KSeF"), QStringLiteral("Wystąpił błąd podczas pobierania:\n") + message);
    emit done();
    deleteLater();
}

}  // namespace tarvalo::gui
