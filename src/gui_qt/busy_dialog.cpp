/*
 * Shows that work is in progress and turns the button and Escape into one signal: both end in the
 * reject override, which emits cancel_requested and leaves the window open. Its owner has to close
 * it by another way than reject, such as accept or done.
 */
#include "gui_qt/busy_dialog.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace tarvalo::gui {

BusyDialog::BusyDialog(QWidget *parent, const QString &title, const QString &text) : QDialog(parent) {
    setWindowTitle(title);
    setWindowModality(Qt::WindowModal);
    setMinimumWidth(380);
    auto *layout = new QVBoxLayout(this);
    label_ = new QLabel(text, this);
    label_->setTextFormat(Qt::PlainText);
    label_->setWordWrap(true);
    layout->addWidget(label_);
    bar_ = new QProgressBar(this);
    bar_->setRange(0, 0);
    bar_->setAccessibleName(QStringLiteral("Postęp"));
    layout->addWidget(bar_);
    cancel_ = new QPushButton(QStringLiteral("Anuluj"), this);
    layout->addWidget(cancel_, 0, Qt::AlignRight);
    connect(cancel_, &QPushButton::clicked, this, &BusyDialog::reject);
}

void BusyDialog::set_text(const QString &text) { label_->setText(text); }

// A total of zero or less brings the moving bar back; done 3 of total 10 reads "3 z 10".
void BusyDialog::set_progress(int done, int total) {
    if (total <= 0) {
        bar_->setRange(0, 0);
        return;
    }
    bar_->setRange(0, total);
    bar_->setValue(done);
    bar_->setFormat(QStringLiteral("%v z %m"));
}

void BusyDialog::reject() { emit cancel_requested(); }

}  // namespace tarvalo::gui
