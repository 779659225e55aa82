/*
 * Holds the invoice lines as a table whose cells keep plain text and whose rate, GTU and lump sum
 * columns hold combo boxes. Rows come in empty, from a catalogue product or from a loaded draft
 * line, and row_data() turns each back into a DraftItem. Edits to the text or the VAT rate lead to
 * update_values(), which recomputes all rows with draft_item_amounts(), rewrites the value column
 * and emits totals_changed. Code that writes several cells blocks the table's signals first and
 * recalculates once at the end. Data without a column of its own, such as the description, sits in
 * extra roles of the name cell and goes away with the row.
 */
#include "gui_qt/invoice_items_table.h"

#include "gui_qt/line_description_dialog.h"
#include "gui_qt/product_selector.h"
#include "invoicing/invoice_save.h"
#include "invoicing/rate_table.h"
#include "logic/money.h"

#include <QComboBox>
#include <QCompleter>
#include <QLineEdit>
#include <QShortcut>
#include <QStyledItemDelegate>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QTimer>
#include <QLoggingCategory>
#include <QMenu>
#include <QSignalBlocker>
#include <QStyle>
#include <algorithm>
#include <cmath>

namespace tarvalo::gui {

namespace {
Q_LOGGING_CATEGORY(lcItems, "gui_qt.invoice_items")

constexpr int kKeyRole = Qt::UserRole + 1;
// Key and value of the line's description, both on the name cell: show_description() writes them
// and row_data() reads them.
constexpr int kValueRole = Qt::UserRole + 2;
// A loaded line's rate kind, and the rate name it belongs to: kept while the row keeps that rate.
constexpr int kKindRole = Qt::UserRole + 3;
constexpr int kKindRateRole = Qt::UserRole + 4;
constexpr int kCorrectedLineRole = Qt::UserRole + 5;  // the corrected invoice's line a correction's row states

// The number is padded to two digits: 1 gives GTU_01 and 13 gives GTU_13. Stored codes are looked
// up by this exact text.
QStringList gtu_codes() {
    QStringList out;
    for (int i = 1; i <= 13; ++i) out << QStringLiteral("GTU_%1").arg(i, 2, 10, QLatin1Char('0'));
    return out;
}

// The name cell's editor completes from the catalogue; a chosen name fills the line.
class NameDelegate : public QStyledItemDelegate {
public:
    explicit NameDelegate(InvoiceItemsTable *table) : QStyledItemDelegate(table), table_(table) {}

    // Runs each time a name cell is opened, so a catalogue set later is used from the next edit
    // on. With an empty catalogue the plain editor is returned.
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override {
        QWidget *editor = QStyledItemDelegate::createEditor(parent, option, index);
        auto *line = qobject_cast<QLineEdit *>(editor);
        if (!line || table_->catalogue().empty()) return editor;
        QStringList names;
        for (const Product &p : table_->catalogue()) names << p.name;
        // Products sharing a name appear once, and fill_from_catalogue() then takes the first of
        // them.
        names.removeDuplicates();
        auto *completer = new QCompleter(names, line);
        completer->setCaseSensitivity(Qt::CaseInsensitive);
        // Matches anywhere in the name and not only at its start: "pap" also finds "Toner i
        // papier".
        completer->setFilterMode(Qt::MatchContains);
        line->setCompleter(completer);
        // Remembered from the moment the editor opens; the row may be gone when the queued fill
        // runs, which is why fill_from_catalogue() checks its range.
        const int row = index.row();
        InvoiceItemsTable *table = table_;
        connect(completer, qOverload<const QString &>(&QCompleter::activated), table, [table, row](const QString &name) {
            // After the editor has put the name into the cell.
            QTimer::singleShot(0, table, [table, row, name] { table->fill_from_catalogue(row, name); });
        });
        return editor;
    }

private:
    InvoiceItemsTable *table_;
};
}  // namespace

InvoiceItemsTable::InvoiceItemsTable(const ItemsTableSetup &setup, QWidget *parent)
    : QTableWidget(parent), setup_(setup) {
    // The order has to follow the column constants that address cells and cell widgets. There are
    // 9 columns, or 10 in lump sum mode, where the rate goes between GTU and the value.
    QStringList headers{QStringLiteral("Nazwa"), QStringLiteral("Indeks"), QStringLiteral("PKWiU"),
                        QStringLiteral("JM"),    QStringLiteral("Ilość"),  QStringLiteral("Cena"),
                        QStringLiteral("VAT %"), QStringLiteral("GTU")};
    if (setup_.lump_sum_mode) headers << QStringLiteral("Ryczałt %");
    headers << QStringLiteral("Wartość");
    setColumnCount(int(headers.size()));
    setHorizontalHeaderLabels(headers);
    horizontalHeader()->setSectionResizeMode(Name, QHeaderView::Stretch);
    setObjectName(QStringLiteral("itemsTable"));
    setAccessibleName(QStringLiteral("Pozycje faktury"));
    // Tab leaves the table (arrows move between cells); the row selectors follow it in the chain.
    setTabKeyNavigation(false);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    // setup_ already has this mode; the call is made for hiding the columns, which exist only
    // after setColumnCount().
    set_exempt_mode(setup_.exempt_mode);
    setItemDelegateForColumn(Name, new NameDelegate(this));
    // The shortcut context includes children, so Insert also works while one of the row's combo
    // boxes has the focus.
    auto *insert = new QShortcut(QKeySequence(Qt::Key_Insert), this, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    connect(insert, &QShortcut::activated, this, [this] {
        const int row = add_row();
        setCurrentCell(row, Name);
    });
    connect(this, &QTableWidget::cellChanged, this, [this](int, int column) {
        // The value column is output and must not start another calculation. During a net/gross
        // conversion each rewritten price would do so too, with part of the rows still in the old
        // mode.
        if (converting_ || column == value_column()) return;
        update_values();
    });
}

// Chooses the rate in steps: the wanted name, in exempt mode the first visible ZW rate, the first
// rate close to `target`, then the first rate of all. A blank line comes with target 0.23 and no
// name, so outside exempt mode it gets the first rate of 23 percent.
QComboBox *InvoiceItemsTable::make_vat_combo(int row, double target, const QString &wanted_name) {
    auto *combo = new QComboBox;
    combo->setObjectName(QStringLiteral("vatRateCombo"));
    for (const VatRate &r : setup_.vat_rates) {
        // A hidden rate stays on the lines that have it, but new lines do not get it.
        if (r.is_hidden) continue;
        const tarvalo::RateKind kind = rate_kind_of(r);
        // A company that is not a VAT payer is not offered the OO and NP_I kinds.
        if (!setup_.company_vat_payer && (kind == tarvalo::RateKind::OO || kind == tarvalo::RateKind::NP_I)) continue;
        combo->addItem(r.name, r.rate.value_or(0.0));
    }
    QString default_name;
    for (const VatRate &r : setup_.vat_rates) {
        if (!wanted_name.isEmpty() && r.name == wanted_name) default_name = r.name;
    }
    if (default_name.isEmpty() && setup_.exempt_mode) {
        for (const VatRate &r : setup_.vat_rates) {
            if (!r.is_hidden && rate_kind_of(r) == tarvalo::RateKind::ZW) {
                default_name = r.name;
                break;
            }
        }
    }
    if (default_name.isEmpty()) {
        for (const VatRate &r : setup_.vat_rates) {
            // The tolerance absorbs floating point noise yet keeps real rates apart: 0.2300001
            // matches 0.23, while 0.08 does not match 0.05.
            if (std::fabs(r.rate.value_or(0.0) - target) < 0.001) {
                default_name = r.name;
                break;
            }
        }
    }
    if (default_name.isEmpty() && !setup_.vat_rates.empty()) default_name = setup_.vat_rates.front().name;
    // The name was looked for among all rates, the combo lists only the offered ones. A name
    // missing from it gives -1, which becomes the first entry.
    combo->setCurrentIndex(std::max(0, combo->findText(default_name)));
    combo->setEnabled(!setup_.exempt_mode);
    // Connected after the initial selection, so that creating the combo does not recalculate a row
    // that is still being built.
    connect(combo, &QComboBox::currentIndexChanged, this, [this] { update_values(); });
    setCellWidget(row, Vat, combo);
    return combo;
}

// "Brak" carries a null string as data and so reads back as no code. An unknown code also ends at
// "Brak". Choosing a code does not trigger update_values().
QComboBox *InvoiceItemsTable::make_gtu_combo(int row, const QString &code) {
    auto *combo = new QComboBox;
    combo->setObjectName(QStringLiteral("gtuCombo"));
    combo->addItem(QStringLiteral("Brak"), QString());
    for (const QString &c : gtu_codes()) combo->addItem(c, c);
    const int index = code.isEmpty() ? -1 : combo->findData(code);
    combo->setCurrentIndex(std::max(0, index));
    setCellWidget(row, Gtu, combo);
    return combo;
}

QComboBox *InvoiceItemsTable::make_lump_sum_combo(int row, std::optional<double> rate) {
    auto *combo = new QComboBox;
    combo->setObjectName(QStringLiteral("lumpSumCombo"));
    for (const LumpSumRate &r : setup_.lump_sum_rates) combo->addItem(r.name, r.rate.value_or(0.0));
    int selected = 0;
    for (int i = 0; i < combo->count(); ++i) {
        // With 0.085 at positions 2 and 4, a stored 0.085 selects 2 and the default selects 4.
        // Without a match the first entry stays selected.
        if (std::fabs(combo->itemData(i).toDouble() - rate.value_or(setup_.default_lump_sum_rate)) < 0.001) {
            selected = i;
            if (rate) break;  // a stored rate takes the first match, the default the last
        }
    }
    // With no rates configured nothing is selected, and row_data() then leaves the lump sum rate
    // unset.
    combo->setCurrentIndex(combo->count() ? selected : -1);
    setCellWidget(row, lump_sum_column(), combo);
    return combo;
}

// Creates the cell when it is missing, and the table then owns it. Writing fires cellChanged, so
// callers that fill several cells block signals around it.
void InvoiceItemsTable::set_text(int row, int column, const QString &text) {
    QTableWidgetItem *cell = item(row, column);
    if (!cell) {
        cell = new QTableWidgetItem;
        setItem(row, column, cell);
    }
    cell->setText(text);
}

// Appends a row, blank or from `product`, and returns its index. Signals are blocked while cells
// and combos are created, because update_values() would otherwise run on a half-built row.
int InvoiceItemsTable::add_row(const Product *product) {
    const int row = rowCount();
    {
        const QSignalBlocker block(this);
        insertRow(row);
        set_text(row, Name, product ? product->name : QString());
        set_text(row, Sku, product ? product->sku : QString());
        set_text(row, Pkwiu, product ? product->pkwiu : QString());
        set_text(row, Unit, product && !product->unit.isEmpty() ? product->unit : QStringLiteral("szt."));
        set_text(row, Quantity, QStringLiteral("1.00"));
        // A product without a rate counts as 0, a blank line starts at 23 percent.
        const double target = product ? product->vat_rate.value_or(0.0) : 0.23;
        set_text(row, Price, format_money(product ? price_of(*product) : 0.0));
        // A product keeps its rate's name: "zw", "oo" and "np." share the fraction 0.
        make_vat_combo(row, target, product && !setup_.exempt_mode ? product->vat_rate_name : QString());
        make_gtu_combo(row, product ? product->gtu : QString());
        if (setup_.lump_sum_mode) make_lump_sum_combo(row, std::nullopt);
        set_text(row, value_column(), QStringLiteral("0,00"));
        // Without the editable flag, the calculated value can be selected but not typed over.
        item(row, value_column())->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    }
    chain_row_focus(row);
    update_values();
    return row;
}

// Builds a default row through add_row() and then overwrites it with the stored line. Texts are
// taken as they are, so an empty unit stays empty here, while add_row() would put "szt.".
int InvoiceItemsTable::add_draft_row(const DraftItem &loaded) {
    const int row = add_row();
    const QSignalBlocker block(this);
    set_text(row, Name, loaded.name);
    set_text(row, Sku, loaded.sku);
    set_text(row, Pkwiu, loaded.pkwiu);
    set_text(row, Unit, loaded.unit);
    set_text(row, Quantity, loaded.quantity);
    set_text(row, Price, loaded.price);
    QComboBox *vat = vat_combo(row);
    {
        // The combo needs a blocker of its own: blocking the table does not stop the combo's
        // signal, which would recalculate midway.
        const QSignalBlocker block_vat(vat);
        int index = loaded.vat_rate_name.isEmpty() ? -1 : vat->findText(loaded.vat_rate_name);
        if (index < 0 && !loaded.vat_rate_name.isEmpty()) {
            // A stored line keeps the rate it was issued with, even one the table no longer offers.
            vat->addItem(loaded.vat_rate_name, loaded.vat_rate);
            index = vat->count() - 1;
        }
        // Used only for a line without a rate name; the loop ends at the first entry with the same
        // fraction.
        for (int i = 0; index < 0 && i < vat->count(); ++i) {
            if (std::fabs(vat->itemData(i).toDouble() - loaded.vat_rate) < 0.001) index = i;
        }
        if (index >= 0) vat->setCurrentIndex(index);
    }
    if (QTableWidgetItem *name = item(row, Name)) {
        // Kept with the rate name so that row_data() can tell whether the kind still applies.
        // Changing the row from "zw" to another rate drops the kind, and going back to "zw" brings
        // it back.
        name->setData(kKindRole, loaded.vat_rate_kind);
        name->setData(kKindRateRole, loaded.vat_rate_name);
    }
    if (!loaded.gtu.isEmpty()) {
        QComboBox *gtu = gtu_combo(row);
        if (const int index = gtu->findData(loaded.gtu); index >= 0) gtu->setCurrentIndex(index);
    }
    if (setup_.lump_sum_mode && loaded.lump_sum_rate) {
        QComboBox *lump = lump_sum_combo(row);
        for (int i = 0; i < lump->count(); ++i) {
            if (std::fabs(lump->itemData(i).toDouble() - *loaded.lump_sum_rate) < 0.001) {
                lump->setCurrentIndex(i);
                break;
            }
        }
    }
    show_description(row, loaded.description_key, loaded.description_value);
    // Rows without a corrected line store nothing, and row_data() reads the missing value as 0.
    if (QTableWidgetItem *name = item(row, Name); name && loaded.corrected_line_id > 0)
        name->setData(kCorrectedLineRole, loaded.corrected_line_id);
    // The table is still blocked at this point: the value cells are rewritten but totals_changed
    // is not emitted. The caller has to refresh the totals, as the dialog's fill() does at its
    // end.
    update_values();
    return row;
}

// In gross mode a stored gross price wins if it is above zero. Net 100 at 0.23 gives 123, but with
// a stored gross price of 120 it gives 120.
double InvoiceItemsTable::price_of(const Product &product) const {
    if (!gross_mode_) return product.net_price;
    if (product.gross_price.value_or(0.0) > 0) return *product.gross_price;
    return product.net_price * (1 + product.vat_rate.value_or(0.0));
}

void InvoiceItemsTable::set_catalogue(std::vector<Product> products) { catalogue_ = std::move(products); }

// Fills a line from the first product with exactly this name, case included. Quantity and
// description stay as they are. Returns false, with nothing changed, for a row out of range or an
// unknown name.
bool InvoiceItemsTable::fill_from_catalogue(int row, const QString &name) {
    if (row < 0 || row >= rowCount()) return false;
    const auto found = std::find_if(catalogue_.begin(), catalogue_.end(), [&](const Product &p) { return p.name == name; });
    if (found == catalogue_.end()) return false;
    const Product &p = *found;
    {
        const QSignalBlocker block(this);
        set_text(row, Name, p.name);
        set_text(row, Sku, p.sku);
        set_text(row, Pkwiu, p.pkwiu);
        set_text(row, Unit, p.unit.isEmpty() ? QStringLiteral("szt.") : p.unit);
        set_text(row, Price, format_money(price_of(p)));
    }
    // In exempt mode the rate chosen when the row was made stays. Otherwise the name is tried
    // before the fraction, since several rates share the fraction 0.
    if (QComboBox *vat = vat_combo(row); vat && !setup_.exempt_mode) {
        int index = p.vat_rate_name.isEmpty() ? -1 : vat->findText(p.vat_rate_name);
        for (int i = 0; index < 0 && i < vat->count(); ++i) {
            if (std::fabs(vat->itemData(i).toDouble() - p.vat_rate.value_or(0.0)) < 0.001) index = i;
        }
        if (index >= 0) vat->setCurrentIndex(index);
    }
    if (QComboBox *gtu = gtu_combo(row)) gtu->setCurrentIndex(std::max(0, p.gtu.isEmpty() ? 0 : gtu->findData(p.gtu)));
    update_values();
    return true;
}

// Puts the row's selectors behind those of the nearest earlier row, or behind the table itself for
// the first row. Rows have to be chained from top to bottom, as each one builds on the row above.
void InvoiceItemsTable::chain_row_focus(int row) {
    // Row selectors sit right after the table in the Tab order, row by row.
    QWidget *previous = this;
    for (int r = row - 1; r >= 0 && previous == this; --r) {
        // Goes from right to left to find the last selector of that row: the lump sum combo if the
        // column exists, otherwise GTU, then VAT.
        for (int c = lump_sum_column() >= 0 ? lump_sum_column() : int(Gtu); c >= Vat; --c) {
            if (QWidget *w = cellWidget(r, c)) {
                previous = w;
                break;
            }
        }
    }
    const int n = row + 1;
    const struct {
        int column;
        QString name;
    } selectors[] = {{Vat, QStringLiteral("Stawka VAT, pozycja %1").arg(n)},
                     {Gtu, QStringLiteral("GTU, pozycja %1").arg(n)},
                     {lump_sum_column(), QStringLiteral("Ryczałt %, pozycja %1").arg(n)}};
    for (const auto &s : selectors) {
        // The lump sum column is negative when the table does not have it.
        if (s.column < 0) continue;
        if (QWidget *w = cellWidget(row, s.column)) {
            w->setAccessibleName(s.name);
            QWidget::setTabOrder(previous, w);
            previous = w;
        }
    }
}

void InvoiceItemsTable::remove_current_row() {
    const int row = currentRow();
    if (row < 0) return;
    removeRow(row);
    // The rows below have moved up, so their spoken names and Tab order are set again: after
    // removing the second row, "pozycja 3" becomes "pozycja 2".
    for (int r = row; r < rowCount(); ++r) chain_row_focus(r);
    update_values();
}

// These three give null when the cell holds no such combo, for instance for a row out of range,
// and callers test for it.
QComboBox *InvoiceItemsTable::vat_combo(int row) const { return qobject_cast<QComboBox *>(cellWidget(row, Vat)); }
QComboBox *InvoiceItemsTable::gtu_combo(int row) const { return qobject_cast<QComboBox *>(cellWidget(row, Gtu)); }
QComboBox *InvoiceItemsTable::lump_sum_combo(int row) const {
    return setup_.lump_sum_mode ? qobject_cast<QComboBox *>(cellWidget(row, lump_sum_column())) : nullptr;
}

// Returns false and keeps the current rate when the row has no combo or the combo does not offer
// the name.
bool InvoiceItemsTable::select_rate(int row, const QString &name) {
    QComboBox *combo = vat_combo(row);
    const int index = combo ? combo->findText(name) : -1;
    if (index >= 0) combo->setCurrentIndex(index);
    return index >= 0;
}

// The one place that writes the description, so that data, icon and tooltip agree. Two empty
// strings remove the icon and the tooltip.
void InvoiceItemsTable::show_description(int row, const QString &key, const QString &value) {
    QTableWidgetItem *cell = item(row, Name);
    if (!cell) return;
    // Setting data, icon or tooltip also counts as a cell change and would recalculate all rows,
    // though the description has no part in the amounts.
    const QSignalBlocker block(this);
    cell->setData(kKeyRole, key);
    cell->setData(kValueRole, value);
    if (!key.isEmpty() || !value.isEmpty()) {
        cell->setIcon(style()->standardIcon(QStyle::SP_MessageBoxInformation));
        // The tooltip is rich text, so the user's text is escaped; a "<" in it would otherwise be
        // read as markup.
        cell->setToolTip(QStringLiteral("<b>%1</b><br>%2").arg(key.toHtmlEscaped(), value.toHtmlEscaped()));
    } else {
        cell->setIcon(QIcon());
        cell->setToolTip(QString());
    }
}

void InvoiceItemsTable::edit_description(int row) {
    // The context menu passes currentRow(), which is -1 when no cell is current.
    if (row < 0 || row >= rowCount()) return;
    const DraftItem current = row_data(row);
    LineDescriptionDialog dialog(this, current.description_key, current.description_value);
    if (dialog.exec() != QDialog::Accepted) return;
    show_description(row, dialog.key(), dialog.value());
}

void InvoiceItemsTable::pick_product() {
    ProductSelector picker(this);
    if (picker.exec() != QDialog::Accepted || !picker.selected_product()) return;
    const Product product = *picker.selected_product();
    add_row(&product);
}

QMenu *InvoiceItemsTable::make_context_menu(QWidget *parent) {
    auto *menu = new QMenu(parent);
    menu->addAction(QStringLiteral("Wybierz z katalogu"), this, &InvoiceItemsTable::pick_product);
    menu->addAction(QStringLiteral("Dodaj puste"), this, [this] { add_row(); });
    menu->addAction(QStringLiteral("Dodaj/Edytuj Opis"), this, [this] { edit_description(currentRow()); });
    menu->addAction(QStringLiteral("Usuń"), this, &InvoiceItemsTable::remove_current_row);
    return menu;
}

void InvoiceItemsTable::contextMenuEvent(QContextMenuEvent *event) {
    QMenu *menu = make_context_menu(this);
    // popup() returns at once, so the menu has to outlive this function and deletes itself on
    // closing.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

// Plain Enter moves down a row in the same column. With Ctrl, Alt or Meta the key goes to the base
// class like any other key.
void InvoiceItemsTable::keyPressEvent(QKeyEvent *event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (!enter || (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
        QTableWidget::keyPressEvent(event);
        return;
    }
    // Keeps the key from travelling on to the dialog, whose own handler would move the focus once
    // more.
    event->accept();
    // Queued: a cell being typed commits its text first (its delegate queues that too).
    QTimer::singleShot(0, this, [this] {
        const int row = currentRow(), column = std::max(0, currentColumn());
        // On the last row, or in an empty table, Enter leaves for the next widget in the Tab
        // order.
        if (row >= 0 && row + 1 < rowCount()) {
            setCurrentCell(row + 1, column);
            setFocus(Qt::TabFocusReason);
        } else {
            focusNextChild();
        }
    });
}

// Switches how prices are understood. With `convert` the typed prices are rewritten to keep their
// worth: net 100 at 0.23 becomes 123, and 123 divided by 1.23 gives 100 again. Without it the same
// numbers are simply read in the new mode.
void InvoiceItemsTable::set_gross_mode(bool gross, bool convert) {
    if (gross == gross_mode_) return;
    gross_mode_ = gross;
    if (convert) {
        converting_ = true;
        for (int row = 0; row < rowCount(); ++row) {
            bool ok = false;
            const double price = parse_amount(item(row, Price) ? item(row, Price)->text() : QString(), &ok);
            if (!ok) {
                qCWarning(lcItems).noquote() << QStringLiteral("Błąd konwersji wiersza %1: cena nie jest liczbą").arg(row);
                // A price that is not a number stays as typed, and the other rows are still
                // converted.
                continue;
            }
            const double factor = 1 + (vat_combo(row) ? vat_combo(row)->currentData().toDouble() : 0.0);
            // A rate of -1 or lower would mean dividing by zero or turning the sign of the price.
            if (factor <= 0) continue;
            set_text(row, Price, format_money(gross ? price * factor : price / factor));
        }
        converting_ = false;
    }
    update_values();
}

// Hides PKWiU and GTU without clearing them, so row_data() still returns their contents. Leaving
// the mode unlocks the VAT combos of existing rows; new rows follow the mode in make_vat_combo().
void InvoiceItemsTable::set_exempt_mode(bool exempt) {
    const bool was = setup_.exempt_mode;
    setup_.exempt_mode = exempt;
    setColumnHidden(Pkwiu, exempt);
    setColumnHidden(Gtu, exempt);
    if (was && !exempt) {
        for (int row = 0; row < rowCount(); ++row) {
            if (QComboBox *combo = vat_combo(row)) combo->setEnabled(true);
        }
    }
}

// Reads one row back as a draft line, for saving as well as for the totals. Quantity and price
// stay text, and a missing cell gives an empty string.
DraftItem InvoiceItemsTable::row_data(int row) const {
    DraftItem d;
    auto text = [&](int column) { return item(row, column) ? item(row, column)->text() : QString(); };
    d.name = text(Name);
    d.sku = text(Sku);
    d.pkwiu = text(Pkwiu);
    d.unit = text(Unit);
    d.quantity = text(Quantity);
    d.price = text(Price);
    d.vat_rate = 0.0;
    d.vat_rate_name.clear();
    if (QComboBox *vat = vat_combo(row)) {
        d.vat_rate = vat->currentData().toDouble();
        d.vat_rate_name = vat->currentText();
    }
    if (QComboBox *gtu = gtu_combo(row)) d.gtu = gtu->currentData().toString();
    if (QComboBox *lump = lump_sum_combo(row); lump && lump->currentIndex() >= 0) {
        d.lump_sum_rate = lump->currentData().toDouble();
    }
    if (const QTableWidgetItem *name = item(row, Name)) {
        d.description_key = name->data(kKeyRole).toString();
        // The loaded kind is passed on only while the row still shows the rate it was loaded with.
        if (!d.vat_rate_name.isEmpty() && name->data(kKindRateRole).toString() == d.vat_rate_name)
            d.vat_rate_kind = name->data(kKindRole).toString();
        d.description_value = name->data(kValueRole).toString();
        d.corrected_line_id = name->data(kCorrectedLineRole).toLongLong();
    }
    return d;
}

ItemTotals InvoiceItemsTable::totals() const {
    ItemTotals t;
    std::vector<DraftItem> rows;
    for (int row = 0; row < rowCount(); ++row) {
        rows.push_back(row_data(row));
        // One line with such a rate is enough to mark the whole invoice.
        if (is_reverse_charge_rate_name(rows.back().vat_rate_name)) t.reverse_charge = true;
    }
    // The very computation saving stores, so the totals shown are the totals saved.
    const InvoiceAmounts amounts = draft_item_amounts(rows, gross_mode_);
    t.net = amounts.net.to_double();
    t.gross = amounts.gross.to_double();
    return t;
}

// Recomputes all rows together and then reports new totals. The inner block ends before the signal
// is sent, because a blocker still in force would swallow totals_changed as well.
void InvoiceItemsTable::update_values() {
    {
        const QSignalBlocker block(this);
        std::vector<DraftItem> rows;
        for (int row = 0; row < rowCount(); ++row) rows.push_back(row_data(row));
        const InvoiceAmounts amounts = draft_item_amounts(rows, gross_mode_);
        for (int row = 0; row < rowCount(); ++row) {
            const DraftItem &d = rows[size_t(row)];
            bool q_ok = false, p_ok = false;
            parse_amount(d.quantity, &q_ok);
            parse_amount(d.price, &p_ok);
            // A row with an unreadable quantity or price keeps its last shown value while the user
            // is still typing.
            if (!q_ok || !p_ok) continue;
            // The value column shows the gross amount in net mode too. The amounts are taken by
            // row index, so `rows` must hold one entry per table row, in table order.
            set_text(row, value_column(), amounts.lines[size_t(row)].gross.text_pl());
        }
    }
    viewport()->update();
    emit totals_changed();
}

}  // namespace tarvalo::gui
