#pragma once
// The product form. Purchase price, markup, margin, net and gross sales price
// are kept consistent as the user types: the field that was edited drives the
// others; writing a field from the recalculation never starts another one.
#include "database/models.h"

#include <QDialog>
#include <QVariantMap>
#include <optional>

class QComboBox;
class QFormLayout;
class QLineEdit;
class QRadioButton;

namespace tarvalo::gui {

class ProductDialog : public QDialog {
    Q_OBJECT
public:
    enum class Trigger { Net, Gross, Purchase, Markup, Margin, Rate, Initial };

    explicit ProductDialog(QWidget *parent = nullptr, const std::optional<Product> &product = std::nullopt);

    // Keys "name", "sku", "pkwiu", "gtu", "unit", "purchase_net_price", "vat_rate", "vat_rate_name",
    // "net_price", "gross_price", "is_gross_mode". Throws std::invalid_argument
    // (a Polish message) when a price field holds something that is not a number.
    QVariantMap get_data() const;

    void recalculate(Trigger trigger);
    // Save is refused while the name is empty or a price is unreadable: the form
    // stays open with everything typed and the cursor in the field at fault.
    void done(int result) override;

private:
    void apply_mode();
    double selected_rate() const;
    bool gross_mode() const;

    bool adding_ = true;
    QString stored_gtu_;
    bool updating_ = false;
    // The markup or margin the user typed last sets the price until a price is
    // typed: a new VAT rate recomputes the price from it, not it from the price.
    Trigger price_driver_ = Trigger::Initial;

    QFormLayout *form_ = nullptr;
    QLineEdit *name_ = nullptr;
    QLineEdit *sku_ = nullptr;
    QLineEdit *pkwiu_ = nullptr;
    QComboBox *gtu_ = nullptr;
    QLineEdit *unit_ = nullptr;
    QLineEdit *purchase_ = nullptr;
    QLineEdit *markup_ = nullptr;
    QLineEdit *margin_ = nullptr;
    QComboBox *vat_ = nullptr;
    QRadioButton *from_net_ = nullptr;
    QRadioButton *from_gross_ = nullptr;
    QLineEdit *net_ = nullptr;
    QLineEdit *gross_ = nullptr;
};

}  // namespace tarvalo::gui
