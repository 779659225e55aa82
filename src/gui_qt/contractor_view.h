#pragma once
// The contractors screen: the list of every contractor with adding (by hand or
// from the registers by NIP), editing and deleting.
#include <QVariantMap>
#include <QWidget>
#include <optional>

class QTableWidget;

namespace tarvalo::gui {
class TableColumnManager;
}

namespace tarvalo::gui {

class ContractorView : public QWidget {
    Q_OBJECT
public:
    explicit ContractorView(QWidget *parent = nullptr);

    QTableWidget *table() const { return table_; }
    // Id of the contractor shown in `row`, or 0.
    qint64 contractor_id_at(int row) const;

public slots:
    void load_data();
    void online_search();
    void add_manually();
    void edit_contractor(qint64 id);
    void delete_contractor(qint64 id);

private:
    void open_form(const QVariantMap &data, std::optional<qint64> id);
    void save_contractor(const QVariantMap &data, std::optional<qint64> id);
    void show_context_menu(const QPoint &pos);

    QTableWidget *table_ = nullptr;
    TableColumnManager *columns_ = nullptr;  // a child of the table
};

}  // namespace tarvalo::gui
