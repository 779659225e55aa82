#pragma once
// The list of VAT rates ("Stawki VAT") or lump-sum rates (the lump-sum page of
// "Stawki opodatkowania") with adding and deleting, which take effect at once.
// An empty VAT list is filled with the default rates when it is read, so the
// editor never runs out of rates.
#include <QWidget>

class QPushButton;
class QTableWidget;

namespace tarvalo::gui {

enum class RateKind { Vat, LumpSum };

class RateTable : public QWidget {
    Q_OBJECT
public:
    explicit RateTable(RateKind kind, QWidget *parent = nullptr);

    // Reads the rates in storage order (VAT: seeding the defaults into an empty table).
    void load();
    // Asks for the name and the value (a fraction: "0,23" or "0.23") and stores the rate.
    void add_rate();
    // Deletes the selected rate after a question.
    void delete_rate();

    QTableWidget *table() const { return table_; }
    QPushButton *add_button() const { return add_; }
    QPushButton *delete_button() const { return delete_; }

private:
    RateKind kind_;
    QTableWidget *table_ = nullptr;
    QPushButton *add_ = nullptr;
    QPushButton *delete_ = nullptr;
};

// A rate as the lists show it: the shortest decimal that reads back as the
// stored number, with at least one decimal ("0.23", "0.0").
QString shortest_rate_text(double rate);

}  // namespace tarvalo::gui
