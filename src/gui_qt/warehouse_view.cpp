/*
 * Shows the products in a searchable table and runs their adding, editing and deleting. Buttons,
 * double clicks, row keys and the context menu all end in add_product, edit_product or
 * delete_product, which work on a record id and not on a row. Adding and editing share open_form.
 * Database work goes through short sessions from get_db, and after a committed change load_data
 * reads the whole list again, so the table is not patched row by row.
 */
#include "gui_qt/warehouse_view.h"

#include "gui_qt/utils/record_table.h"

#include "database/database.h"
#include "gui_qt/product_dialog.h"
#include "gui_qt/utils/prompts.h"
#include "gui_qt/utils/row_keys.h"
#include "gui_qt/utils/table_column_manager.h"
#include "logic/money.h"
#include "logic/record_data.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cmath>


namespace tarvalo::gui {

namespace {
QString or_dash(const QString &s) { return s.isEmpty() ? QStringLiteral("-") : s; }

QString rate_label(const OptReal &rate) {
    if (!rate) return QStringLiteral("0%");
    return QString::number(static_cast<long long>(std::trunc(*rate * 100))) + QLatin1Char('%');
}
}  // namespace

WarehouseView::WarehouseView(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("WarehouseView"));
    auto *layout = new QVBoxLayout(this);
    auto *tools = new QHBoxLayout;
    auto *title = new QLabel(QStringLiteral("Towary"));
    title->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: bold;"));
    tools->addWidget(title);
    tools->addStretch();
    auto *add = new QPushButton(QStringLiteral("Dodaj towar"));
    add->setObjectName(QStringLiteral("addProductButton"));
    tools->addWidget(add);
    layout->addLayout(tools);

    table_ = make_record_table({QStringLiteral("Nazwa"), QStringLiteral("SKU"), QStringLiteral("PKWiU"),
                                QStringLiteral("Cena Netto"), QStringLiteral("VAT"), QStringLiteral("Jednostka")},
                               QStringLiteral("productTable"), QStringLiteral("Towary"));
    table_->setContextMenuPolicy(Qt::CustomContextMenu);
    QLineEdit *find = make_record_search(table_);
    layout->addWidget(find);
    layout->addWidget(table_);
    setTabOrder(find, table_);
    columns_ = new TableColumnManager(table_, QStringLiteral("WarehouseList"));

    connect(add, &QPushButton::clicked, this, &WarehouseView::add_product);
    // The row is turned into an id at the moment of the click, since sorting and reloading change
    // which product a row holds.
    connect(table_, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { edit_product(product_id_at(row)); });
    connect(table_, &QWidget::customContextMenuRequested, this, &WarehouseView::show_context_menu);
    // The fourth action, edit, is left empty, so F2 opens the product just as Enter does.
    install_row_keys(table_, {[this](int row) { edit_product(product_id_at(row)); }, [this](int row) { delete_product(product_id_at(row)); },
                              [this](const QPoint &pos) { show_context_menu(pos); }});
    install_list_keys(this, add, find);
    load_data();
}

qint64 WarehouseView::product_id_at(int row) const { return record_id_at(table_, row); }

void WarehouseView::load_data() {
    std::vector<Product> products;
    try {
        Session s = get_db();
        products = s.select<Product>({}, {}, {});
    } catch (const DatabaseError &e) {
        prompts().critical(this, QStringLiteral("Błąd"), e.message());
        // Leaves before the table is touched: after a failed read the rows shown earlier stay.
        return;
    }
    std::vector<RecordRow> rows;
    rows.reserve(products.size());
    for (const Product &p : products) {
        rows.push_back({p.id, {p.name, or_dash(p.sku), or_dash(p.pkwiu), format_money_pl(p.net_price),
                               rate_label(p.vat_rate), p.unit}});
    }
    fill_record_table(table_, rows);
}

void WarehouseView::show_context_menu(const QPoint &pos) {
    const QModelIndex index = table_->indexAt(pos);
    // A click below the last row hits no cell and opens no menu.
    if (!index.isValid()) return;
    // Taken before the menu opens: exec runs its own event loop, and should the table be refilled
    // meanwhile, the choice still applies to the product that was clicked.
    const qint64 id = product_id_at(index.row());
    QMenu menu(this);
    QAction *edit = menu.addAction(QStringLiteral("Edytuj"));
    QAction *remove = menu.addAction(QStringLiteral("Usuń"));
    // `pos` is in viewport coordinates, so it is mapped from the viewport and not from the table,
    // whose header would shift the menu. Closing the menu without a choice returns null, which
    // matches neither action below.
    QAction *chosen = menu.exec(table_->viewport()->mapToGlobal(pos));
    if (chosen == edit) edit_product(id);
    else if (chosen == remove) delete_product(id);
}

void WarehouseView::add_product() { open_form(std::nullopt); }

void WarehouseView::edit_product(qint64 id) {
    // product_id_at gives 0 for a row without a record, and such a call ends here.
    if (id > 0) open_form(id);
}

void WarehouseView::open_form(std::optional<qint64> id) {
    std::optional<Product> existing;
    if (id) {
        try {
            // Reads the product afresh instead of using the table's texts, which are formatted for
            // display. The temporary session ends with this statement, before the dialog waits for
            // the user.
            existing = get_db().get<Product>(*id);
        } catch (const DatabaseError &e) {
            prompts().critical(this, QStringLiteral("Błąd"), e.message());
            return;
        }
        // The product is no longer in the database, so there is nothing to edit and no dialog
        // appears.
        if (!existing) return;
    }
    ProductDialog dialog(this, existing);
    if (dialog.exec() != QDialog::Accepted) return;
    try {
        const QVariantMap data = dialog.get_data();
        Session s = get_db();
        // An edit starts from the stored product, so what apply_product_data leaves alone keeps
        // its value; a new product starts from the defaults.
        Product p = existing.value_or(Product{});
        apply_product_data(p, data);
        if (id) s.update(p);
        else s.insert(p);
        s.commit();
    } catch (const DatabaseError &e) {
        prompts().critical(this, QStringLiteral("Błąd zapisu"), e.message());
        // A failed save drops the dialog's input and skips the reload, as the list has not
        // changed.
        return;
    } catch (const std::exception &e) {
        prompts().critical(this, QStringLiteral("Błąd zapisu"), QString::fromUtf8(e.what()));
        return;
    }
    load_data();
}

void WarehouseView::delete_product(qint64 id) {
    if (id <= 0) return;
    try {
        Session s = get_db();
        const std::optional<Product> p = s.get<Product>(id);
        if (!p) return;
        // Use is counted by product name: if three invoice lines carry this name, the warning says
        // 3 and the product stays.
        const qint64 used =
            s.scalar(QStringLiteral("SELECT COUNT(*) FROM invoice_items WHERE product_name = ?"), {p->name}).toLongLong();
        if (used > 0) {
            prompts().warning(this, QStringLiteral("Błąd"),
                              QStringLiteral("Nie można usunąć: Towar użyty w %1 pozycjach!").arg(used));
            return;
        }
        if (!prompts().question(this, QStringLiteral("Potwierdź"), QStringLiteral("Czy usunąć towar %1?").arg(p->name))) {
            return;
        }
        s.remove<Product>(id);
        s.commit();
    } catch (const DatabaseError &e) {
        prompts().critical(this, QStringLiteral("Błąd"), e.message());
    }
    // Reached after a delete and also after a database error, so the list shows what is really
    // stored; the early returns above skip it.
    load_data();
}

}  // namespace tarvalo::gui
