/*
 * Builds the settlements list with its filter bar and runs the actions that start from it. A
 * changed filter is written to QSettings and then load_data queries the database, hands the rows
 * to the model and puts buttons into the rows in view. Clicks, row keys and the context menu pass
 * a row number, which the model turns into a thread's root id for the dialogs and for deletion.
 * Adding, deleting and importing commit their own session, and the table follows by another
 * load_data. The constructor must restore the stored filters before it connects the signals that
 * store them.
 */
#include "gui_qt/settlements/settlements_view.h"
#include "logic/clock.h"

#include "database/database.h"
#include "gui_qt/settlements/group_payment_dialog.h"
#include "bank/statement_import.h"
#include "gui_qt/settlements/bank_statement_dialog.h"
#include "gui_qt/settlements/manual_entry_dialog.h"
#include "gui_qt/settlements/settlements_model.h"
#include "gui_qt/settlements/transfer_data_dialog.h"
#include "gui_qt/utils/deferred_loads.h"
#include "gui_qt/utils/prompts.h"
#include "gui_qt/utils/row_keys.h"
#include "gui_qt/utils/table_column_manager.h"
#include "settlements/settlement_entries.h"
#include "settlements/settlement_list.h"
#include "settlements/settlement_payment.h"
#include "gui_qt/utils/date_field.h"
#include "gui_qt/status_colors.h"

#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLoggingCategory>
#include <QMenu>
#include <QDir>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QStyle>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>

Q_LOGGING_CATEGORY(lcSettlementsView, "settlements_view")

namespace tarvalo::gui {

namespace {
// Returned by value although QSettings cannot be copied: the returned temporary is built directly
// in the caller's variable. Objects opened with the same two names share their values within the
// process, so a write is visible to the next reader at once.
QSettings view_settings() { return QSettings(QStringLiteral("Tarvalo"), QStringLiteral("Settlements")); }

// The box has no parent yet. It gets one when the header layout it sits in is added to the view's
// layout, and from then on the view owns it.
QComboBox *make_filter(const QStringList &items, const QString &name, const QString &accessible) {
    auto *box = new QComboBox;
    box->addItems(items);
    box->setObjectName(name);
    box->setAccessibleName(accessible);
    return box;
}

// A width of 0 keeps the natural size of the button, so the text decides how wide it is.
QPushButton *make_button(const QString &text, const QString &name, int width = 0) {
    auto *b = new QPushButton(text);
    b->setObjectName(name);
    if (width > 0) b->setFixedWidth(width);
    return b;
}

// A stored text among the items selects it; anything else leaves the choice.
void select_text(QComboBox *box, const QString &text) {
    // findText gives -1 for a text that is not in the list, for example on the first run or after
    // an item was renamed.
    const int i = box->findText(text);
    if (i >= 0) box->setCurrentIndex(i);
}

const QString kTypeName = QStringLiteral("Typ rozrachunku");
const QString kStatusName = QStringLiteral("Status rozrachunku");
}  // namespace

SettlementsView::SettlementsView(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("SettlementsView"));
    auto *layout = new QVBoxLayout(this);

    auto *header = new QHBoxLayout;
    auto *title = new QLabel(QStringLiteral("Rozrachunki"));
    // The gap is the layout's: a style-sheet margin is left out of the label's size and cut its last letters.
    title->setStyleSheet(QStringLiteral("font-size: 24px; font-weight: bold;"));
    header->addWidget(title);
    header->addSpacing(20);
    header->addStretch();
    auto *from_label = new QLabel(QStringLiteral("Od:"));
    // addMonths keeps to the end of a shorter month: on 31 March the list starts at 28 or 29
    // February.
    date_from_ = polish_date_field(new QDateEdit(tarvalo::clock::today().addMonths(-1)));
    date_from_->setObjectName(QStringLiteral("dateFromEdit"));
    date_from_->setFixedWidth(110);
    from_label->setBuddy(date_from_);
    // The item texts are more than labels. The chosen text is what load_data puts into the query's
    // filter and what is stored between runs, so rewording an item here changes both.
    type_ = make_filter({QStringLiteral("Wszystkie"), QStringLiteral("Sprzedaż"), QStringLiteral("Zakup"),
                         QStringLiteral("Podatek"), QStringLiteral("Inne")},
                        QStringLiteral("typeFilter"), kTypeName);
    status_ = make_filter({QStringLiteral("Wszystkie"), QStringLiteral("Opłacone"), QStringLiteral("Nieopłacone"),
                           QStringLiteral("Częściowo")},
                          QStringLiteral("statusFilter"), kStatusName);
    auto *reset = make_button(QStringLiteral("Wyczyść filtry"), QStringLiteral("resetButton"));
    auto *refresh = make_button(QStringLiteral("Odśwież"), QStringLiteral("refreshButton"), 80);
    auto *add = make_button(QStringLiteral("Dodaj Ręcznie"), QStringLiteral("addManualButton"));
    auto *statement = make_button(QStringLiteral("Wyciąg bankowy"), QStringLiteral("bankStatementButton"));
    for (QWidget *w : std::initializer_list<QWidget *>{from_label, date_from_, type_, status_, reset, refresh, add, statement})
        header->addWidget(w);
    layout->addLayout(header);

    // A read-only list: whole-row single selection, the arrow keys walk the
    // rows and Tab leaves the list (to the buttons of the rows in view).
    table_ = new QTableView;
    table_->setObjectName(QStringLiteral("settlementsTable"));
    table_->setAccessibleName(QStringLiteral("Rozrachunki"));
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setTabKeyNavigation(false);
    table_->verticalHeader()->setVisible(false);
    table_->setContextMenuPolicy(Qt::CustomContextMenu);
    model_ = new SettlementsModel(this);
    table_->setModel(model_);
    // The loaded order (newest first) until a header is clicked.
    table_->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    table_->horizontalHeader()->setSortIndicatorShown(true);
    table_->setSortingEnabled(true);
    layout->addWidget(table_);
    new TableColumnManager(table_, QStringLiteral("SettlementsList"));

    auto *hint = new QLabel(QStringLiteral("Kliknij dwukrotnie na wiersz, aby zarejestrować płatność. Użyj przycisku "
                                           "'Dane do przelewu' dla szczegółów."));
    hint->setStyleSheet(QStringLiteral("color: %1; font-style: italic;").arg(text_colour_css(QStringLiteral("grey"), hint->palette())));
    layout->addWidget(hint);

    // This has to come before the connections below. With them in place, restoring a date would
    // run store_filters_and_reload while type and status still show "Wszystkie", and a stored
    // "Zakup" would be overwritten before it was read.
    restore_filters();

    connect(date_from_, &QDateEdit::dateChanged, this, &SettlementsView::store_filters_and_reload);
    connect(type_, &QComboBox::currentIndexChanged, this, &SettlementsView::store_filters_and_reload);
    connect(status_, &QComboBox::currentIndexChanged, this, &SettlementsView::store_filters_and_reload);
    connect(reset, &QPushButton::clicked, this, &SettlementsView::reset_filters);
    connect(refresh, &QPushButton::clicked, this, &SettlementsView::load_data);
    connect(add, &QPushButton::clicked, this, &SettlementsView::add_manual);
    connect(statement, &QPushButton::clicked, this, &SettlementsView::import_bank_statement);
    // The table sorts the model through its own connection to this signal; this one only remembers
    // the choice for the next run. Because it is made after restore_filters, restoring the order
    // does not write it back.
    connect(table_->horizontalHeader(), &QHeaderView::sortIndicatorChanged, this,
            [](int column, Qt::SortOrder order) {
                QSettings st = view_settings();
                st.setValue(QStringLiteral("sort_column"), column);
                st.setValue(QStringLiteral("sort_order"), order == Qt::DescendingOrder ? 1 : 0);
            });
    // Rows come into view by scrolling, a taller window or a new sort order.
    connect(table_->verticalScrollBar(), &QScrollBar::valueChanged, this, &SettlementsView::fill_actions_in_view);
    // Buttons stay with their rows when the order changes, so a sort can bring rows into view that
    // never had any.
    connect(model_, &QAbstractItemModel::layoutChanged, this, &SettlementsView::fill_actions_in_view);
    // The filter sits on the viewport because its height, not the table's, decides which rows can
    // be seen.
    table_->viewport()->installEventFilter(this);
    connect(table_, &QTableView::doubleClicked, this, [this](const QModelIndex &index) { open_payment(index.row()); });
    connect(table_, &QWidget::customContextMenuRequested, this, &SettlementsView::show_context_menu);
    install_row_keys(table_, {[this](int row) { open_payment(row); }, [this](int row) { delete_entry(row); },
                              [this](const QPoint &pos) { show_context_menu(pos); }});
    if (auto *add = findChild<QPushButton *>(QStringLiteral("addManualButton"))) install_list_keys(this, add, nullptr);

    // While loads are deferred, the first one is left to showEvent. Otherwise the rows are already
    // there before the view is shown.
    if (!DeferredLoads::active()) load_data();
}

// Values that are missing or cannot be used leave the constructor's defaults: an unreadable date
// keeps today minus one month, and an unknown text keeps the first item.
void SettlementsView::restore_filters() {
    QSettings st = view_settings();
    const QDate from = QDate::fromString(st.value(QStringLiteral("date_from")).toString(), Qt::ISODate);
    if (from.isValid()) date_from_->setDate(from);
    select_text(type_, st.value(QStringLiteral("type")).toString());
    select_text(status_, st.value(QStringLiteral("status")).toString());
    // Asked first because a missing value would read as 0, which is a valid column and would
    // replace the loaded order on a first run.
    if (st.contains(QStringLiteral("sort_column"))) {
        const int column = st.value(QStringLiteral("sort_column")).toInt();
        const auto order = st.value(QStringLiteral("sort_order")).toInt() == 1 ? Qt::DescendingOrder
                                                                               : Qt::AscendingOrder;
        // Setting the indicator also sorts, since sorting was enabled before. A column outside 0
        // to kColumnCount - 1, such as one stored as -1, leaves the loaded order.
        if (column >= 0 && column < SettlementsModel::kColumnCount) table_->horizontalHeader()->setSortIndicator(column, order);
    }
}

// Runs for a change of any one filter but writes the three together. They are stored before the
// load, so the choice is kept even when the load fails.
void SettlementsView::store_filters_and_reload() {
    QSettings st = view_settings();
    st.setValue(QStringLiteral("date_from"), date_from_->date().toString(Qt::ISODate));
    st.setValue(QStringLiteral("type"), type_->currentText());
    st.setValue(QStringLiteral("status"), status_->currentText());
    load_data();
}

void SettlementsView::reset_filters() {
    // With the signals live, each of the three setters could start a reload of its own, the first
    // ones with a mix of old and new filters. Blocked, they lead to the one explicit call at the
    // end. The sort order is not reset.
    const QSignalBlocker b1(date_from_), b2(type_), b3(status_);
    date_from_->setDate(tarvalo::clock::today().addMonths(-1));
    type_->setCurrentIndex(0);
    status_->setCurrentIndex(0);
    store_filters_and_reload();
}

// Runs each time the view is shown, not just the first time, so changes made elsewhere in the
// meantime appear when the user comes back.
void SettlementsView::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    load_data();
}

void SettlementsView::load_data() {
    // Filled only when the query succeeds. After an exception it is still empty, so the table is
    // cleared, and the reason goes to the log instead of a message box.
    std::vector<SettlementRow> rows;
    try {
        Session s = get_db();
        SettlementFilter filter;
        filter.from = date_from_->date();
        filter.type = type_->currentText();
        filter.status = status_->currentText();
        rows = load_settlement_rows(s, filter);
    } catch (const std::exception &e) {
        qCWarning(lcSettlementsView).noquote() << QStringLiteral("Error loading settlements: %1").arg(e.what());
    }
    // Sorted as the header shows; the old rows' buttons go with the reset.
    model_->set_rows(std::move(rows));
    fill_actions_in_view();
}

// Called after a load, a scroll, a resize and a sort. It only adds what is missing, so repeated
// calls are cheap and rows keep their buttons after they scroll out of view.
void SettlementsView::fill_actions_in_view() {
    // A year holds thousands of threads: a widget in every row would make each
    // paint walk them all, so only the rows in view (and the first ones before
    // the table has its size) get their buttons, as they come into view.
    constexpr int kFirstRows = 40;
    const int rows = model_->rowCount();
    if (rows == 0) return;
    // rowAt gives -1 when there is no row at that height, which counts as row 0 here.
    const int first = std::max(0, table_->rowAt(0));
    // The guess for a table without a size yet: from row 0, a list of 100 rows gets buttons in
    // rows 0 to 39, and a list of 12 rows in rows 0 to 11.
    int last = std::min(rows - 1, first + kFirstRows - 1);
    const int height = table_->viewport()->height();
    // Once visible, the real height replaces the guess: if row 18 is at the bottom edge, last is
    // 18.
    if (table_->isVisible() && height > 0) {
        // Below the last row (a short list) nothing is found: every row is in view.
        const int bottom = table_->rowAt(height - 1);
        last = bottom < 0 ? rows - 1 : bottom;
    }
    // Fetched once per pass and shared by the cells, rather than looked up again for each row.
    const QIcon settle = style()->standardIcon(QStyle::SP_DialogApplyButton);
    const QIcon transfer = style()->standardIcon(QStyle::SP_MessageBoxInformation);
    for (int row = first; row <= last; ++row) {
        const QModelIndex cell = model_->index(row, SettlementsModel::kActions);
        // The check keeps existing buttons; setting a new widget would delete the old one. The
        // table takes ownership of the cell widget.
        if (!table_->indexWidget(cell)) table_->setIndexWidget(cell, actions_cell(cell, settle, transfer));
    }
}

// Only watches: the event is passed on in any case, so the table still lays itself out after a
// resize.
bool SettlementsView::eventFilter(QObject *watched, QEvent *event) {
    if (watched == table_->viewport() && event->type() == QEvent::Resize) fill_actions_in_view();
    return QWidget::eventFilter(watched, event);
}

// Builds the two buttons of one row without a parent, for the caller to hand to the table. The
// buttons show only an icon, so the tooltip doubles as the accessible name.
QWidget *SettlementsView::actions_cell(const QModelIndex &index, const QIcon &settle_icon, const QIcon &transfer_icon) {
    auto *cell = new QWidget;
    auto *lay = new QHBoxLayout(cell);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(4);
    lay->addStretch();
    const auto add_button = [&](const QIcon &icon, const QString &tip, const char *name) {
        auto *b = new QPushButton(icon, QString());
        b->setFixedWidth(30);
        b->setToolTip(tip);
        b->setAccessibleName(tip);
        b->setObjectName(QLatin1String(name));
        lay->addWidget(b);
        return b;
    };
    QPushButton *settle =
        add_button(settle_icon, QStringLiteral("Rozlicz wątek (zarejestruj wpłatę/zwrot)"), "settleButton");
    QPushButton *transfer = add_button(transfer_icon, QStringLiteral("Dane do przelewu"), "transferButton");
    lay->addStretch();
    // Rows move when the list is sorted: the cell's index moves with its row.
    const auto row_of = [at = QPersistentModelIndex(index)] { return at.isValid() ? at.row() : -1; };
    // The row is worked out at the moment of the click, not when the button is made. If the index
    // is gone it is -1, and the row check in open_payment and open_transfer has to catch that.
    connect(settle, &QPushButton::clicked, this, [this, row_of] { open_payment(row_of()); });
    connect(transfer, &QPushButton::clicked, this, [this, row_of] { open_transfer(row_of()); });
    return cell;
}

// 0 stands for "no such row". The actions below check row_at themselves first, so they do not pass
// this 0 on as an id.
qint64 SettlementsView::root_id_at(int row) const {
    const SettlementRow *r = model_->row_at(row);
    return r ? r->root_id : 0;
}

// Also gives 0.0 for a missing row, which cannot be told from a remaining amount of zero; check
// the row first where that matters.
double SettlementsView::remaining_at(int row) const {
    const SettlementRow *r = model_->row_at(row);
    return r ? r->status.remaining : 0.0;
}

void SettlementsView::open_payment(int row) {
    if (!model_->row_at(row)) return;
    GroupPaymentDialog dialog(root_id_at(row), remaining_at(row), this);
    // A dialog closed without being accepted can still report a change through changed(), and the
    // list has to show that too.
    if (dialog.exec() == QDialog::Accepted || dialog.changed()) load_data();
}

// Nothing is reloaded afterwards: saving in that dialog stores just the account number and leaves
// the payments alone.
void SettlementsView::open_transfer(int row) {
    if (!model_->row_at(row)) return;
    TransferDataDialog dialog(root_id_at(row), this);
    dialog.exec();
}

// The menu acts on the selected row; pos, in viewport coordinates, only says where it opens.
// Without a selection there is no menu.
void SettlementsView::show_context_menu(const QPoint &pos) {
    const QModelIndexList selected = table_->selectionModel()->selectedRows();
    if (selected.isEmpty()) return;
    const int row = selected.first().row();
    QMenu menu(this);
    QAction *transfer = menu.addAction(QStringLiteral("Dane do przelewu"));
    menu.addSeparator();
    QAction *remove = menu.addAction(QStringLiteral("Usuń wpis"));
    // Gives null when the menu is dismissed, which matches neither action.
    QAction *chosen = menu.exec(table_->viewport()->mapToGlobal(pos));
    if (chosen == transfer) open_transfer(row);
    else if (chosen == remove) delete_entry(row);
}

// Works in two steps. The file's entries are imported and committed first, then the dialog opens
// for booking them, so closing the dialog does not undo the import.
void SettlementsView::import_bank_statement() {
    const QString path = prompts().open_file(this, QStringLiteral("Wybierz wyciąg bankowy"), QDir::homePath(),
                                             QStringLiteral("Wyciągi bankowe (*.xml *.sta *.mt940 *.txt);;Wszystkie pliki (*)"));
    if (path.isEmpty()) return;
    Session s = get_db();
    try {
        const bank::ImportResult r = bank::import_statement(s, bank::read_statement_file(path), false);
        s.commit();
        // Nothing new in the file is no reason to stop: after the message the dialog opens as
        // usual.
        if (r.added() == 0) {
            prompts().information(this, QStringLiteral("Wyciąg bankowy"),
                                  QStringLiteral("Wszystkie wpisy tego wyciągu zostały już wcześniej zaimportowane."));
        }
    } catch (const bank::StatementError &e) {
        s.rollback();
        prompts().warning(this, QStringLiteral("Wyciąg bankowy"), e.text());
        return;
    }
    BankStatementDialog dialog(this);
    dialog.exec();
    // Imported entries alone do not reload the list, only booked ones do.
    if (dialog.booked() > 0) load_data();
}

void SettlementsView::add_manual() {
    ManualEntryDialog dialog(this);
    // The session is opened after the dialog is accepted, so none is held while the user types.
    if (dialog.exec() != QDialog::Accepted) return;
    Session s = get_db();
    try {
        add_manual_entry(s, dialog.entry());
        s.commit();
    } catch (const std::exception &e) {
        s.rollback();
        prompts().critical(this, QStringLiteral("Błąd"), QStringLiteral("Nie udało się dodać: %1").arg(e.what()));
        return;
    }
    prompts().information(this, QStringLiteral("Sukces"), QStringLiteral("Dodano rozrachunek."));
    load_data();
}

// Asks the database twice: a check before the question, so the user is not asked to confirm
// something that will be refused, and the deletion itself after it. The root id is read once at
// the start and used for both.
void SettlementsView::delete_entry(int row) {
    if (!model_->row_at(row)) return;
    const qint64 id = root_id_at(row);
    Session s = get_db();
    try {
        check_settlement_entry_deletable(s, id);
    } catch (const SettlementError &e) {
        // The kind of message box depends on how the refusal's text begins. If that wording
        // changes where the error is raised, this test must change with it, or the refusal is
        // shown as a mere warning.
        const bool ksef = e.text().startsWith(QStringLiteral("Nie można usunąć dokumentu zarejestrowanego"));
        if (ksef) prompts().critical(this, e.title(), e.text());
        else prompts().warning(this, e.title(), e.text());
        return;
    } catch (const std::exception &e) {
        s.rollback();
        prompts().critical(this, QStringLiteral("Błąd"), QStringLiteral("Nie udało się usunąć: %1").arg(e.what()));
        return;
    }
    if (!prompts().question(this, QStringLiteral("Potwierdzenie"),
                            QStringLiteral("Czy na pewno chcesz usunąć ten ręczny wpis rozrachunkowy?\nTej operacji "
                                           "nie można cofnąć."),
                            false))
        return;
    try {
        delete_settlement_entry(s, id);
        s.commit();
    } catch (const std::exception &e) {
        s.rollback();
        // One handler covers both kinds of failure after a single rollback. A SettlementError
        // brings its own text for the user; anything else has only what().
        const auto *refusal = dynamic_cast<const SettlementError *>(&e);
        prompts().critical(this, QStringLiteral("Błąd"),
                           QStringLiteral("Nie udało się usunąć: %1").arg(refusal ? refusal->text() : e.what()));
        return;
    }
    // Reloaded before the message, so the deleted row is already gone while the user reads it.
    load_data();
    prompts().information(this, QStringLiteral("Sukces"), QStringLiteral("Wpis został usunięty."));
}

}  // namespace tarvalo::gui
