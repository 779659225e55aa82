#pragma once
// The part of "Szczegóły Oznaczeń" for an intra-Community supply of a new
// means of transport: the invoice line, the day it was admitted to use, its
// kind with the mileage or hours of use, its VIN (hull, serial) number and the
// art. 42 ust. 5 obligation.
#include "invoicing/invoice_draft.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QSpinBox;

namespace tarvalo::gui {

class NewVehiclePart : public QWidget {
    Q_OBJECT
public:
    explicit NewVehiclePart(QWidget *parent = nullptr);

    QSpinBox *line_spin() const { return line_; }
    QDateEdit *first_use_edit() const { return first_use_; }
    QComboBox *kind_combo() const { return kind_; }
    QLineEdit *usage_edit() const { return usage_; }
    QLineEdit *number_edit() const { return number_; }
    QCheckBox *art_42_5_box() const { return art_42_5_; }

    // The data shown (`on` is the caller's box).
    DraftNewVehicle vehicle(bool on) const;
    void set_vehicle(const DraftNewVehicle &v);

private:
    void show_kind();

    QSpinBox *line_ = nullptr;
    QDateEdit *first_use_ = nullptr;
    QComboBox *kind_ = nullptr;
    QLabel *usage_label_ = nullptr;
    QLineEdit *usage_ = nullptr;
    QLabel *number_label_ = nullptr;
    QLineEdit *number_ = nullptr;
    QCheckBox *art_42_5_ = nullptr;
};

}  // namespace tarvalo::gui
