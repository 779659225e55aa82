/*
 * Builds the company form and carries its values between the controls and a CompanyConfig row. The
 * LineField tables drive the plain text fields: the constructor makes a line edit for each entry,
 * and load_config and store_config walk the same tables through the member pointers. The two check
 * boxes for natural person and VAT payer decide which groups are shown, and update_dependent
 * derives that state again whenever one of them toggles. check() stores the form into a scratch
 * row and runs the core's checks on it, so it judges the values that a save would write.
 */
#include "gui_qt/settings/company_tab.h"

#include "gui_qt/settings/optional_date_edit.h"
#include "gui_qt/settings/scroll_page.h"
#include "gui_qt/settings/tax_office_combo.h"
#include "logic/bank_account.h"
#include "logic/company_checks.h"
#include "logic/tax_number.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace tarvalo::gui {

namespace {
using TextMember = QString CompanyConfig::*;

// One text field of the row. The column is both the object name of the edit and the key that
// line() searches for, so it must be unique across the tables; the member pointer is what loading
// reads and storing writes.
struct LineField {
    const char *column;
    const char *label;
    TextMember member;
};

const LineField kPersonLines[] = {
    {"first_name", "Imię:", &CompanyConfig::first_name},
    {"last_name", "Nazwisko:", &CompanyConfig::last_name},
};
// Up to the tax office, and from BDO to the account number.
const LineField kIdentityLines[] = {
    {"company_name", "Nazwa Firmy (Pełna):", &CompanyConfig::company_name},
    {"nip", "NIP:", &CompanyConfig::nip},
    {"regon", "REGON:", &CompanyConfig::regon},
    {"email", "E-mail (do JPK):", &CompanyConfig::email},
    {"phone_number", "Telefon (do JPK):", &CompanyConfig::phone_number},
};
const LineField kAddressLines[] = {
    {"bdo", "BDO:", &CompanyConfig::bdo},
    {"address", "Adres:", &CompanyConfig::address},
    {"city", "Miasto:", &CompanyConfig::city},
    {"postal_code", "Kod Pocztowy:", &CompanyConfig::postal_code},
    {"country", "Kraj:", &CompanyConfig::country},
    {"country_code", "Kod Kraju:", &CompanyConfig::country_code},
};
const LineField kBankLines[] = {
    {"bank_name", "Nazwa Banku:", &CompanyConfig::bank_name},
    {"swift_code", "SWIFT/BIC:", &CompanyConfig::swift_code},
    {"krs", "KRS:", &CompanyConfig::krs},
    {"share_capital", "Kapitał zakładowy:", &CompanyConfig::share_capital},
};
// A single field instead of a table, so the callers wrap it in an initializer_list to pass it to
// the same lambdas that loop over the arrays.
const LineField kBankAccount{"bank_account", "Nr Konta:", &CompanyConfig::bank_account};

// An entry of a combo box: the label is shown, the data is the code that is kept in the row.
struct Choice {
    const char *label;
    const char *data;
};
// The order matters: load_config takes the first entry as the taxation form when there is no row.
// The codes must be names that enum_from_name<TaxationForm> knows, or taxation_form() has no
// value.
const Choice kTaxationForms[] = {
    {"Skala podatkowa", "SCALE"}, {"Podatek liniowy", "LINEAR"}, {"Ryczałt ewidencjonowany", "RYCZALT"}};
// MONTHLY has to stay in this list, because load_config selects it for a row without a settlement
// method.
const Choice kSettlementMethods[] = {{"Miesięczna", "MONTHLY"}, {"Kwartalna", "QUARTERLY"}};
const Choice kExemptionTypes[] = {
    {"", ""},
    {"Przepis ustawy albo aktu wydanego na podstawie ustawy, na podstawie którego podatnik stosuje zwolnienie od "
     "podatku",
     "USTAWA"},
    {"Przepis dyrektywy 2006/112/WE, który zwalnia od podatku taką dostawę towarów lub takie świadczenie usług",
     "DYREKTYWA"},
    {"Inna podstawa prawna wskazująca na to, że dostawa towarów lub świadczenie usług korzysta ze zwolnienia",
     "INNE"},
};

// The array size is deduced, so a new entry in a table needs no change here. Adding the first item
// to an empty combo box also selects it, which makes the first entry the initial choice.
template <size_t N> QComboBox *choice_combo(const Choice (&choices)[N], QWidget *parent) {
    auto *combo = new QComboBox(parent);
    for (const Choice &c : choices) combo->addItem(QString::fromUtf8(c.label), QString::fromLatin1(c.data));
    return combo;
}

// A code that is not in the list leaves the current choice as it is, instead of clearing the combo
// box.
void select_data(QComboBox *combo, const QString &data) {
    const int i = combo->findData(data);
    if (i >= 0) combo->setCurrentIndex(i);
}

// Drops the time of day; a null or invalid timestamp becomes "no date", which OptionalDateEdit
// shows as such.
std::optional<QDate> stored_date(const QDateTime &dt) {
    if (!dt.isValid()) return std::nullopt;
    return dt.date();
}
}  // namespace

CompanyTab::CompanyTab(QWidget *parent) : ConfigSection(parent) {
    QWidget *page = scrolling_page(this);
    auto *column = new QVBoxLayout(page);
    auto *form = new QFormLayout;
    column->addLayout(form);
    column->addStretch();  // spare height below the form, not between its groups

    // Makes an edit per entry, in table order, and registers it in lines_. A column can be found
    // with line() only after its table has gone through here. The parameter is generic so that
    // arrays and initializer lists both fit.
    const auto add_lines = [this](QFormLayout *into, const auto &fields) {
        for (const LineField &f : fields) {
            auto *edit = new QLineEdit;
            edit->setObjectName(QString::fromLatin1(f.column));
            into->addRow(QString::fromUtf8(f.label), edit);
            lines_.emplace_back(QString::fromLatin1(f.column), edit);
        }
    };

    natural_person_ = new QCheckBox(QStringLiteral("Osoba Fizyczna (JDG)"));
    form->addRow(natural_person_);

    // The person's rows sit in a widget of their own, so one setVisible call hides the fields
    // together with their labels.
    person_group_ = new QWidget;
    auto *person = new QFormLayout(person_group_);
    person->setContentsMargins(0, 0, 0, 0);
    add_lines(person, kPersonLines);
    birth_date_ = new OptionalDateEdit;
    birth_date_->setObjectName(QStringLiteral("date_of_birth"));
    person->addRow(QStringLiteral("Data Urodzenia:"), birth_date_);
    form->addRow(person_group_);

    add_lines(form, kIdentityLines);
    tax_office_ = new TaxOfficeCombo;
    tax_office_->setObjectName(QStringLiteral("tax_office_code"));
    form->addRow(QStringLiteral("Urząd Skarbowy:"), tax_office_);
    add_lines(form, kAddressLines);
    add_lines(form, std::initializer_list<LineField>{kBankAccount});
    // Must follow the add_lines call for kBankAccount; before it, line() would return nullptr and
    // the next statement would dereference it.
    bank_account_ = line(QStringLiteral("bank_account"));
    bank_account_->setPlaceholderText(QStringLiteral("XX XXXX XXXX XXXX XXXX XXXX XXXX"));
    // 34 characters make eight groups of four and one of two, with eight spaces between them: 34 +
    // 8 = 42.
    bank_account_->setMaxLength(42);  // an IBAN of 34 characters in groups of four
    add_lines(form, kBankLines);
    // These hold until the first load_config, which overwrites each line edit, either from the row
    // or from a fresh CompanyConfig.
    line(QStringLiteral("country"))->setText(QStringLiteral("Polska"));
    line(QStringLiteral("country_code"))->setText(QStringLiteral("PL"));

    court_info_ = new QPlainTextEdit;
    court_info_->setObjectName(QStringLiteral("court_info"));
    court_info_->setMaximumHeight(80);
    // Tab moves to the next control instead of putting a tab character into the stored text.
    court_info_->setTabChangesFocus(true);
    form->addRow(QStringLiteral("Sąd / Rejestr:"), court_info_);

    taxation_form_ = choice_combo(kTaxationForms, this);
    taxation_form_->setObjectName(QStringLiteral("taxation_form"));
    form->addRow(QStringLiteral("Forma opodatkowania:"), taxation_form_);
    // The exemption limit of the first year is proportional to the days from this date.
    activity_start_ = new OptionalDateEdit;
    activity_start_->setObjectName(QStringLiteral("activity_start_date"));
    form->addRow(QStringLiteral("Data rozpoczęcia działalności:"), activity_start_);

    auto *vat_row = new QWidget;
    auto *vat = new QHBoxLayout(vat_row);
    vat->setContentsMargins(0, 0, 0, 0);
    vat_payer_ = new QCheckBox(QStringLiteral("Czynny płatnik VAT"));
    vat_payer_->setChecked(true);
    cash_method_ = new QCheckBox(QStringLiteral("Metoda Kasowa (Mały Podatnik)"));
    // The cash method follows the VAT status (art. 21 ust. 1), whatever the income-tax form.
    cash_method_->setToolTip(QStringLiteral("Dostępne tylko dla czynnych podatników VAT."));
    settlement_group_ = new QWidget;
    auto *settlement = new QHBoxLayout(settlement_group_);
    settlement->setContentsMargins(10, 0, 0, 0);
    auto *settlement_label = new QLabel(QStringLiteral("Metoda rozliczania:"));
    settlement_method_ = choice_combo(kSettlementMethods, this);
    settlement_method_->setObjectName(QStringLiteral("vat_settlement_method"));
    settlement_method_->setFixedWidth(200);
    settlement_label->setBuddy(settlement_method_);
    settlement->addWidget(settlement_label);
    settlement->addWidget(settlement_method_);
    vat->addWidget(vat_payer_);
    vat->addWidget(cash_method_);
    vat->addWidget(settlement_group_);
    vat->addStretch();
    form->addRow(vat_row);

    exemption_group_ = new QWidget;
    auto *exemption = new QVBoxLayout(exemption_group_);
    exemption->setContentsMargins(0, 0, 0, 0);
    auto *heading = new QLabel(QStringLiteral("Szczegóły Zwolnienia z VAT (P_19):"));
    heading->setStyleSheet(QStringLiteral("font-weight: bold;"));
    exemption->addWidget(heading);
    auto *basis = new QFormLayout;
    exemption_type_ = choice_combo(kExemptionTypes, this);
    exemption_type_->setObjectName(QStringLiteral("vat_exemption_basis_type"));
    exemption_type_->setMinimumWidth(300);
    exemption_basis_ = new QLineEdit;
    exemption_basis_->setObjectName(QStringLiteral("vat_exemption_basis"));
    exemption_basis_->setPlaceholderText(QStringLiteral("Np. Art. 43 ust. 1 pkt 19"));
    basis->addRow(QStringLiteral("Podstawa (Typ):"), exemption_type_);
    basis->addRow(QStringLiteral("Przepis / Podstawa:"), exemption_basis_);
    exemption->addLayout(basis);
    form->addRow(exemption_group_);

    // The connections come after the controls have their initial state, so building the form runs
    // no slot and emits no change signal.
    connect(natural_person_, &QCheckBox::toggled, this, &CompanyTab::update_dependent);
    // The dependent controls are brought up to date before the signal goes out, so a listener that
    // reads this tab sees the cash method already cleared or enabled.
    connect(vat_payer_, &QCheckBox::toggled, this, [this](bool on) {
        update_dependent();
        emit vat_payer_changed(on);
    });
    connect(taxation_form_, &QComboBox::currentIndexChanged, this, [this] {
        update_dependent();
        emit taxation_form_changed(taxation_form());
    });
    // textEdited fires for the user's edits and not for setText, so an account number from the row
    // is shown just as it was stored.
    connect(bank_account_, &QLineEdit::textEdited, this, &CompanyTab::format_bank_account);
    // No toggle has fired yet, so the first visibility of the groups has to be set by hand.
    update_dependent();
}

// Returns nullptr for a column that has no line edit, such as court_info or vat_settlement_method,
// which have controls of other kinds.
QLineEdit *CompanyTab::line(const QString &column) const {
    for (const auto &[name, edit] : lines_) {
        if (name == column) return edit;
    }
    return nullptr;
}

bool CompanyTab::is_vat_payer() const { return vat_payer_->isChecked(); }

// Has no value when the combo box has no selection or its code is not a TaxationForm name.
std::optional<TaxationForm> CompanyTab::taxation_form() const {
    return enum_from_name<TaxationForm>(taxation_form_->currentData().toString());
}

// Reads nothing but the two check boxes, so it can be called at any time and repeated without
// effect.
void CompanyTab::update_dependent() {
    person_group_->setVisible(natural_person_->isChecked());
    const bool vat_payer = vat_payer_->isChecked();
    exemption_group_->setVisible(!vat_payer);
    settlement_group_->setVisible(vat_payer);
    // Disabling alone would keep the tick, and store_config reads isChecked() whether or not the
    // box is enabled. Turning the VAT status off and on again therefore leaves the cash method
    // unticked.
    if (!vat_payer) cash_method_->setChecked(false);
    cash_method_->setEnabled(vat_payer);
}

void CompanyTab::format_bank_account() {
    const QString text = bank_account_->text();
    if (text.isEmpty()) return;
    // The qualified name is needed: inside the class the plain name finds this member, which takes
    // no argument.
    const QString grouped = tarvalo::format_bank_account(text);
    // With the grouping already right the text is left alone, and the cursor stays where the user
    // put it.
    if (grouped == text) return;
    // setText does not emit textEdited, so the rule does not run again.
    bank_account_->setText(grouped);
    // After a regrouping the cursor goes to the end, even if the edit was in the middle of the
    // number.
    bank_account_->setCursorPosition(int(grouped.size()));
}

// A null row is handled by one recursive call with a fresh CompanyConfig, so both cases fill the
// controls along the same path.
void CompanyTab::load_config(const CompanyConfig *config) {
    if (!config) {  // no row (a new or emptied file): the initial values
        CompanyConfig initial;
        // Further down, a row without a taxation form leaves the combo box untouched. Setting the
        // form here makes a tab that showed RYCZALT go back to SCALE when the row is gone.
        initial.taxation_form = enum_from_name<TaxationForm>(taxation_form_->itemData(0).toString());
        load_config(&initial);
        return;
    }
    const auto fill = [this, config](const auto &fields) {
        for (const LineField &f : fields) line(QString::fromLatin1(f.column))->setText(config->*f.member);
    };
    natural_person_->setChecked(config->is_natural_person);
    fill(kPersonLines);
    birth_date_->set_value(stored_date(config->date_of_birth));
    fill(kIdentityLines);
    tax_office_->set_code(config->tax_office_code);
    fill(kAddressLines);
    fill(std::initializer_list<LineField>{kBankAccount});
    fill(kBankLines);
    court_info_->setPlainText(config->court_info);
    if (config->taxation_form) select_data(taxation_form_, enum_name(*config->taxation_form));
    activity_start_->set_value(stored_date(config->activity_start_date));
    // A change of the status fires toggled, which runs update_dependent at once. Loading a VAT
    // payer over a form without VAT thus enables the cash method before the next step ticks it;
    // for a row without VAT the box stays disabled and unticked, whatever is_cash_method says.
    vat_payer_->setChecked(config->is_vat_payer);
    // After the VAT status, which may have disabled it.
    if (cash_method_->isEnabled()) cash_method_->setChecked(config->is_cash_method);
    // A row with an empty method is shown as MONTHLY, and storing it writes MONTHLY unless the
    // user picks another.
    select_data(settlement_method_,
                config->vat_settlement_method.isEmpty() ? QStringLiteral("MONTHLY") : config->vat_settlement_method);
    select_data(exemption_type_, config->vat_exemption_basis_type);
    exemption_basis_->setText(config->vat_exemption_basis);
    update_dependent();
}

// Reports one problem at a time, the first in this order: the tax office, the NIP, then the core's
// checks. The returned control is where the focus goes.
std::optional<FormProblem> CompanyTab::check() const {
    // No code means that the typed text matches no office; as the message says, clearing the field
    // is accepted too.
    if (!tax_office_->code()) {
        return FormProblem{tax_office_, QStringLiteral("Nie znaleziono urzędu skarbowego \"%1\". Wybierz urząd z listy "
                                                       "(wpisz kod lub miasto) albo wyczyść pole.")
                                            .arg(tax_office_->currentText())};
    }
    // The company's own NIP goes on every invoice and to KSeF: a Polish one must be a real one.
    QLineEdit *nip = line(QStringLiteral("nip"));
    const QString country = line(QStringLiteral("country_code"))->text();
    const QString cleaned = clean_tax_number(nip->text(), country);
    // An empty number passes this step, and so does one of a company whose typed country code is
    // not Polish.
    if (!cleaned.isEmpty() && is_polish_country(country)) {
        const QString problem = polish_nip_problem(cleaned);
        if (!problem.isEmpty()) return FormProblem{nip, problem};
    }
    // The identifiers go to FA(3) and JPK as typed: the core's checks, the first in the form's order.
    CompanyConfig typed;
    // The scratch row starts from defaults, so columns that this tab does not write are not those
    // of the stored row.
    store_config(typed);
    const std::vector<FieldProblem> problems = company_problems(typed);
    if (!problems.empty()) {
        const FieldProblem &p = problems.front();
        // The settlement method is a combo box, which line() cannot find. The cast is needed
        // because the two pointer types of the conditional have no common type otherwise.
        QWidget *at = p.column == QLatin1String("vat_settlement_method") ? static_cast<QWidget *>(settlement_method_)
                                                                          : line(p.column);
        return FormProblem{at, p.text};
    }
    return std::nullopt;
}

// Writes just this tab's columns and leaves the rest of the row alone, so the other sections can
// store into the same object.
void CompanyTab::store_config(CompanyConfig &c) const {
    const auto put = [this, &c](const auto &fields) {
        for (const LineField &f : fields) c.*f.member = typed_text(line(QString::fromLatin1(f.column))->text());
    };
    // Stored even while the person's group is hidden: unticking the box and saving does not lose
    // the names or the birth date.
    put(kPersonLines);
    put(kIdentityLines);
    put(kAddressLines);
    put(std::initializer_list<LineField>{kBankAccount});
    put(kBankLines);
    c.court_info = typed_text(court_info_->toPlainText());
    c.is_natural_person = natural_person_->isChecked();
    // No date chosen is no date: a made-up one would be filed in the JPK.
    c.date_of_birth = birth_date_->value_as_datetime();
    c.activity_start_date = activity_start_->value_as_datetime();
    // Text that matches no office keeps the code the row already had.
    c.tax_office_code = tax_office_->code().value_or(c.tax_office_code);
    c.is_vat_payer = vat_payer_->isChecked();
    c.is_cash_method = cash_method_->isChecked();
    // Text left in the hidden exemption controls is not stored for a VAT payer; the controls count
    // only while the status is off.
    if (c.is_vat_payer) {
        c.vat_exemption_basis_type = QString(QLatin1String(""));
        c.vat_exemption_basis = QString(QLatin1String(""));
    } else {
        c.vat_exemption_basis_type = typed_text(exemption_type_->currentData().toString());
        c.vat_exemption_basis = typed_text(exemption_basis_->text());
    }
    c.vat_settlement_method = settlement_method_->currentData().toString();
    // The default tax system follows the taxation form and not the VAT check box: RYCZALT gives
    // RYCZALT, while SCALE and LINEAR give VAT. Without a recognised form both columns keep their
    // values.
    if (const std::optional<TaxationForm> form = taxation_form()) {
        c.taxation_form = *form;
        c.default_tax_system = *form == TaxationForm::RYCZALT ? TaxSystem::RYCZALT : TaxSystem::VAT;
    }
}

}  // namespace tarvalo::gui
