#include "gui_qt/utils/form_state.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTextEdit>

namespace tarvalo::gui {

namespace {
// Hidden on purpose (a removed row waiting for deletion, a field its mode does
// not use); a page a tab widget only puts aside still counts.
bool put_away(const QWidget *w, const QWidget *root) {
    for (const QWidget *a = w; a && a != root; a = a->parentWidget()) {
        if (a->isHidden() && !qobject_cast<const QStackedWidget *>(a->parentWidget())) return true;
    }
    return false;
}
}  // namespace

QStringList form_state(const QWidget *root) {
    QStringList out;
    if (!root) return out;
    for (const QWidget *w : root->findChildren<QWidget *>()) {
        if (put_away(w, root)) continue;
        const QString name = w->objectName();
        if (const auto *line = qobject_cast<const QLineEdit *>(w)) {
            // A combo's or spin box's own line edit is read through its owner.
            if (!qobject_cast<const QComboBox *>(w->parentWidget()) &&
                !qobject_cast<const QAbstractSpinBox *>(w->parentWidget()))
                out << name + QLatin1Char('=') + line->text();
        } else if (const auto *combo = qobject_cast<const QComboBox *>(w)) {
            out << name + QLatin1Char('=') + combo->currentText();
        } else if (const auto *spin = qobject_cast<const QAbstractSpinBox *>(w)) {
            out << name + QLatin1Char('=') + spin->text();
        } else if (const auto *button = qobject_cast<const QAbstractButton *>(w); button && button->isCheckable()) {
            out << name + QLatin1Char('=') + (button->isChecked() ? QLatin1Char('1') : QLatin1Char('0'));
        } else if (const auto *text = qobject_cast<const QTextEdit *>(w)) {
            out << name + QLatin1Char('=') + text->toPlainText();
        } else if (const auto *plain = qobject_cast<const QPlainTextEdit *>(w)) {
            out << name + QLatin1Char('=') + plain->toPlainText();
        } else if (const auto *table = qobject_cast<const QTableWidget *>(w)) {
            out << name + QStringLiteral("#rows=") + QString::number(table->rowCount());
            for (int r = 0; r < table->rowCount(); ++r) {
                for (int c = 0; c < table->columnCount(); ++c) {
                    if (const QTableWidgetItem *cell = table->item(r, c)) {
                        // The tool tip carries what a cell hides (a line's additional description).
                        out << QStringLiteral("%1[%2,%3]=%4|%5").arg(name).arg(r).arg(c).arg(cell->text(), cell->toolTip());
                    }
                }
            }
        }
    }
    return out;
}

}  // namespace tarvalo::gui
