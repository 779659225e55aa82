#pragma once
// The item table of the invoice editor: one row per line with its rate, GTU
// and lump-sum selectors, the line's gross value, a hidden additional
// description on the name cell, and the context menu that adds rows from the
// catalogue. Prices are read as typed; the table only computes totals.
#include "database/models.h"
#include "invoicing/invoice_draft.h"

#include <QTableWidget>
#include <optional>
#include <vector>

class QComboBox;
class QMenu;

namespace tarvalo::gui {

struct ItemsTableSetup {
    std::vector<VatRate> vat_rates;
    std::vector<LumpSumRate> lump_sum_rates;
    bool lump_sum_mode = false;
    bool company_vat_payer = true;
    bool exempt_mode = false;
    double default_lump_sum_rate = 0.12;
};

struct ItemTotals {
    double net = 0.0;
    double gross = 0.0;
    bool reverse_charge = false;  // some row's rate belongs to the reverse-charge family
};

class InvoiceItemsTable : public QTableWidget {
    Q_OBJECT
public:
    enum Column { Name, Sku, Pkwiu, Unit, Quantity, Price, Vat, Gtu };

    explicit InvoiceItemsTable(const ItemsTableSetup &setup, QWidget *parent = nullptr);

    int lump_sum_column() const { return setup_.lump_sum_mode ? Gtu + 1 : -1; }
    int value_column() const { return columnCount() - 1; }

    // Adds a row, empty or from a catalogue product; returns its index.
    int add_row(const Product *product = nullptr);
    // Adds a row holding a loaded line as its texts say.
    int add_draft_row(const DraftItem &item);
    void remove_current_row();
    void edit_description(int row);
    void pick_product();
    // The context menu: "Wybierz z katalogu", "Dodaj puste", "Dodaj/Edytuj Opis", "Usuń".
    QMenu *make_context_menu(QWidget *parent);

    bool gross_mode() const { return gross_mode_; }
    // `convert` rewrites every price for the new mode (the user switched it);
    // without it the typed prices stay as they are.
    void set_gross_mode(bool gross, bool convert);
    bool exempt_mode() const { return setup_.exempt_mode; }
    // Exempt mode of a purchase follows its supplier: only rows added
    // afterwards take the exempt rate; typed rows keep theirs.
    void set_exempt_mode(bool exempt);

    ItemTotals totals() const;
    // One row as typed: the texts, the selectors' values and the hidden description.
    DraftItem row_data(int row) const;
    QComboBox *vat_combo(int row) const;
    QComboBox *gtu_combo(int row) const;
    QComboBox *lump_sum_combo(int row) const;
    // Selects the rate by its name; false when the selector has no such entry.
    bool select_rate(int row, const QString &name);

    const ItemsTableSetup &setup() const { return setup_; }
    // The products a line's name completes from as it is typed; a chosen
    // completion fills the line as "Dodaj z katalogu" would.
    void set_catalogue(std::vector<Product> products);
    const std::vector<Product> &catalogue() const { return catalogue_; }
    // Fills `row` from the catalogue product named `name`; false when there is none.
    bool fill_from_catalogue(int row, const QString &name);

signals:
    void totals_changed();

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;
    // Enter (also in a cell being typed) goes to the same column of the next
    // row; from the last row the focus moves on past the table.
    void keyPressEvent(QKeyEvent *event) override;

private:
    QComboBox *make_vat_combo(int row, double target, const QString &wanted_name);
    QComboBox *make_gtu_combo(int row, const QString &code);
    QComboBox *make_lump_sum_combo(int row, std::optional<double> rate);
    void set_text(int row, int column, const QString &text);
    void show_description(int row, const QString &key, const QString &value);
    void chain_row_focus(int row);
    // A product's unit price in the table's price mode.
    double price_of(const Product &product) const;
    void update_values();

    ItemsTableSetup setup_;
    std::vector<Product> catalogue_;
    bool gross_mode_ = false;
    bool converting_ = false;
};

}  // namespace tarvalo::gui
