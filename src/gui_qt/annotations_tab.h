#pragma once
// The editor's tab "KSeF / Opcje": the annotation boxes of FA(3) (split
// payment, cash method, reverse charge, margin procedure, exemption with its
// legal basis, simplified triangular procedure, a new means of transport with
// its data), which exclude one another, plus order and contract terms and the
// company's registers for display.
#include "invoicing/invoice_draft.h"

#include <QDate>
#include <QString>
#include <QWidget>
#include <optional>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;

namespace tarvalo::gui {

struct AnnotationsSetup {
    bool has_company = false;
    bool vat_payer = true;
    bool sales = true;
    bool cash_method = false;     // the company settles VAT by the cash method
    bool exempt_mode = false;     // the editor's exempt mode at construction
    QString exemption_basis_type;  // the company's basis code and text
    QString exemption_basis;
};

// A reference of the transaction terms: number and date, or none.
struct TermsReference {
    bool on = false;
    QString number;
    QDate date;
};

class NewVehiclePart;

class AnnotationsTab : public QWidget {
    Q_OBJECT
public:
    explicit AnnotationsTab(const AnnotationsSetup &setup, QWidget *parent = nullptr);

    QCheckBox *split_payment_box() const { return split_; }
    QCheckBox *cash_box() const { return cash_; }
    QCheckBox *reverse_charge_box() const { return reverse_; }
    QCheckBox *margin_box() const { return margin_; }
    QCheckBox *exemption_box() const { return exempt_; }
    QCheckBox *triangular_box() const { return triangular_; }
    QCheckBox *new_vehicle_box() const { return new_vehicle_; }
    NewVehiclePart *new_vehicle_part() const { return vehicle_part_; }
    QComboBox *basis_combo() const { return basis_; }
    QLineEdit *provision_edit() const { return provision_; }
    QComboBox *margin_combo() const { return margin_type_; }
    QCheckBox *order_box() const { return order_; }
    QCheckBox *contract_box() const { return contract_; }
    QLineEdit *order_number_edit() const { return order_number_; }
    QLineEdit *contract_number_edit() const { return contract_number_; }
    QDateEdit *order_date_edit() const { return order_date_; }
    QDateEdit *contract_date_edit() const { return contract_date_; }
    QLineEdit *bdo_edit() const { return bdo_; }
    QLineEdit *krs_edit() const { return krs_; }

    // Reverse charge follows the item rates: locked on while a row has a
    // reverse-charge rate, released (and cleared) otherwise.
    void follow_rates(bool reverse_charge_rate);
    // A purchase from a supplier that is not a VAT payer is exempt.
    void set_exempt_from_supplier(bool exempt);

    // Codes of the chosen entries ("" for the empty one).
    QString basis_code() const;
    QString margin_code() const;
    // Selects the entry whose code, or whose display text, equals `value`.
    void select_basis(const QString &value);
    void select_margin(const QString &value);
    TermsReference order() const;
    TermsReference contract() const;
    void set_order(const TermsReference &ref);
    void set_contract(const TermsReference &ref);
    DraftNewVehicle new_vehicle() const;
    void set_new_vehicle(const DraftNewVehicle &v);

private:
    void on_margin(bool on);
    void on_exemption(bool on);
    void on_reverse_charge(bool on);
    void on_cash(bool on);
    void unlock_exemption();
    void show_terms();

    AnnotationsSetup setup_;
    QCheckBox *split_ = nullptr;
    QCheckBox *cash_ = nullptr;
    QCheckBox *reverse_ = nullptr;
    QCheckBox *margin_ = nullptr;
    QCheckBox *exempt_ = nullptr;
    QCheckBox *triangular_ = nullptr;
    QCheckBox *new_vehicle_ = nullptr;
    NewVehiclePart *vehicle_part_ = nullptr;
    QWidget *exemption_part_ = nullptr;
    QWidget *margin_part_ = nullptr;
    QComboBox *basis_ = nullptr;
    QLineEdit *provision_ = nullptr;
    QComboBox *margin_type_ = nullptr;
    QCheckBox *order_ = nullptr;
    QCheckBox *contract_ = nullptr;
    QLineEdit *order_number_ = nullptr;
    QLineEdit *contract_number_ = nullptr;
    QDateEdit *order_date_ = nullptr;
    QDateEdit *contract_date_ = nullptr;
    QList<QWidget *> order_widgets_, contract_widgets_;
    QLineEdit *bdo_ = nullptr;
    QLineEdit *krs_ = nullptr;
};

}  // namespace tarvalo::gui
