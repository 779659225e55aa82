#pragma once
// "Wyciąg bankowy": the imported entries not booked yet, each with its proposal
// ("Dopasowane", "Do sprawdzenia", "Bez dopasowania") and the documents it would
// settle; the user ticks the ones to book, may type other document numbers, and
// the ticked entries become payment rows in one transaction.
#include <QDialog>

class QPushButton;
class QTableWidget;

namespace tarvalo {
class Session;
}

namespace tarvalo::gui {

class BankStatementDialog : public QDialog {
    Q_OBJECT
public:
    enum Column { Book, Date, Amount, Counterparty, Title, State, Documents, ColumnCount };

    explicit BankStatementDialog(QWidget *parent = nullptr);

    QTableWidget *table() const { return table_; }
    QPushButton *book_button() const { return book_; }
    int booked() const { return booked_; }  // entries booked while the dialog was open

    // Reads the unbooked entries anew.
    void reload();
    // Books the ticked rows; a row that cannot be booked is named, selected, and nothing is booked.
    void book_ticked();

private:
    void refuse(Session &s, int row, const QString &why);

    QTableWidget *table_ = nullptr;
    QPushButton *book_ = nullptr;
    QList<qint64> ids_;  // entry id of each row
    int booked_ = 0;
};

}  // namespace tarvalo::gui
