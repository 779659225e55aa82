#pragma once
// "Stawki opodatkowania": the VAT exemption limits (for taxpayers exempt from
// VAT) and the page of the chosen income-tax form: the lump-sum rate list, the
// scale thresholds and rates, or the linear rate. Rates show in per cent and
// are stored as fractions.
#include "gui_qt/settings/config_section.h"

class QCheckBox;
class QDoubleSpinBox;
class QGroupBox;
class QStackedWidget;

namespace tarvalo::gui {

class RateTable;

class TaxationTab : public ConfigSection {
    Q_OBJECT
public:
    explicit TaxationTab(QWidget *parent = nullptr);

    void load_config(const CompanyConfig *config) override;
    void store_config(CompanyConfig &config) const override;

    // The company's VAT status hides the limits of a VAT payer.
    void set_vat_payer(bool vat_payer);
    // The page of the income-tax form.
    void set_taxation_form(std::optional<TaxationForm> form);

    QGroupBox *limits_group() const { return limits_; }
    QCheckBox *subject_based() const { return subject_based_; }
    QStackedWidget *pages() const { return pages_; }
    QWidget *lump_page() const { return lump_page_; }
    QWidget *scale_page() const { return scale_page_; }
    QWidget *linear_page() const { return linear_page_; }
    RateTable *lump_rates() const { return lump_rates_; }
    // The spin box of a field by its column name ("vat_exemption_limit", "tax_scale_rate_1", ...).
    QDoubleSpinBox *spin(const QString &column) const;

private:
    QGroupBox *limits_ = nullptr;
    QCheckBox *subject_based_ = nullptr;
    QStackedWidget *pages_ = nullptr;
    QWidget *lump_page_ = nullptr;
    QWidget *scale_page_ = nullptr;
    QWidget *linear_page_ = nullptr;
    RateTable *lump_rates_ = nullptr;
    std::vector<std::pair<QString, QDoubleSpinBox *>> spins_;
};

}  // namespace tarvalo::gui
