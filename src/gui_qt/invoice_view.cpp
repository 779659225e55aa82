/*
 * Builds the screen that lists the invoices of one category, sales or purchases, between two
 * dates. A change of date, the refresh button and showing the screen all lead to load_invoices(),
 * which fills the model; the search field then filters the rows it loaded. Icons, double click,
 * keys and the context menu start from a row number, and the invoice is read again through the
 * model before an action gets it. What can be clicked depends on the handlers set in
 * invoice_list_actions() and on the user's KSeF permissions.
 */
#include "gui_qt/invoice_view.h"
#include "logic/clock.h"

#include "database/database.h"
#include "gui_qt/actions_delegate.h"
#include "gui_qt/invoice_list_actions.h"
#include "gui_qt/invoice_table_model.h"
#include "gui_qt/utils/deferred_loads.h"
#include "gui_qt/utils/record_table.h"
#include "gui_qt/utils/row_keys.h"
#include "gui_qt/utils/table_column_manager.h"
#include "logic/invoice_list.h"
#include "gui_qt/utils/date_field.h"

#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QTableView>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcInvoiceView, "invoice_view")

namespace tarvalo::gui {

namespace {
constexpr int kActionsColumnWidth = 100;

QSettings filter_settings() { return QSettings(QStringLiteral("Tarvalo"), QStringLiteral("Filters")); }

// Part of the stored names for both the date filter and the column layout, so each category keeps
// its own. Changing a suffix would leave the users' saved settings unread.
QString category_suffix(InvoiceCategory c) {
    return c == InvoiceCategory::SALES ? QStringLiteral("Sales") : QStringLiteral("Purchase");
}

QDateEdit *make_date_edit(const QString &object_name) {
    auto *edit = polish_date_field(new QDateEdit);
    edit->setObjectName(object_name);
    edit->setFixedWidth(110);
    return edit;
}

// A disabled action says why when its feature is not in this build yet.
void mark_unavailable(QAction *action, bool available) {
    if (available) return;
    // Touches the action only to disable it, which suits a menu built anew each time. The button
    // version below sets both states, because update_action_states() runs again on the same
    // buttons.
    action->setEnabled(false);
    action->setToolTip(kNotAvailableYet);
}
void mark_unavailable(QPushButton *button, bool available) {
    button->setEnabled(available);
    // When the button is available its tooltip comes back from the "shortcutTip" property, so the
    // "not available" text does not stick; without that property the tooltip is empty.
    button->setToolTip(available ? button->property("shortcutTip").toString() : kNotAvailableYet);
}
}  // namespace

InvoiceView::InvoiceView(InvoiceCategory category, QWidget *parent) : QWidget(parent), category_(category) {
    setObjectName(QStringLiteral("InvoiceView_%1").arg(enum_name(category)));
    auto *layout = new QVBoxLayout(this);
    // The order of the steps matters: the header row creates the date fields that restore_filter()
    // fills, the table must exist before the search field is attached to it, and the dates must be
    // set before the first load reads them.
    layout->addLayout(build_header_row());
    build_table();
    search_ = make_record_search(table_);  // filters what the date filter loaded, across reloads
    layout->addWidget(search_);
    layout->addWidget(table_);
    setTabOrder(search_, table_);
    restore_filter();
    update_action_states();
    install_list_keys(this, add_button_, search_);
    // While loads are deferred the list stays empty here and is filled by showEvent() when the
    // screen is first shown.
    if (!DeferredLoads::active()) load_invoices();
}

InvoiceView::~InvoiceView() = default;

QString InvoiceView::filter_key(bool from, InvoiceCategory category) {
    // For example, filter_key(true, InvoiceCategory::SALES) gives "dateFromSales" and
    // filter_key(false, InvoiceCategory::PURCHASE) gives "dateToPurchase".
    return (from ? QStringLiteral("dateFrom") : QStringLiteral("dateTo")) + category_suffix(category);
}

QLayout *InvoiceView::build_header_row() {
    const bool sales = category_ == InvoiceCategory::SALES;
    auto *row = new QHBoxLayout;
    auto *title = new QLabel(sales ? QStringLiteral("Faktury Sprzedaży") : QStringLiteral("Faktury Zakupu"));
    title->setStyleSheet(QStringLiteral("font-size: 24px; font-weight: bold;"));
    row->addWidget(title);
    row->addStretch();

    ksef_test_ = new QLabel(QStringLiteral("KSEF TEST"));
    ksef_test_->setObjectName(QStringLiteral("ksefTestLabel"));
    ksef_test_->setStyleSheet(QStringLiteral("color: red; font-weight: bold; font-size: 14px;"));
    // Hidden until load_invoices() finds the company set to the KSeF test environment; each load
    // decides it again.
    ksef_test_->setVisible(false);
    row->addWidget(ksef_test_);

    from_edit_ = make_date_edit(QStringLiteral("dateFromEdit"));
    to_edit_ = make_date_edit(QStringLiteral("dateToEdit"));
    for (auto [text, edit] : {std::pair{"Od:", from_edit_}, std::pair{"Do:", to_edit_}}) {
        auto *label = new QLabel(QString::fromUtf8(text));
        label->setBuddy(edit);
        row->addWidget(label);
        row->addWidget(edit);
    }

    add_button_ = new QPushButton(sales ? QStringLiteral("Dodaj Fakturę") : QStringLiteral("Dodaj Zakup"));
    add_button_->setObjectName(QStringLiteral("addInvoiceButton"));
    row->addWidget(add_button_);
    connect(add_button_, &QPushButton::clicked, this, &InvoiceView::add_invoice);
    // Only the purchase list creates this button, so code outside this block must test
    // sync_button_ before using it.
    if (!sales) {
        sync_button_ = new QPushButton(QStringLiteral("Pobierz z KSeF"));
        sync_button_->setObjectName(QStringLiteral("syncKsefButton"));
        sync_button_->setVisible(false);  // until a user with the permission is set
        row->addWidget(sync_button_);
        connect(sync_button_, &QPushButton::clicked, this, &InvoiceView::sync_from_ksef);
    }
    refresh_button_ = new QPushButton(QStringLiteral("Odśwież"));
    refresh_button_->setObjectName(QStringLiteral("refreshButton"));
    row->addWidget(refresh_button_);
    connect(refresh_button_, &QPushButton::clicked, this, &InvoiceView::load_invoices);
    return row;
}

void InvoiceView::build_table() {
    const bool sales = category_ == InvoiceCategory::SALES;
    table_ = new QTableView;
    table_->setObjectName(QStringLiteral("invoiceTable"));
    table_->setAccessibleName(sales ? QStringLiteral("Faktury Sprzedaży") : QStringLiteral("Faktury Zakupu"));
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setTabKeyNavigation(false);
    table_->verticalHeader()->setVisible(false);
    table_->setWordWrap(false);  // one line a row; a long name is elided
    table_->setContextMenuPolicy(Qt::CustomContextMenu);
    model_ = new InvoiceTableModel(this);
    table_->setModel(model_);

    ActionsDelegate::Handlers handlers;
    // The delegate knows rows only. run_on_row() turns the row into a full invoice at the moment
    // of the click, not when the handlers are made.
    handlers.preview = [this](int row) { run_on_row(row, [](InvoiceView &v, const Invoice &i) { v.show_ksef_info(i); }); };
    handlers.edit = [this](int row) { run_on_row(row, &InvoiceView::edit_invoice); };
    handlers.send = [this](int row) { run_on_row(row, &InvoiceView::send_to_ksef); };
    // Enabled state and tooltip come from the same icon_tooltip() result, so an icon's hint always
    // agrees with whether it can be clicked. Both ignore the row: the answer is the same down the
    // whole column.
    handlers.enabled = [this](ActionsDelegate::Icon icon, int) { return icon_tooltip(icon).second; };
    handlers.tooltip = [this](ActionsDelegate::Icon icon, int) { return icon_tooltip(icon).first; };
    delegate_ = new ActionsDelegate(sales, handlers, this);
    table_->setItemDelegateForColumn(InvoiceTableModel::kActions, delegate_);

    // Gives "InvoiceList_Sales_v3" or "InvoiceList_Purchase_v3" as the name of the column layout.
    columns_ = new TableColumnManager(table_, QStringLiteral("InvoiceList_%1_v3").arg(category_suffix(category_)));
    {
        // Not a user's change: it neither ends the even split nor gets saved.
        const QSignalBlocker quiet(table_->horizontalHeader());
        table_->horizontalHeader()->setSectionResizeMode(InvoiceTableModel::kActions, QHeaderView::Fixed);
        table_->setColumnWidth(InvoiceTableModel::kActions, kActionsColumnWidth);
    }

    // Loaded order (newest first) until a header is clicked; the actions column does not sort.
    QHeaderView *header = table_->horizontalHeader();
    // Must come before setSortingEnabled(true), which sorts at once by the header's current
    // indicator. With section -1 that first sort leaves the loaded order.
    header->setSortIndicator(-1, Qt::AscendingOrder);
    table_->setSortingEnabled(true);
    connect(header, &QHeaderView::sortIndicatorChanged, this, [header](int section, Qt::SortOrder) {
        // Clearing the indicator emits this signal again, now with section -1, so the condition
        // fails and the recursion ends after one step. The effect of clicking the actions header
        // is a return to the loaded order.
        if (section == InvoiceTableModel::kActions) header->setSortIndicator(-1, Qt::AscendingOrder);
    });

    connect(table_, &QTableView::doubleClicked, this, [this](const QModelIndex &index) {
        run_on_row(index.row(), [](InvoiceView &v, const Invoice &i) { v.show_ksef_info(i); });
    });
    connect(table_, &QWidget::customContextMenuRequested, this, &InvoiceView::show_context_menu);
    // The four handlers are matched by position: preview, delete, context menu, edit. Swapping two
    // of the same signature would compile and bind the wrong action.
    install_row_keys(table_, {[this](int row) {
                                  run_on_row(row, [](InvoiceView &v, const Invoice &i) { v.show_ksef_info(i); });
                              },
                              [this](int row) { run_on_row(row, &InvoiceView::delete_invoice); },
                              [this](const QPoint &pos) { show_context_menu(pos); },
                              [this](int row) { run_on_row(row, &InvoiceView::edit_invoice); }});
}

// Returns the tooltip and whether the icon is enabled. An action counts as available when its
// handler in invoice_list_actions() is set.
std::pair<QString, bool> InvoiceView::icon_tooltip(ActionsDelegate::Icon icon) const {
    const InvoiceListActions &actions = invoice_list_actions();
    switch (icon) {
    case ActionsDelegate::Icon::Preview:
        if (!actions.open_preview) return {kNotAvailableYet, false};
        return {QStringLiteral("Podgląd Faktury / KSeF"), true};
    case ActionsDelegate::Icon::Edit:
        if (!actions.open_editor) return {kNotAvailableYet, false};
        return {QStringLiteral("Edytuj"), true};
    case ActionsDelegate::Icon::Send:
        // The permission is tested before the handler, so a user without it reads that as the
        // reason even where sending is not available at all.
        if (!may_send_to_ksef()) return {QStringLiteral("Wyślij do KSeF (Brak uprawnień)"), false};
        if (!actions.send_to_ksef) return {kNotAvailableYet, false};
        return {QStringLiteral("Wyślij do KSeF"), true};
    }
    return {QString(), false};
}

void InvoiceView::restore_filter() {
    const QSettings store = filter_settings();
    const QDate today = tarvalo::clock::today();
    QDate from = QDate::fromString(store.value(filter_key(true, category_)).toString(), Qt::ISODate);
    // A missing or unreadable stored date gives an invalid QDate and falls back to one month ago.
    // QDate shortens the day where needed: from 31 March it gives the last day of February.
    if (!from.isValid()) from = today.addMonths(-1);
    from_edit_->setDate(from);
    to_edit_->setDate(today);  // the end is today at every start
    // Connected after both dates are set; otherwise restoring them would itself save the filter
    // and load the list, once with only one of the dates in place.
    connect(from_edit_, &QDateEdit::dateChanged, this, &InvoiceView::on_filter_changed);
    connect(to_edit_, &QDateEdit::dateChanged, this, &InvoiceView::on_filter_changed);
}

// Either field changing stores both dates, as ISO text that restore_filter() can parse, and
// reloads the list.
void InvoiceView::on_filter_changed() {
    QSettings store = filter_settings();
    store.setValue(filter_key(true, category_), date_from().toString(Qt::ISODate));
    store.setValue(filter_key(false, category_), date_to().toString(Qt::ISODate));
    load_invoices();
}

QDate InvoiceView::date_from() const { return from_edit_->date(); }
QDate InvoiceView::date_to() const { return to_edit_->date(); }

void InvoiceView::set_permissions(const User &user) {
    user_ = user;
    // The permission decides whether the button is seen; whether it can be pressed is settled
    // separately in update_action_states().
    if (sync_button_) sync_button_->setVisible(user.perm_receive_ksef);
    update_action_states();
}

void InvoiceView::update_action_states() {
    const InvoiceListActions &actions = invoice_list_actions();
    mark_unavailable(add_button_, bool(actions.open_editor));
    if (sync_button_) mark_unavailable(sync_button_, bool(actions.sync_from_ksef));
}

void InvoiceView::load_invoices() {
    try {
        Session s = get_db();
        const std::optional<CompanyConfig> config = s.first<CompanyConfig>();
        ksef_test_->setVisible(config && config->ksef_environment == QLatin1String("test"));
        // The new list is read completely before the model is touched, so if reading fails the
        // rows already on screen stay and the error goes to the log without a message box.
        model_->update_data(load_shown_invoice_list(s, category_, date_from(), date_to()));
        // The model now holds different rows, so the search text has to be applied to them again.
        reapply_record_filter(table_);
    } catch (const std::exception &e) {
        qCWarning(lcInvoiceView).noquote() << QStringLiteral("Błąd ładowania faktur: %1").arg(QString::fromUtf8(e.what()));
    }
}

void InvoiceView::showEvent(QShowEvent *event) {
    // Spontaneous events come from the window system, for instance when a minimised window is
    // restored; they do not reload the list.
    QWidget::showEvent(event);
    // Other screens may have changed invoices since the list was last shown.
    if (!event->spontaneous()) load_invoices();
}

void InvoiceView::run_on_row(int row, const std::function<void(InvoiceView &, const Invoice &)> &action) {
    // Nothing happens when the row is out of range or the invoice can no longer be read, so the
    // actions can count on a real, freshly read invoice.
    if (const std::optional<Invoice> invoice = model_->get_invoice(row)) action(*this, *invoice);
}

// Gives no menu when the invoice cannot be read. Purchases get the first three entries only;
// correcting, copying, exporting, sending and the UPO are for sales.
std::unique_ptr<QMenu> InvoiceView::build_context_menu(int row) {
    const std::optional<Invoice> found = model_->get_invoice(row);
    if (!found) return nullptr;
    // The entries below capture this invoice by value, because they run after this function has
    // returned and its locals are gone.
    const Invoice invoice = *found;
    const InvoiceListActions &actions = invoice_list_actions();
    auto menu = std::make_unique<QMenu>(this);
    menu->setToolTipsVisible(true);
    auto add = [&](const QString &text, const std::function<void()> &run) {
        QAction *a = menu->addAction(text);
        connect(a, &QAction::triggered, this, run);
        return a;
    };

    mark_unavailable(add(QStringLiteral("Edytuj"), [this, invoice] { edit_invoice(invoice); }), bool(actions.open_editor));
    mark_unavailable(add(QStringLiteral("Podgląd Faktury / KSeF"), [this, invoice] { show_ksef_info(invoice); }),
                     bool(actions.open_preview));
    add(QStringLiteral("Usuń"), [this, invoice] { delete_invoice(invoice); });
    menu->addSeparator();
    if (category_ != InvoiceCategory::SALES) return menu;

    mark_unavailable(add(QStringLiteral("Koryguj"), [this, invoice] { correct_invoice(invoice); }),
                     bool(actions.open_editor));
    mark_unavailable(add(QStringLiteral("Kopiuj jako nową"), [this, invoice] { duplicate_invoice(invoice); }),
                     bool(actions.open_editor));
    menu->addSeparator();
    add(QStringLiteral("Eksport XML"), [this, invoice] { export_xml(invoice); });

    QAction *send = add(invoice.is_sent_to_ksef ? QStringLiteral("Wyślij ponownie do KSeF")
                                                : QStringLiteral("Wyślij do KSeF"),
                        [this, invoice] { send_to_ksef(invoice); });
    // Without permission the text replaces both "send" and "send again", so an already sent
    // invoice shows the same disabled entry. With permission, only the handler's availability is
    // left to decide.
    if (!may_send_to_ksef()) {
        send->setText(QStringLiteral("Wyślij do KSeF (Brak uprawnień)"));
        send->setEnabled(false);
    } else {
        mark_unavailable(send, bool(actions.send_to_ksef));
    }

    QAction *upo = add(invoice.upo_datum.isValid() ? QStringLiteral("Pokaż UPO") : QStringLiteral("Pobierz UPO"),
                       [this, invoice] { get_upo(invoice); });
    // A UPO belongs to an invoice KSeF has numbered, so without a number the entry is disabled,
    // whether or not the handler is set.
    if (invoice.ksef_number.isEmpty()) upo->setEnabled(false);
    else mark_unavailable(upo, bool(actions.get_upo));
    return menu;
}

void InvoiceView::show_context_menu(const QPoint &pos) {
    // A table reports this position in its viewport's coordinates, hence indexAt() here and the
    // viewport's own mapToGlobal() below; mapping from the table would shift the menu by the
    // header. A position outside the rows gives no menu.
    const QModelIndex index = table_->indexAt(pos);
    if (!index.isValid()) return;
    std::unique_ptr<QMenu> menu = build_context_menu(index.row());
    // exec() waits until the menu is closed, so the unique_ptr can own it and destroy it on
    // return.
    if (menu) menu->exec(table_->viewport()->mapToGlobal(pos));
}

}  // namespace tarvalo::gui
