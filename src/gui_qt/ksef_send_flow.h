#pragma once
// The sales list's KSeF actions: sending one invoice (a question, the document
// stored, the busy dialog, KsefSendWorker, the outcome stored) and fetching
// its UPO. InvoiceView calls them through its list actions.
#include "database/models.h"
#include "gui_qt/ksef_workers.h"
#include "ksef/client.h"

#include <QObject>
#include <QPointer>

namespace tarvalo::gui {

class InvoiceView;
class KsefBusyDialog;

// One send from a list: lives from the worker's start to its result (or the
// cancel), as a child of the view.
class KsefSendFlow : public QObject {
    Q_OBJECT
public:
    // Asks, prepares the document and starts the worker; null when nothing was started.
    static KsefSendFlow *start(InvoiceView &view, const Invoice &invoice);

    KsefBusyDialog *dialog() const { return dialog_; }
    KsefSendWorker *worker() const { return worker_; }
    // "Anuluj": the worker is abandoned and whatever it still reports is dropped.
    void cancel();

signals:
    void done();

private:
    KsefSendFlow(InvoiceView &view, qint64 invoice_id);
    void on_ksef_send_finished(const tarvalo::ksef::SendResult &result);

    InvoiceView &view_;
    qint64 invoice_id_;
    KsefBusyDialog *dialog_ = nullptr;
    QPointer<KsefSendWorker> worker_;
};

// "Pobierz UPO" / "Pokaż UPO": shows a stored UPO, or fetches and stores it.
void get_upo(InvoiceView &view, const Invoice &invoice);

}  // namespace tarvalo::gui
