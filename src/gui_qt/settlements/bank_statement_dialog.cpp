/*
 * Shows the statement entries not yet booked in a table and books the ticked ones in a single
 * transaction. reload() fills the table and ids_ together, so a table row and its entry id share
 * one index. book_ticked() walks the rows with one session, confirms each ticked entry and commits
 * once after the last; the first entry that cannot be booked goes to refuse(), which rolls back
 * the whole batch. After a commit the table is read again, and booked_ keeps the total for the
 * caller.
 */
#include "gui_qt/settlements/bank_statement_dialog.h"

#include "bank/statement_import.h"
#include "database/database.h"
#include "gui_qt/utils/prompts.h"
#include "logic/money.h"
#include "settlements/settlement_payment.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace tarvalo::gui {
namespace {

// Clearing the flag leaves Documents as the one column that can be edited, since its items keep
// the default flags and the tick cells are given flags without editing.
QTableWidgetItem *read_only(const QString &text) {
    auto *item = new QTableWidgetItem(text);
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return item;
}

}  // namespace

BankStatementDialog::BankStatementDialog(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("BankStatementDialog"));
    setWindowTitle(QStringLiteral("Wyciąg bankowy"));
    resize(900, 480);
    auto *layout = new QVBoxLayout(this);
    auto *hint = new QLabel(QStringLiteral("Zaznacz wpisy do zaksięgowania. W kolumnie „Dokumenty” można wpisać inne "
                                           "numery faktur (oddzielone przecinkami)."));
    hint->setWordWrap(true);
    layout->addWidget(hint);
    table_ = new QTableWidget(0, ColumnCount);
    table_->setObjectName(QStringLiteral("bankEntriesTable"));
    table_->setAccessibleName(QStringLiteral("Wpisy wyciągu"));
    table_->setHorizontalHeaderLabels({QStringLiteral("Księguj"), QStringLiteral("Data"), QStringLiteral("Kwota"),
                                       QStringLiteral("Kontrahent"), QStringLiteral("Tytuł"), QStringLiteral("Stan"),
                                       QStringLiteral("Dokumenty")});
    table_->verticalHeader()->setVisible(false);
    table_->horizontalHeader()->setSectionResizeMode(Title, QHeaderView::Stretch);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                            QAbstractItemView::AnyKeyPressed);
    layout->addWidget(table_);
    hint->setBuddy(table_);

    auto *buttons = new QDialogButtonBox;
    book_ = buttons->addButton(QStringLiteral("Zaksięguj zaznaczone"), QDialogButtonBox::AcceptRole);
    book_->setObjectName(QStringLiteral("bookButton"));
    QPushButton *close = buttons->addButton(QStringLiteral("Zamknij"), QDialogButtonBox::RejectRole);
    // Push buttons in a dialog are auto-default, which would make either of them the default
    // button just by taking focus.
    close->setAutoDefault(false);
    book_->setAutoDefault(false);
    layout->addWidget(buttons);
    // The click is connected rather than the box's accepted(), and nothing here closes the dialog
    // after booking, so several batches can be booked in one sitting.
    connect(book_, &QPushButton::clicked, this, &BankStatementDialog::book_ticked);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    reload();
}

void BankStatementDialog::reload() {
    Session s = get_db();
    const std::vector<BankEntry> entries = bank::unbooked_entries(s);
    table_->setRowCount(0);
    // Must be emptied with the table: book_ticked() looks up ids_[row], so one id is appended per
    // inserted row and the rows must not be reordered afterwards.
    ids_.clear();
    for (const BankEntry &e : entries) {
        const int row = table_->rowCount();
        table_->insertRow(row);
        ids_ << e.id;
        const bank::MatchState state = bank::match_state_from_text(e.match_state);
        auto *tick = new QTableWidgetItem;
        tick->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        // Only a full match starts ticked; an entry in another state needs the user's own tick.
        tick->setCheckState(state == bank::MatchState::Matched ? Qt::Checked : Qt::Unchecked);
        tick->setData(Qt::AccessibleTextRole, QStringLiteral("Księguj"));
        table_->setItem(row, Book, tick);
        table_->setItem(row, Date, read_only(e.booked_date.date().toString(QStringLiteral("dd.MM.yyyy"))));
        // The amount is held in grosze, so 12345 becomes 123.45 before formatting; a missing
        // amount shows as zero.
        table_->setItem(row, Amount, read_only(format_money_pl(double(e.amount_grosze.value_or(0)) / 100.0) +
                                                   QLatin1Char(' ') + e.currency));
        table_->setItem(row, Counterparty, read_only(e.counterparty));
        table_->setItem(row, Title, read_only(e.title));
        table_->setItem(row, State, read_only(e.match_state));
        auto *documents = new QTableWidgetItem(
            bank::allocation_numbers(s, bank::allocations_from_text(e.allocations)).join(QStringLiteral(", ")));
        // Keeps the proposed text beside the editable one, so book_ticked() can tell whether the
        // user changed it.
        documents->setData(Qt::UserRole, documents->text());
        table_->setItem(row, Documents, documents);
    }
    table_->resizeColumnsToContents();
    book_->setEnabled(!entries.empty());
}

// Undoes the confirmations already made in this session: if the third ticked row fails, the first
// two are rolled back with it. The failing row's Documents cell becomes current, ready for a
// correction.
void BankStatementDialog::refuse(Session &s, int row, const QString &why) {
    s.rollback();
    table_->setCurrentCell(row, Documents);
    table_->setFocus();
    prompts().warning(this, QStringLiteral("Wyciąg bankowy"),
                      QStringLiteral("Wpis z %1 (%2): %3\nNic nie zostało zaksięgowane.")
                          .arg(table_->item(row, Date)->text(), table_->item(row, Amount)->text(), why));
}

void BankStatementDialog::book_ticked() {
    Session s = get_db();
    int count = 0;
    for (int row = 0; row < table_->rowCount(); ++row) {
        if (table_->item(row, Book)->checkState() != Qt::Checked) continue;
        const std::optional<BankEntry> entry = s.get<BankEntry>(ids_[row]);
        // An entry that is no longer found is passed over and not counted.
        if (!entry) continue;
        // An untouched cell reuses the stored allocations, while an edited one, or an entry with
        // no stored allocations, is resolved from the numbers in the cell. "A, B" is split into
        // "A" and " B": empty parts are dropped, but blanks around a number are passed on as
        // typed.
        const QTableWidgetItem *documents = table_->item(row, Documents);
        try {
            // The proposal as it was, or the documents the user typed instead.
            const std::vector<bank::Allocation> allocations =
                documents->text() == documents->data(Qt::UserRole).toString() && !entry->allocations.isEmpty()
                    ? bank::allocations_from_text(entry->allocations)
                    : bank::allocations_for_numbers(s, *entry, documents->text().split(QLatin1Char(','), Qt::SkipEmptyParts));
            bank::confirm_entry(s, entry->id, allocations);
            ++count;
        } catch (const bank::StatementError &e) {
            return refuse(s, row, e.text());
        } catch (const SettlementError &e) {
            return refuse(s, row, e.text());
        }
    }
    if (count == 0) {
        prompts().information(this, QStringLiteral("Wyciąg bankowy"), QStringLiteral("Nie zaznaczono żadnego wpisu."));
        return;
    }
    s.commit();
    // Raised only after the commit, so a batch that was rolled back never adds to the total.
    booked_ += count;
    prompts().information(this, QStringLiteral("Wyciąg bankowy"), QStringLiteral("Zaksięgowano wpłat: %1.").arg(count));
    reload();
}

}  // namespace tarvalo::gui
