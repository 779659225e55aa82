// The editor's "Pobierz kurs NBP": the table A rate for the invoice's tax
// point, asked in a thread of its own so that the window keeps answering.
// The button stays disabled until the answer is in; a failure is told and the
// typed rate stays.
#include "gui_qt/invoice_dialog.h"
#include "gui_qt/invoice_main_tab.h"
#include "gui_qt/utils/prompts.h"
#include "nbp/client.h"

#include <QComboBox>
#include <QPushButton>
#include <QThread>
#include <memory>

namespace tarvalo::gui {

void InvoiceDialog::fetch_nbp_rate() {
    QPushButton *button = main_->nbp_rate_button();
    if (!button->isEnabled()) return;
    const QString currency = main_->currency_combo()->currentText();
    const QDate day = main_->tax_point_date();
    const NbpClient client;  // reads its base address here, on the GUI thread
    auto result = std::make_shared<NbpRate>();
    QThread *worker = QThread::create([client, currency, day, result] { *result = client.rate_before(currency, day); });
    button->setEnabled(false);
    // Connected to the dialog: a dialog closed meanwhile drops the answer.
    connect(worker, &QThread::finished, this, [this, result, button, currency] {
        button->setEnabled(true);
        if (!result->success) {
            prompts().warning(this, QStringLiteral("Kurs NBP"),
                              QStringLiteral("Nie udało się pobrać kursu NBP: %1\nWpisany kurs pozostaje bez zmian.")
                                  .arg(result->error));
        } else if (main_->currency_combo()->currentText() == currency) {  // not a rate of a currency left meanwhile
            main_->show_nbp_rate(result->rate, result->date, result->table);
        }
        emit nbp_rate_done();
    });
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start();
}

}  // namespace tarvalo::gui
