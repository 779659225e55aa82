#pragma once
// "Program": the program's users and their permissions. Changes take effect at
// once. At least one user always keeps access to the configuration.
#include <QWidget>

class QTableWidget;

namespace tarvalo::gui {

class UsersTab : public QWidget {
    Q_OBJECT
public:
    explicit UsersTab(QWidget *parent = nullptr);

    void load_users();
    void add_user();
    void edit_user();    // the selected row
    void delete_user();  // the selected row, after a question

    QTableWidget *table() const { return table_; }

private:
    qint64 selected_id() const;
    QTableWidget *table_ = nullptr;
};

}  // namespace tarvalo::gui
