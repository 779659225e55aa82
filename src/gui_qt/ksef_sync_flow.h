#pragma once
// The purchase list's "Pobierz z KSeF": the range, the busy dialog with the
// worker's progress (n of total), and the report.
#include "database/models.h"
#include "gui_qt/ksef_workers.h"

#include <QObject>
#include <QPointer>

namespace tarvalo::gui {

class InvoiceView;
class KsefBusyDialog;

// Asks for the range and starts the synchronisation of the view's category.
void sync_from_ksef(InvoiceView &view);

class KsefSyncFlow : public QObject {
    Q_OBJECT
public:
    // Starts the worker for the range (yyyy-MM-dd) behind the busy dialog.
    static KsefSyncFlow *start(InvoiceView &view, const CompanyConfig &config, const QString &start_date,
                               const QString &end_date);

    KsefBusyDialog *dialog() const { return dialog_; }
    KsefSyncWorker *worker() const { return worker_; }

signals:
    void done();

private:
    explicit KsefSyncFlow(InvoiceView &view);
    void on_sync_finished(int stored, int set_aside, bool complete);
    void on_sync_error(const QString &message);
    void close_dialog();

    InvoiceView &view_;
    KsefBusyDialog *dialog_ = nullptr;
    QPointer<KsefSyncWorker> worker_;
    bool cancelled_ = false;
};

}  // namespace tarvalo::gui
