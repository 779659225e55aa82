/*
 * Sends one invoice to KSeF without blocking the window, and fetches or shows its UPO. A send asks
 * and prepares the document on the GUI thread, hands it to a worker thread, and takes the result
 * back through a queued signal, where it is stored and reported. Either the result or a cancel
 * ends the flow, and both emit done() and schedule the flow's deletion. Fetching a UPO has no
 * worker: it blocks behind a busy dialog.
 */
#include "gui_qt/ksef_send_flow.h"

#include "database/database.h"
#include "gui_qt/invoice_list_actions.h"
#include "gui_qt/invoice_view.h"
#include "gui_qt/ksef_busy_dialog.h"
#include "gui_qt/ksef_notice.h"
#include "gui_qt/ksef_workers.h"
#include "ksef/send_flow.h"
#include "ksef/upo_flow.h"

#include <QCoreApplication>

namespace tarvalo::gui {

// A single object lives for the whole run and is returned by reference, so a change made through
// it applies to each client or worker created afterwards.
ksef::KsefClientOptions &gui_ksef_options() {
    static ksef::KsefClientOptions options;
    return options;
}

namespace {

void open_upo_tab(InvoiceView &view, qint64 invoice_id) {
    const InvoiceListActions &actions = invoice_list_actions();
    if (!actions.open_preview) return;
    try {
        actions.open_preview(&view, invoice_id, 1);
    } catch (const std::exception &e) {
        prompts().critical(&view, QStringLiteral("Błąd"), QString::fromUtf8(e.what()));
    }
}

}  // namespace

// The view is the QObject parent, so the flow is destroyed along with it and view_ does not
// dangle.
KsefSendFlow::KsefSendFlow(InvoiceView &view, qint64 invoice_id) : QObject(&view), view_(view), invoice_id_(invoice_id) {}

KsefSendFlow *KsefSendFlow::start(InvoiceView &view, const Invoice &invoice) {
    QByteArray document;
    bool offline = false;
    try {
        // Everything that can refuse or throw comes before the flow, dialog and worker are
        // created, so a null return leaves nothing to tidy up.
        const ksef::SendTarget target = ksef::send_target(invoice.id);
        if (!prompts().question(&view, QStringLiteral("Wysyłka KSeF"), ksef::send_question(target))) return nullptr;
        document = ksef::send_document(invoice.id);
        offline = ksef::send_offline(invoice.id);
    } catch (const ksef::FlowRefusal &e) {
        show_notice(&view, e.notice());
        return nullptr;
    } catch (const std::exception &e) {
        prompts().critical(&view, QStringLiteral("Błąd"), QString::fromUtf8(e.what()));
        return nullptr;
    }
    auto *flow = new KsefSendFlow(view, invoice.id);
    flow->dialog_ = new KsefBusyDialog(&view, QStringLiteral("Trwa łączenie z bramką KSeF i wysyłka..."));
    connect(flow->dialog_, &KsefBusyDialog::cancel_requested, flow, &KsefSendFlow::cancel);
    flow->dialog_->show();

    auto *worker = new KsefSendWorker(document, gui_ksef_options(), nullptr, offline);
    flow->worker_ = worker;
    // The queued connection makes the slot run in the flow's own thread, the GUI thread, where it
    // may touch widgets. The worker deletes itself when its thread finishes, so after a cancel it
    // can outlive the flow.
    connect(worker, &KsefSendWorker::finished_signal, flow, &KsefSendFlow::on_ksef_send_finished, Qt::QueuedConnection);
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start();
    return flow;
}

void KsefSendFlow::cancel() {
    if (worker_) {
        worker_->stop();
        // Cuts only the connections from the worker to this flow; the worker's own deleteLater
        // connection stays.
        disconnect(worker_, nullptr, this, nullptr);
    }
    if (dialog_) dialog_->deleteLater();
    dialog_ = nullptr;
    emit done();
    // Deletion is deferred because cancel() can be running inside a signal sent by the dialog.
    deleteLater();
}

void KsefSendFlow::on_ksef_send_finished(const ksef::SendResult &result) {
    // A result that was queued before the cancel is dropped too.
    if (!dialog_ || (worker_ && worker_->is_stopped())) return;
    dialog_->hide();
    dialog_->deleteLater();
    dialog_ = nullptr;
    const ksef::SendStored stored = ksef::finish_send(invoice_id_, result);
    if (stored.stored) view_.load_invoices();
    if (stored.offer_upo) {
        if (prompts().question(&view_, stored.notice.title, stored.notice.text + QStringLiteral("\n\nCzy chcesz POBRAĆ UPO teraz?"))) {
            Session s = get_db();
            const auto invoice = s.get<Invoice>(invoice_id_);
            // The invoice is read again since get_upo needs the KSeF number stored by finish_send.
            // The session is closed first because get_upo may download and open dialogs.
            s.close();
            if (invoice) get_upo(view_, *invoice);
        }
    } else {
        show_notice(&view_, stored.notice);
    }
    emit done();
    deleteLater();
}

void get_upo(InvoiceView &view, const Invoice &invoice) {
    if (invoice.ksef_number.isEmpty()) {
        prompts().warning(&view, QStringLiteral("Błąd"), QStringLiteral("Faktura nie posiada numeru KSeF. Najpierw wyślij fakturę."));
        return;
    }
    if (!invoice.upo_xml.isEmpty()) {
        open_upo_tab(view, invoice.id);
        return;
    }
    ksef::UpoFetch fetch;
    {
        KsefBusyDialog busy(&view, QStringLiteral("Pobieranie UPO..."));
        busy.show();
        // fetch_upo blocks this thread, so pending events are handled once beforehand to let the
        // dialog paint.
        QCoreApplication::processEvents();
        try {
            fetch = ksef::fetch_upo(invoice.id, gui_ksef_options());
        } catch (const ksef::FlowRefusal &e) {
            busy.hide();
            show_notice(&view, e.notice());
            return;
        } catch (const std::exception &e) {
            busy.hide();
            const auto *k = dynamic_cast<const ksef::KsefError *>(&e);
            prompts().critical(&view, QStringLiteral("Błąd"),
                               QStringLiteral("Nie udało się pobrać UPO: ") + (k ? k->message() : QString::fromUtf8(e.what())));
            return;
        }
    }
    if (!fetch.stored) {
        show_notice(&view, ksef::upo_status_notice(fetch));
        return;
    }
    // Reloading gives the rows the stored UPO, so the next call takes the short path above.
    view.load_invoices();
    open_upo_tab(view, invoice.id);
}

}  // namespace tarvalo::gui
