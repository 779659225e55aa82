/*
 * Edits the data of a new means of transport as one form. set_vehicle() loads a DraftNewVehicle
 * into the fields and vehicle() reads them back into a new one, so the widgets themselves hold the
 * state. The chosen kind drives show_kind(), which rewords the captions of the usage and number
 * fields.
 */
#include "gui_qt/new_vehicle_part.h"
#include "logic/clock.h"

#include "gui_qt/utils/date_field.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>

namespace tarvalo::gui {

NewVehiclePart::NewVehiclePart(QWidget *parent) : QWidget(parent) {
    auto *form = new QFormLayout(this);
    form->addRow(new QLabel(QStringLiteral("<b>Dla nowego środka transportu:</b>")));
    line_ = new QSpinBox;
    line_->setObjectName(QStringLiteral("newVehicleLineSpin"));
    line_->setRange(1, 10000);
    form->addRow(QStringLiteral("Wiersz faktury:"), line_);
    first_use_ = polish_date_field(new QDateEdit(tarvalo::clock::today()));
    first_use_->setObjectName(QStringLiteral("newVehicleFirstUseEdit"));
    form->addRow(QStringLiteral("Data dopuszczenia do użytku:"), first_use_);
    kind_ = new QComboBox;
    kind_->setObjectName(QStringLiteral("newVehicleKindCombo"));
    // The second argument is the code kept in the draft's kind; the Polish text is only for
    // display.
    kind_->addItem(QStringLiteral("pojazd lądowy"), QStringLiteral("LAND"));
    kind_->addItem(QStringLiteral("jednostka pływająca"), QStringLiteral("WATER"));
    kind_->addItem(QStringLiteral("statek powietrzny"), QStringLiteral("AIR"));
    form->addRow(QStringLiteral("Rodzaj:"), kind_);
    usage_label_ = new QLabel;
    usage_ = new QLineEdit;
    usage_->setObjectName(QStringLiteral("newVehicleUsageEdit"));
    usage_label_->setBuddy(usage_);
    form->addRow(usage_label_, usage_);
    number_label_ = new QLabel;
    number_ = new QLineEdit;
    number_->setObjectName(QStringLiteral("newVehicleNumberEdit"));
    number_label_->setBuddy(number_);
    form->addRow(number_label_, number_);
    art_42_5_ = new QCheckBox(QStringLiteral("Obowiązek, o którym mowa w art. 42 ust. 5 ustawy"));
    art_42_5_->setObjectName(QStringLiteral("newVehicleArt425Check"));
    form->addRow(art_42_5_);
    connect(kind_, &QComboBox::currentIndexChanged, this, &NewVehiclePart::show_kind);
    // The items were added before the signal was connected, so the first captions have to be set
    // by hand.
    show_kind();
}

// Only the captions change; text already typed is kept. WATER, for example, gives "Liczba godzin
// roboczych:" and "Numer kadłuba:".
void NewVehiclePart::show_kind() {
    const QString kind = kind_->currentData().toString();
    const bool land = kind == QLatin1String("LAND");
    usage_label_->setText(land ? QStringLiteral("Przebieg:") : QStringLiteral("Liczba godzin roboczych:"));
    number_label_->setText(land ? QStringLiteral("Numer VIN:")
                                : kind == QLatin1String("WATER") ? QStringLiteral("Numer kadłuba:")
                                                                 : QStringLiteral("Numer fabryczny:"));
}

// Copies the fields as they stand, without trimming or checking the texts.
DraftNewVehicle NewVehiclePart::vehicle(bool on) const {
    DraftNewVehicle v;
    v.on = on;
    v.line = line_->value();
    v.first_use = first_use_->date();
    v.kind = kind_->currentData().toString();
    v.usage = usage_->text();
    v.number = number_->text();
    v.art_42_5 = art_42_5_->isChecked();
    return v;
}

void NewVehiclePart::set_vehicle(const DraftNewVehicle &v) {
    line_->setValue(v.line);
    // An invalid date leaves the date on display, which is today in a newly built form.
    if (v.first_use.isValid()) first_use_->setDate(v.first_use);
    // findData() returns -1 for an unknown or empty kind, and max(0, -1) then selects the first
    // entry, LAND, so a kind is always selected.
    kind_->setCurrentIndex(std::max(0, kind_->findData(v.kind)));
    usage_->setText(v.usage);
    number_->setText(v.number);
    art_42_5_->setChecked(v.art_42_5);
}

}  // namespace tarvalo::gui
