#pragma once
// The list of VAT rates ("Stawki VAT") or lump-sum rates (the lump-sum page of
// "Stawki opodatkowania") with adding and deleting, which take effect at once.
// An empty VAT list is filled with the default rates when it is read, so the
// editor never runs out of rates. A value is typed in per cent (0 to 100), a
// name is a rate's own, a new VAT rate of 0 % needs its kind chosen; a rate a
// stored line uses is not deleted (a VAT rate is hidden from new invoices instead).
#include <QWidget>

class QPushButton;
class QTableWidget;

namespace tarvalo::gui {

enum class RateKind { Vat, LumpSum };

class RateTable : public QWidget {
    Q_OBJECT
public:
    explicit RateTable(gui::RateKind kind, QWidget *parent = nullptr);

    // Reads the rates in storage order (VAT: seeding the defaults into an empty table).
    void load();
    // Asks for the name, the value (per cent: "23" or "8,5") and for a VAT rate of 0 % its kind, and stores the rate.
    void add_rate();
    // Deletes the selected rate after a question; a VAT rate in use is hidden instead, a hidden one restored.
    void delete_rate();

    QTableWidget *table() const { return table_; }
    QPushButton *add_button() const { return add_; }
    QPushButton *delete_button() const { return delete_; }

private:
    gui::RateKind kind_;
    QTableWidget *table_ = nullptr;
    QPushButton *add_ = nullptr;
    QPushButton *delete_ = nullptr;
};

// A rate as the lists show it: the shortest decimal that reads back as the
// stored number, with at least one decimal ("0.23", "0.0").
QString shortest_rate_text(double rate);

}  // namespace tarvalo::gui
