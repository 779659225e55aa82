#pragma once
// "Dane Firmy": the company's data, taxation form and VAT status, with the
// controls that depend on them (the person's fields, the cash method, the
// settlement method and the exemption basis).
#include "gui_qt/settings/config_section.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;

namespace tarvalo::gui {

class OptionalDateEdit;
class TaxOfficeCombo;

class CompanyTab : public ConfigSection {
    Q_OBJECT
public:
    explicit CompanyTab(QWidget *parent = nullptr);

    void load_config(const CompanyConfig *config) override;
    void store_config(CompanyConfig &config) const override;
    std::optional<FormProblem> check() const override;

    bool is_vat_payer() const;
    std::optional<TaxationForm> taxation_form() const;

    // The account number field's rule on every edit by the user.
    void format_bank_account();

    QCheckBox *natural_person() const { return natural_person_; }
    QWidget *person_group() const { return person_group_; }
    OptionalDateEdit *birth_date() const { return birth_date_; }
    OptionalDateEdit *activity_start() const { return activity_start_; }
    TaxOfficeCombo *tax_office() const { return tax_office_; }
    QLineEdit *bank_account() const { return bank_account_; }
    QComboBox *taxation_form_combo() const { return taxation_form_; }
    QCheckBox *vat_payer() const { return vat_payer_; }
    QCheckBox *cash_method() const { return cash_method_; }
    QWidget *settlement_group() const { return settlement_group_; }
    QComboBox *settlement_method() const { return settlement_method_; }
    QWidget *exemption_group() const { return exemption_group_; }
    QComboBox *exemption_type() const { return exemption_type_; }
    QLineEdit *exemption_basis() const { return exemption_basis_; }
    // The line edit of a company field by its column name ("company_name", "nip", ...).
    QLineEdit *line(const QString &column) const;

signals:
    void vat_payer_changed(bool vat_payer);
    void taxation_form_changed(std::optional<TaxationForm> form);

private:
    void update_dependent();

    QCheckBox *natural_person_ = nullptr;
    QWidget *person_group_ = nullptr;
    OptionalDateEdit *birth_date_ = nullptr;
    OptionalDateEdit *activity_start_ = nullptr;
    TaxOfficeCombo *tax_office_ = nullptr;
    QLineEdit *bank_account_ = nullptr;
    QPlainTextEdit *court_info_ = nullptr;
    QComboBox *taxation_form_ = nullptr;
    QCheckBox *vat_payer_ = nullptr;
    QCheckBox *cash_method_ = nullptr;
    QWidget *settlement_group_ = nullptr;
    QComboBox *settlement_method_ = nullptr;
    QWidget *exemption_group_ = nullptr;
    QComboBox *exemption_type_ = nullptr;
    QLineEdit *exemption_basis_ = nullptr;
    std::vector<std::pair<QString, QLineEdit *>> lines_;  // column name -> field
};

}  // namespace tarvalo::gui
