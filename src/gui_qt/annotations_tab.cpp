/*
 * Builds the options tab in code and keeps its annotation boxes consistent with one another. The
 * constructor creates the widgets, sets the starting ticks from `setup_`, then connects the boxes
 * to the on_... methods and runs these once, so the starting state passes through the same rules
 * as a later click. The rules meet at the exemption box: reverse charge and the cash method each
 * clear and lock it, and `unlock_exemption` decides what it returns to. The setters mostly change
 * a tick and let its toggled signal show, hide or empty the dependent fields.
 */
#include "gui_qt/annotations_tab.h"
#include "logic/clock.h"

#include "gui_qt/new_vehicle_part.h"
#include "gui_qt/utils/date_field.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace tarvalo::gui {

namespace {
// The box is created without a parent; the layout it is added to hands it to the widget that owns
// the layout, which then deletes it. The text behind `name` is copied, so a temporary buffer is
// enough.
QCheckBox *box(const QString &text, const char *name) {
    auto *b = new QCheckBox(text);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

// The code is tried first and the shown text second, so "UZYWANE" and "towary używane" both select
// entry 1 of the margin list. When neither matches, findText gives -1 and max(0, -1) falls back to
// entry 0, the blank one; an unknown value therefore clears the choice instead of keeping the old
// one.
void select_by_code_or_text(QComboBox *combo, const QString &value) {
    int index = combo->findData(value);
    if (index < 0) index = combo->findText(value);
    combo->setCurrentIndex(std::max(0, index));
}
}  // namespace

// `setup_` is copied because the rules go on reading the VAT status and the exemption basis long
// after construction. The ticks are set before any signal is connected, so no reaction runs while
// only some of the boxes have their starting state.
AnnotationsTab::AnnotationsTab(const AnnotationsSetup &setup, QWidget *parent) : QWidget(parent), setup_(setup) {
    auto *layout = new QVBoxLayout(this);

    auto *flags = new QGroupBox(QStringLiteral("Adnotacje / Oznaczenia"));
    auto *flags_layout = new QVBoxLayout(flags);
    split_ = box(QStringLiteral("MPP (Podzielona płatność)"), "splitPaymentCheck");
    cash_ = box(QStringLiteral("Metoda Kasowa"), "cashMethodCheck");
    reverse_ = box(QStringLiteral("Odwrotne obciążenie"), "reverseChargeCheck");
    margin_ = box(QStringLiteral("Procedura Marży"), "marginCheck");
    exempt_ = box(QStringLiteral("Zwolnienie z VAT (P_19)"), "exemptionCheck");
    triangular_ = box(QStringLiteral("Procedura uproszczona – transakcja trójstronna (P_23)"), "triangularCheck");
    triangular_->setToolTip(QStringLiteral("Faktura drugiego w kolejności podatnika w procedurze uproszczonej "
                                           "(art. 135–138 ustawy o VAT)"));
    new_vehicle_ = box(QStringLiteral("Wewnątrzwspólnotowa dostawa nowych środków transportu (P_22)"), "newVehicleCheck");
    for (QCheckBox *b : {split_, cash_, reverse_, margin_, exempt_, triangular_, new_vehicle_}) flags_layout->addWidget(b);
    layout->addWidget(flags);

    auto *details = new QGroupBox(QStringLiteral("Szczegóły Oznaczeń"));
    auto *details_layout = new QVBoxLayout(details);
    // Heading and fields share one container, so `on_exemption` shows or hides them with a single
    // call.
    exemption_part_ = new QWidget;
    auto *exemption_form = new QFormLayout(exemption_part_);
    exemption_form->addRow(new QLabel(QStringLiteral("<b>Dla Zwolnienia z VAT:</b>")));
    basis_ = new QComboBox;
    basis_->setObjectName(QStringLiteral("exemptionBasisCombo"));
    // The blank entry has to stay at index 0: unticking the box and an unmatched value in
    // `select_basis` both select index 0 to mean "no basis chosen".
    basis_->addItem(QString(), QString());
    basis_->addItem(QStringLiteral("Przepis ustawy albo aktu wydanego na podstawie ustawy, na podstawie którego "
                                   "podatnik stosuje zwolnienie od podatku"),
                    QStringLiteral("USTAWA"));
    basis_->addItem(QStringLiteral("Przepis dyrektywy 2006/112/WE, który zwalnia od podatku taką dostawę towarów "
                                   "lub takie świadczenie usług"),
                    QStringLiteral("DYREKTYWA"));
    basis_->addItem(QStringLiteral("Inna podstawa prawna wskazująca na to, że dostawa towarów lub świadczenie "
                                   "usług korzysta ze zwolnienia"),
                    QStringLiteral("INNE"));
    exemption_form->addRow(QStringLiteral("Podstawa (Typ):"), basis_);
    provision_ = new QLineEdit;
    provision_->setObjectName(QStringLiteral("exemptionProvisionEdit"));
    provision_->setPlaceholderText(QStringLiteral("Podstawa prawna (Art / Przepis)"));
    exemption_form->addRow(QStringLiteral("Przepis:"), provision_);
    details_layout->addWidget(exemption_part_);

    margin_part_ = new QWidget;
    auto *margin_form = new QFormLayout(margin_part_);
    margin_form->addRow(new QLabel(QStringLiteral("<b>Dla Marży:</b>")));
    margin_type_ = new QComboBox;
    margin_type_->setObjectName(QStringLiteral("marginTypeCombo"));
    margin_type_->addItem(QString(), QString());
    margin_type_->addItem(QStringLiteral("towary używane"), QStringLiteral("UZYWANE"));
    margin_type_->addItem(QStringLiteral("dzieła sztuki"), QStringLiteral("DZIELA"));
    margin_type_->addItem(QStringLiteral("przedmioty kolekcjonerskie i antyki"), QStringLiteral("ANTYKI"));
    margin_type_->addItem(QStringLiteral("biura podróży"), QStringLiteral("TURYSTYKA"));
    margin_form->addRow(QStringLiteral("Typ procedury:"), margin_type_);
    details_layout->addWidget(margin_part_);
    vehicle_part_ = new NewVehiclePart;
    details_layout->addWidget(vehicle_part_);
    layout->addWidget(details);

    auto *terms = new QGroupBox(QStringLiteral("Warunki Transakcji (Zamówienie / Umowa)"));
    auto *terms_grid = new QGridLayout(terms);
    // Builds one grid row and stores the new widgets through the reference parameters, so the same
    // code fills the order and the contract members. The prefix gives the object names: "order"
    // yields orderCheck, orderNumberEdit and orderDateEdit.
    auto terms_row = [&](int row, const QString &title, const QString &tooltip, const QString &placeholder,
                         const char *prefix, QCheckBox *&check, QLineEdit *&number, QDateEdit *&date,
                         QList<QWidget *> &widgets) {
        check = box(title, (QByteArray(prefix) + "Check").constData());
        check->setToolTip(tooltip);
        auto *number_label = new QLabel(QStringLiteral("Nr:"));
        number = new QLineEdit;
        number->setObjectName(QString::fromLatin1(prefix) + QStringLiteral("NumberEdit"));
        number->setPlaceholderText(placeholder);
        number_label->setBuddy(number);
        auto *date_label = new QLabel(QStringLiteral("Data w.:"));
        date = polish_date_field(new QDateEdit(tarvalo::clock::today()));
        date->setObjectName(QString::fromLatin1(prefix) + QStringLiteral("DateEdit"));
        date_label->setBuddy(date);
        // The number and the date tell the reader what they belong to.
        number->setAccessibleName(title + QStringLiteral(": Nr:"));
        date->setAccessibleName(title + QStringLiteral(": Data w.:"));
        terms_grid->addWidget(check, row, 0);
        terms_grid->addWidget(number_label, row, 1);
        terms_grid->addWidget(number, row, 2);
        terms_grid->addWidget(date_label, row, 3);
        terms_grid->addWidget(date, row, 4);
        // The checkbox is left out of the list on purpose: `show_terms` hides what is listed here,
        // and the box must stay visible to bring the row back.
        widgets = {number_label, number, date_label, date};
    };
    terms_row(0, QStringLiteral("Zamówienie"), QStringLiteral("Zaznacz, jeśli chcesz dodać numer i datę zamówienia"),
              QStringLiteral("Nr zamówienia"), "order", order_, order_number_, order_date_, order_widgets_);
    terms_row(1, QStringLiteral("Umowa"), QStringLiteral("Zaznacz, jeśli chcesz dodać numer i datę umowy"),
              QStringLiteral("Nr umowy"), "contract", contract_, contract_number_, contract_date_,
              contract_widgets_);
    terms_grid->setColumnStretch(2, 1);
    layout->addWidget(terms);

    auto *registers = new QGroupBox(QStringLiteral("Rejestry (Informacyjnie)"));
    auto *registers_form = new QFormLayout(registers);
    bdo_ = new QLineEdit;
    bdo_->setObjectName(QStringLiteral("bdoEdit"));
    bdo_->setPlaceholderText(QStringLiteral("BDO"));
    registers_form->addRow(QStringLiteral("BDO:"), bdo_);
    krs_ = new QLineEdit;
    krs_->setObjectName(QStringLiteral("krsEdit"));
    krs_->setPlaceholderText(QStringLiteral("KRS"));
    registers_form->addRow(QStringLiteral("KRS:"), krs_);
    layout->addWidget(registers);
    layout->addStretch();

    // Initial state, before the reactions are connected.
    if (setup_.has_company) {
        // The cash method depends on the VAT status alone, not on the income-tax form.
        cash_->setChecked(setup_.sales && setup_.cash_method && setup_.vat_payer);
        // A company that is not a VAT payer is always exempt, so the exemption is ticked and
        // locked and the cash method is switched off. Nothing in this class enables the cash box
        // again afterwards.
        if (!setup_.vat_payer) {
            cash_->setChecked(false);
            cash_->setEnabled(false);
            exempt_->setChecked(true);
            exempt_->setEnabled(false);
        }
        if (setup_.sales) {
            select_basis(setup_.exemption_basis_type);
            provision_->setText(setup_.exemption_basis);
        }
    } else if (setup_.exempt_mode) {
        // `exempt_mode` counts only when there is no company; otherwise the company's VAT status
        // decides.
        exempt_->setChecked(true);
    }

    connect(margin_, &QCheckBox::toggled, this, &AnnotationsTab::on_margin);
    connect(exempt_, &QCheckBox::toggled, this, &AnnotationsTab::on_exemption);
    connect(reverse_, &QCheckBox::toggled, this, &AnnotationsTab::on_reverse_charge);
    connect(cash_, &QCheckBox::toggled, this, &AnnotationsTab::on_cash);
    connect(new_vehicle_, &QCheckBox::toggled, vehicle_part_, &QWidget::setVisible);
    // The new vehicle box starts unticked and so emits no toggled signal; the part has to be
    // hidden by hand once.
    vehicle_part_->setVisible(false);
    connect(order_, &QCheckBox::toggled, this, &AnnotationsTab::show_terms);
    connect(contract_, &QCheckBox::toggled, this, &AnnotationsTab::show_terms);
    // Boxes ticked above emitted their signals before anything was connected, and unticked ones
    // emitted none, so each reaction is run here with the current state.
    on_margin(margin_->isChecked());
    on_exemption(exempt_->isChecked());
    on_reverse_charge(reverse_->isChecked());
    on_cash(cash_->isChecked());
    show_terms();
}

// Hiding the part also returns the type to the blank entry, so `margin_code` cannot report a type
// for a procedure that is switched off.
void AnnotationsTab::on_margin(bool on) {
    margin_part_->setVisible(on);
    if (!on) margin_type_->setCurrentIndex(0);
}

// For a company that is not a VAT payer the basis is taken from `setup_` at every tick and cannot
// be edited. This refill is needed because unticking empties both fields, as happens while reverse
// charge is on. A VAT payer gets editable fields that start blank after each untick.
void AnnotationsTab::on_exemption(bool on) {
    exemption_part_->setVisible(on);
    if (on) {
        const bool fixed = !setup_.vat_payer;
        if (fixed) {
            select_basis(setup_.exemption_basis_type);
            provision_->setText(setup_.exemption_basis);
        }
        basis_->setEnabled(!fixed);
        provision_->setReadOnly(fixed);
    } else {
        basis_->setCurrentIndex(0);
        provision_->clear();
        basis_->setEnabled(true);
        provision_->setReadOnly(false);
    }
}

// Called once neither reverse charge nor the cash method holds the exemption. For a VAT payer the
// box becomes free but stays unticked if it was cleared; for others it is ticked again and stays
// locked, and that tick makes `on_exemption` restore the company's basis.
void AnnotationsTab::unlock_exemption() {
    if (!setup_.vat_payer) {
        exempt_->setChecked(true);
        exempt_->setEnabled(false);
    } else {
        exempt_->setEnabled(true);
    }
}

// Clearing the two boxes emits their toggled signals, so their detail parts are hidden and emptied
// as well. Boxes that were already clear emit nothing.
void AnnotationsTab::on_reverse_charge(bool on) {
    if (on) {
        margin_->setChecked(false);
        margin_->setEnabled(false);
        exempt_->setChecked(false);
        exempt_->setEnabled(false);
        return;
    }
    // The margin box depends on reverse charge alone; the cash box keeps the exemption locked.
    margin_->setEnabled(true);
    // Reverse charge and cash can both be ticked, and the exemption opens only when the second of
    // them goes. With both on, unticking reverse charge frees the margin box and stops here;
    // unticking cash then reaches `unlock_exemption`.
    if (cash_->isChecked()) return;
    unlock_exemption();
}

// Mirrors the exemption half of `on_reverse_charge`; the margin box is not affected by the cash
// method.
void AnnotationsTab::on_cash(bool on) {
    if (on) {
        exempt_->setChecked(false);
        exempt_->setEnabled(false);
        return;
    }
    if (!reverse_->isChecked()) unlock_exemption();
}

// Reads both boxes instead of taking the signal's argument, so one slot serves both rows and may
// be called at any time without side effects.
void AnnotationsTab::show_terms() {
    for (QWidget *w : order_widgets_) w->setVisible(order_->isChecked());
    for (QWidget *w : contract_widgets_) w->setVisible(contract_->isChecked());
}

// With a reverse-charge rate the tick comes first and the lock second; the tick itself runs
// `on_reverse_charge`. A call with false also clears a tick the user set by hand, which in turn
// reopens the margin box.
void AnnotationsTab::follow_rates(bool reverse_charge_rate) {
    if (reverse_charge_rate) {
        reverse_->setChecked(true);
        reverse_->setEnabled(false);
    } else {
        reverse_->setEnabled(true);
        if (reverse_->isChecked()) reverse_->setChecked(false);
    }
}

// A tick is not forced on a disabled box, so reverse charge or the cash method keeps precedence
// over the supplier. Removing the tick is reserved for VAT payers, because for others the
// exemption is fixed.
void AnnotationsTab::set_exempt_from_supplier(bool exempt) {
    if (exempt && exempt_->isEnabled()) exempt_->setChecked(true);
    else if (!exempt && setup_.vat_payer) exempt_->setChecked(false);
}

// Returns the code stored with the entry, not the long display text; `select_basis` accepts that
// code back.
QString AnnotationsTab::basis_code() const { return basis_->currentData().toString(); }
QString AnnotationsTab::margin_code() const { return margin_type_->currentData().toString(); }
void AnnotationsTab::select_basis(const QString &value) { select_by_code_or_text(basis_, value); }
void AnnotationsTab::select_margin(const QString &value) { select_by_code_or_text(margin_type_, value); }

// Number and date are returned even when the box is unticked, so a caller has to look at `on`
// first. The date field starts at today's date.
TermsReference AnnotationsTab::order() const {
    return {order_->isChecked(), order_number_->text(), order_date_->date()};
}
TermsReference AnnotationsTab::contract() const {
    return {contract_->isChecked(), contract_number_->text(), contract_date_->date()};
}

// An invalid date leaves the field as it was, today's date if nothing else was set. `show_terms`
// is called explicitly because setChecked emits nothing when the tick does not change.
void AnnotationsTab::set_order(const TermsReference &ref) {
    order_number_->setText(ref.number);
    if (ref.date.isValid()) order_date_->setDate(ref.date);
    order_->setChecked(ref.on);
    show_terms();
}

void AnnotationsTab::set_contract(const TermsReference &ref) {
    contract_number_->setText(ref.number);
    if (ref.date.isValid()) contract_date_->setDate(ref.date);
    contract_->setChecked(ref.on);
    show_terms();
}

// The tick is held by the box on this tab, not by the part, so it is passed along when the data is
// read.
DraftNewVehicle AnnotationsTab::new_vehicle() const { return vehicle_part_->vehicle(new_vehicle_->isChecked()); }

// The data goes in before the tick, so the part is already filled when the toggled signal makes it
// visible.
void AnnotationsTab::set_new_vehicle(const DraftNewVehicle &v) {
    vehicle_part_->set_vehicle(v);
    new_vehicle_->setChecked(v.on);
}

}  // namespace tarvalo::gui
