/*
 * Asks which dates a KSeF download should cover and hands the answer back as two strings. The
 * constructor offers two exclusive radio buttons, one for the filter dates it was given and one
 * that continues from the latest invoice. start_date() and end_date() work the range out from the
 * buttons' state whenever they are called, so nothing is stored on acceptance.
 */
#include "gui_qt/ksef_sync_range_dialog.h"
#include "logic/clock.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace tarvalo::gui {

KsefSyncRangeDialog::KsefSyncRangeDialog(QWidget *parent, const QDate &filter_from, const QDate &filter_to,
                                         const QString &display_format, const std::optional<QDate> &latest)
    : QDialog(parent), filter_from_(filter_from), filter_to_(filter_to), latest_(latest) {
    setWindowTitle(QStringLiteral("Pobieranie z KSeF"));
    setMinimumWidth(350);
    auto *layout = new QVBoxLayout(this);
    auto *heading = new QLabel(QStringLiteral("Wybierz zakres pobierania:"), this);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    layout->addWidget(heading);
    by_filter_ = new QRadioButton(QStringLiteral("Wg filtra dat: %1 - %2")
                                      .arg(filter_from.toString(display_format), filter_to.toString(display_format)),
                                  this);
    by_filter_->setChecked(true);
    layout->addWidget(by_filter_);
    from_latest_ = new QRadioButton(
        latest ? QStringLiteral("Kontynuuj od ostatniej faktury (%1)").arg(latest->toString(QStringLiteral("yyyy-MM-dd")))
               : QStringLiteral("Kontynuuj od ostatniej faktury (Brak danych)"),
        this);
    // With no latest date this choice is greyed out, and the filter option checked above stays
    // selected.
    from_latest_->setEnabled(latest.has_value());
    layout->addWidget(from_latest_);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Anuluj"));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

QString KsefSyncRangeDialog::start_date() const {
    // The second test guards the dereference: continue_choice() hands the button out, so code
    // could check it while latest_ is empty.
    const QDate d = from_latest_->isChecked() && latest_ ? *latest_ : filter_from_;
    return d.toString(QStringLiteral("yyyy-MM-dd"));
}

QString KsefSyncRangeDialog::end_date() const {
    // Same condition as in start_date(), so both ends belong to one choice: latest 2024-03-05 and
    // today 2024-03-20 give 2024-03-05 to 2024-03-20.
    const QDate d = from_latest_->isChecked() && latest_ ? tarvalo::clock::today() : filter_to_;
    return d.toString(QStringLiteral("yyyy-MM-dd"));
}

}  // namespace tarvalo::gui
