#pragma once
// "Baza Danych": a backup of the database file, restoring a backup in its
// place, and emptying the database. Each asks first where it replaces data.
#include <QWidget>

namespace tarvalo::gui {

class DatabaseTab : public QWidget {
    Q_OBJECT
public:
    explicit DatabaseTab(QWidget *parent = nullptr);

    void backup();
    void restore();
    void reset();

signals:
    // The database was emptied: the screen shows it anew.
    void database_reset();
};

}  // namespace tarvalo::gui
