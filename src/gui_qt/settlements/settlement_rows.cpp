/*
 * Writes one settlement thread into a row of a table widget, as formatted text with colours. The
 * amount cells hold no separate number: AmountItem reads it back from the text when the table
 * sorts. The number cell also carries the root id and the remaining amount as data, so other code
 * can find the thread without parsing what is shown.
 */
#include "gui_qt/settlements/settlement_rows.h"

#include "gui_qt/status_colors.h"
#include "logic/money.h"

#include <QFont>
#include <QTableWidget>

namespace tarvalo::gui {

bool AmountItem::operator<(const QTableWidgetItem &other) const {
    bool ok_a = false, ok_b = false;
    QString a = text(), b = other.text();
    const double x = a.remove(QLatin1Char(' ')).toDouble(&ok_a);
    const double y = b.remove(QLatin1Char(' ')).toDouble(&ok_b);
    if (ok_a && ok_b) return x < y;
    return QTableWidgetItem::operator<(other);
}

// The table takes ownership of the items and deletes those they replace. Sorting should be off
// during the call, because setting a cell in the sorted column can move the row while `row` stays
// the same.
void fill_settlement_row(QTableWidget *table, int row, const SettlementThread &thread) {
    const Invoice &root = thread.root;
    const SettlementStatus status = thread.status();

    auto *type = new QTableWidgetItem(settlement_type_text(root));
    type->setForeground(text_colour_on(settlement_type_colour(root), table->palette()));
    table->setItem(row, 0, type);

    QString number = root.number;
    // With two corrections "A/1" becomes "A/1 (+2 kor.)", so this text cannot serve as the
    // document number.
    if (thread.corrections() > 0) number += QStringLiteral(" (+%1 kor.)").arg(thread.corrections());
    auto *number_item = new QTableWidgetItem(number);
    number_item->setData(kRootIdRole, root.id);
    number_item->setData(kRemainingRole, status.remaining);
    table->setItem(row, 1, number_item);

    table->setItem(row, 2, new QTableWidgetItem(thread.contractor ? thread.contractor->name : QStringLiteral("Brak")));
    const QString deadline = root.payment_deadline.isValid()
                                 ? root.payment_deadline.date().toString(QStringLiteral("yyyy-MM-dd"))
                                 : QString();
    table->setItem(row, 3, new QTableWidgetItem(deadline));
    table->setItem(row, 4, new QTableWidgetItem(root.currency));

    table->setItem(row, 5, new AmountItem(format_money(thread.due())));
    table->setItem(row, 6, new AmountItem(format_money(thread.paid())));
    auto *remaining = new AmountItem(format_money(status.remaining));
    QFont bold = remaining->font();
    bold.setBold(true);
    remaining->setFont(bold);
    remaining->setForeground(text_colour_on(status.colour(), table->palette()));
    table->setItem(row, 7, remaining);

    auto *state = new QTableWidgetItem(status.text());
    state->setTextAlignment(Qt::AlignCenter);
    // Here the status colour is the background, so the text colour follows the state and not the
    // table's palette.
    state->setBackground(status.colour());
    state->setForeground(QColor(status.state == SettlementState::Partial ? QStringLiteral("black")
                                                                         : QStringLiteral("white")));
    table->setItem(row, 8, state);
}

}  // namespace tarvalo::gui
