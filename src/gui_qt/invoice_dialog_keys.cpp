// The editor's keyboard and its guard against lost work: Enter moves on,
// Ctrl+S saves, Ctrl+Enter saves and sends, Ctrl+PageDown/PageUp change the
// tab, and Escape, "Anuluj" or closing the window ask before a changed form is
// thrown away.
#include "gui_qt/invoice_dialog.h"
#include "gui_qt/invoice_main_tab.h"
#include "gui_qt/utils/form_state.h"
#include "gui_qt/utils/prompts.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QShortcut>
#include <QTabWidget>

namespace tarvalo::gui {

void InvoiceDialog::add_editor_keys() {
    const auto key = [this](const QKeySequence &sequence, auto slot) {
        auto *shortcut = new QShortcut(sequence, this);
        connect(shortcut, &QShortcut::activated, this, slot);
    };
    key(QKeySequence(Qt::CTRL | Qt::Key_S), &InvoiceDialog::save);
    for (const Qt::Key enter : {Qt::Key_Return, Qt::Key_Enter}) {
        key(QKeySequence(Qt::CTRL | enter), [this] {
            if (save_send_->isVisible()) save_and_send();
        });
    }
    key(QKeySequence(Qt::CTRL | Qt::Key_PageDown), [this] { tabs_->setCurrentIndex((tabs_->currentIndex() + 1) % tabs_->count()); });
    key(QKeySequence(Qt::CTRL | Qt::Key_PageUp),
        [this] { tabs_->setCurrentIndex((tabs_->currentIndex() + tabs_->count() - 1) % tabs_->count()); });
}

void InvoiceDialog::set_send_offered(bool offered) { save_send_->setVisible(offered && is_sales() && save_->isEnabled()); }

void InvoiceDialog::save_and_send() {
    send_requested_ = true;
    save();
    if (result() != QDialog::Accepted) send_requested_ = false;
}

QStringList InvoiceDialog::state() const {
    QStringList out = form_state(this);
    out << QStringLiteral("contractor=%1").arg(contractor_ ? contractor_->id : 0);
    return out;
}

bool InvoiceDialog::has_changes() const { return state() != shown_state_; }

void InvoiceDialog::reject() {
    // A read-only invoice has nothing to lose.
    if (save_->isEnabled() && has_changes() &&
        !prompts().question(this, QStringLiteral("Odrzucić zmiany?"),
                            QStringLiteral("Faktura ma niezapisane zmiany. Zamknąć okno i odrzucić je?"))) {
        return;
    }
    QDialog::reject();
}

void InvoiceDialog::keyPressEvent(QKeyEvent *event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
        // What takes Enter itself (a focused button, the remarks, the item table) never gets here.
        if (event->modifiers() & Qt::ShiftModifier) focusPreviousChild();
        else focusNextChild();
        return;
    }
    QDialog::keyPressEvent(event);
}

}  // namespace tarvalo::gui
