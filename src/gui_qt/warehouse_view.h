#pragma once
// The products screen: the catalogue with adding, editing and deleting.
#include <QVariantMap>
#include <QWidget>
#include <optional>

class QTableWidget;

namespace tarvalo::gui {
class TableColumnManager;
}

namespace tarvalo::gui {

class WarehouseView : public QWidget {
    Q_OBJECT
public:
    explicit WarehouseView(QWidget *parent = nullptr);

    QTableWidget *table() const { return table_; }
    qint64 product_id_at(int row) const;

public slots:
    void load_data();
    void add_product();
    void edit_product(qint64 id);
    void delete_product(qint64 id);

private:
    void open_form(std::optional<qint64> id);
    void show_context_menu(const QPoint &pos);

    QTableWidget *table_ = nullptr;
    TableColumnManager *columns_ = nullptr;  // a child of the table
};

}  // namespace tarvalo::gui
