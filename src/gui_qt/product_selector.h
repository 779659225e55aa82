#pragma once
// The product picker of the invoice editor: the catalogue with a search field,
// choosing one product, or creating a new one on the spot. It keeps one
// database session while open; the product it returns was read in it.
#include "database/models.h"
#include "database/session.h"

#include <QDialog>
#include <optional>
#include <vector>

class QLineEdit;
class QTableWidget;

namespace tarvalo::gui {

class ProductSelector : public QDialog {
    Q_OBJECT
public:
    explicit ProductSelector(QWidget *parent = nullptr);

    // The chosen product after acceptance, none otherwise.
    const std::optional<Product> &selected_product() const { return selected_; }
    QTableWidget *table() const { return table_; }
    QLineEdit *search_field() const { return search_; }

public slots:
    void choose();
    void add_new_product();
    void done(int result) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void read_products();
    void show_matching(const QString &text);

    std::optional<Session> session_;
    std::vector<Product> products_;
    std::optional<Product> selected_;
    QLineEdit *search_ = nullptr;
    QTableWidget *table_ = nullptr;
};

}  // namespace tarvalo::gui
