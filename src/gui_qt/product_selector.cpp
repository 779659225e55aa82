/*
 * Lets the user pick one product from a searchable list or create one, and leaves the result in
 * selected_ for the caller. The products are read into memory, and the search filters that copy
 * without touching the database. Picking a row reads the product again by its id through the same
 * session; adding one commits it, reloads the list and accepts at once.
 */
#include "gui_qt/utils/record_table.h"
#include "gui_qt/product_selector.h"

#include "database/database.h"
#include "gui_qt/product_dialog.h"
#include "gui_qt/utils/geometry.h"
#include "gui_qt/utils/prompts.h"
#include "logic/money.h"
#include "logic/record_data.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <algorithm>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>


namespace tarvalo::gui {

namespace {
const QString kGeometryKey = QStringLiteral("productSelectorGeometry");

// Finds the text anywhere in the name, the SKU or the PKWiU code, ignoring case.
bool matches(const Product &p, const QString &text) {
    return p.name.contains(text, Qt::CaseInsensitive) || p.sku.contains(text, Qt::CaseInsensitive) ||
           p.pkwiu.contains(text, Qt::CaseInsensitive);
}
}  // namespace

ProductSelector::ProductSelector(QWidget *parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Wybierz Produkt"));
    setMinimumSize(600, 400);

    auto *layout = new QVBoxLayout(this);
    auto *search_row = new QHBoxLayout;
    auto *search_label = new QLabel(QStringLiteral("Szukaj:"));
    search_ = new QLineEdit;
    search_->setObjectName(QStringLiteral("searchEdit"));
    search_->setPlaceholderText(QStringLiteral("Szukaj produktu..."));
    search_label->setBuddy(search_);
    search_row->addWidget(search_label);
    search_row->addWidget(search_);
    layout->addLayout(search_row);

    table_ = make_record_table({QStringLiteral("Nazwa"), QStringLiteral("Indeks/SKU"), QStringLiteral("PKWiU"),
                                QStringLiteral("Cena Netto"), QStringLiteral("JM")},
                               QStringLiteral("productTable"), QStringLiteral("Produkty"));
    table_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    layout->addWidget(table_);

    auto *buttons = new QHBoxLayout;
    auto *add = new QPushButton(QStringLiteral("+ Dodaj nowy towar"));
    add->setObjectName(QStringLiteral("addNewProductButton"));
    auto *cancel = new QPushButton(QStringLiteral("Anuluj"));
    cancel->setObjectName(QStringLiteral("cancelButton"));
    auto *choose_button = new QPushButton(QStringLiteral("Wybierz"));
    choose_button->setObjectName(QStringLiteral("chooseButton"));
    // Enter in the search field presses this button, so the current match can be taken without the
    // mouse.
    choose_button->setDefault(true);
    buttons->addWidget(add);
    buttons->addStretch();
    buttons->addWidget(cancel);
    buttons->addWidget(choose_button);
    layout->addLayout(buttons);

    connect(search_, &QLineEdit::textChanged, this, &ProductSelector::show_matching);
    search_->installEventFilter(this);
    connect(table_, &QTableWidget::cellDoubleClicked, this, [this](int, int) { choose(); });
    connect(add, &QPushButton::clicked, this, &ProductSelector::add_new_product);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(choose_button, &QPushButton::clicked, this, &ProductSelector::choose);

    // If the session cannot be opened, session_ stays empty and the dialog still appears with no
    // products: choose then rejects and add_new_product does nothing.
    try {
        session_.emplace(get_db());
        read_products();
    } catch (const DatabaseError &e) {
        prompts().critical(this, QStringLiteral("Błąd"), e.message());
    }
    show_matching({});

    safe_restore_geometry(this, kGeometryKey, 0.6, 0.6, 600, 400);
}

void ProductSelector::read_products() { products_ = session_->select<Product>({}, {}, {}); }

void ProductSelector::show_matching(const QString &text) {
    std::vector<RecordRow> rows;
    for (const Product &p : products_) {
        if (!text.isEmpty() && !matches(p, text)) continue;
        // The id travels with the row, so a row of the filtered table still leads to its product.
        rows.push_back({p.id, {p.name, p.sku, p.pkwiu, format_money_pl(p.net_price), p.unit}});
    }
    fill_record_table(table_, rows);
    // The first match is the one Enter takes.
    if (table_->rowCount() > 0 && table_->currentRow() < 0) table_->setCurrentCell(0, 0);
}

bool ProductSelector::eventFilter(QObject *watched, QEvent *event) {
    // Up and Down in the search field walk the matches; the typed text stays.
    if (watched == search_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if ((key == Qt::Key_Down || key == Qt::Key_Up) && table_->rowCount() > 0) {
            // With five rows, Down on row 4 gives 5 and is held at 4; with no current row (-1), Up
            // gives -2 and lands on 0. The row count check above is needed because clamp must not
            // get an upper bound below 0.
            const int row = std::clamp(table_->currentRow() + (key == Qt::Key_Down ? 1 : -1), 0, table_->rowCount() - 1);
            table_->setCurrentCell(row, 0);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void ProductSelector::choose() {
    const int row = table_->currentRow();
    const qint64 id = row >= 0 ? record_id_at(table_, row) : 0;
    if (!id || !session_) {
        reject();
        return;
    }
    try {
        // Read afresh by id, as the list in memory may be out of date. If no product comes back
        // the dialog is rejected, while a database error keeps it open for another try.
        selected_ = session_->get<Product>(id);
    } catch (const DatabaseError &e) {
        prompts().critical(this, QStringLiteral("Błąd"), e.message());
        return;
    }
    if (selected_) accept();
    else reject();
}

void ProductSelector::add_new_product() {
    if (!session_) return;
    ProductDialog dialog(this);
    if (dialog.exec() != QDialog::Accepted) return;
    try {
        Product p;
        // get_data throws std::invalid_argument for a price that is not a number; the last handler
        // below shows its text.
        apply_product_data(p, dialog.get_data());
        session_->insert(p);
        session_->commit();
        // Clearing the search keeps the new product from being filtered out. If the field was
        // already empty no signal comes, so show_matching is called explicitly after the reload.
        search_->clear();
        read_products();
        show_matching({});
        for (int row = 0; row < table_->rowCount(); ++row) {
            // Relies on insert having put the new id into p.
            if (record_id_at(table_, row) == p.id) table_->selectRow(row);
        }
        selected_ = p;
        accept();
    } catch (const DatabaseError &e) {
        // Drops whatever was not committed; the picker stays open with its session.
        session_->rollback();
        prompts().critical(this, QStringLiteral("Błąd"), e.message());
    } catch (const std::exception &e) {
        session_->rollback();
        prompts().critical(this, QStringLiteral("Błąd"), QString::fromUtf8(e.what()));
    }
}

// accept and reject both pass through here, so the geometry is saved on either way out, under the
// key the constructor restores from.
void ProductSelector::done(int result) {
    save_geometry(this, kGeometryKey);
    QDialog::done(result);
}

}  // namespace tarvalo::gui
