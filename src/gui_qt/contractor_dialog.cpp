/*
 * Edits one contractor's data and lets the user check the number in two registers, whose answers
 * are written into the fields. A check runs from its button through checked_nip to the shared
 * lookup_, and the function started there returns a closure that shows the answer on this form.
 * Values filled by a register are remembered, so that the next answer can withdraw them. Closing
 * goes through done, which stops a running check and, on acceptance, lets save_refusal object. The
 * dialog does not store the contractor; the caller reads get_data.
 */
#include "gui_qt/contractor_dialog.h"

#include "database/database.h"
#include "database/models.h"
#include "gui_qt/status_colors.h"
#include "gui_qt/utils/geometry.h"
#include "gui_qt/utils/prompts.h"
#include "gui_qt/register_lookup.h"
#include "invoicing/contractor_match.h"
#include "logic/address_split.h"
#include "logic/eu_countries.h"
#include "logic/record_data.h"
#include "logic/tax_number.h"
#include "logic/text_utils.h"
#include "mf_whitelist/client.h"
#include "net/http_client.h"
#include "vies/client.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>


namespace tarvalo::gui {

namespace {
const QString kGeometryKey = QStringLiteral("contractorDialogGeometry");

// The fallback applies when the key is absent, not when its value is empty: a record with an empty
// country shows an empty field, one without the key shows "Polska". The field has no parent until
// its row is added to the form.
QLineEdit *text_field(const QVariantMap &data, const char *key, const QString &object_name,
                      const QString &fallback = {}) {
    auto *edit = new QLineEdit;
    edit->setObjectName(object_name);
    edit->setText(data.contains(QLatin1String(key)) ? data.value(QLatin1String(key)).toString() : fallback);
    return edit;
}

// A status without a colour of its own gives an empty style, which also removes the colour of an
// earlier status.
QString status_style(const QString &status, const QPalette &palette) {
    const QColor colour = mf_status_color(status, palette);
    return colour.isValid() ? QStringLiteral("color: %1; font-weight: bold;").arg(colour.name()) : QString();
}
}  // namespace

ContractorDialog::ContractorDialog(QWidget *parent, const QVariantMap &data) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Dane kontrahenta"));
    setModal(true);
    setMinimumSize(500, 400);
    // Zero when the record has no id, as for a new contractor; save_refusal passes it to the
    // duplicate check.
    own_id_ = data.value(QStringLiteral("id")).toLongLong();

    auto *layout = new QVBoxLayout(this);
    form_ = new QFormLayout;
    layout->addLayout(form_);

    nip_ = text_field(data, "nip", QStringLiteral("nipEdit"));
    form_->addRow(QStringLiteral("NIP:"), nip_);

    person_ = new QCheckBox(QStringLiteral("Osoba Fizyczna"));
    person_->setObjectName(QStringLiteral("personCheck"));
    person_->setChecked(data.value(QStringLiteral("is_person")).toBool());
    form_->addRow(person_);

    name_ = text_field(data, "name", QStringLiteral("nameEdit"));
    form_->addRow(QStringLiteral("Nazwa:"), name_);
    first_name_ = new QLineEdit;
    first_name_->setObjectName(QStringLiteral("firstNameEdit"));
    form_->addRow(QStringLiteral("Imię:"), first_name_);
    last_name_ = new QLineEdit;
    last_name_->setObjectName(QStringLiteral("lastNameEdit"));
    form_->addRow(QStringLiteral("Nazwisko:"), last_name_);

    address_ = text_field(data, "address", QStringLiteral("addressEdit"));
    form_->addRow(QStringLiteral("Adres:"), address_);
    city_ = text_field(data, "city", QStringLiteral("cityEdit"));
    form_->addRow(QStringLiteral("Miasto:"), city_);
    postal_code_ = text_field(data, "postal_code", QStringLiteral("postalCodeEdit"));
    form_->addRow(QStringLiteral("Kod pocztowy:"), postal_code_);
    phone_ = text_field(data, "phone", QStringLiteral("phoneEdit"));
    form_->addRow(QStringLiteral("Telefon:"), phone_);
    email_ = text_field(data, "email", QStringLiteral("emailEdit"));
    form_->addRow(QStringLiteral("Email:"), email_);
    country_ = text_field(data, "country", QStringLiteral("countryEdit"), QStringLiteral("Polska"));
    form_->addRow(QStringLiteral("Kraj:"), country_);
    country_code_ = text_field(data, "country_code", QStringLiteral("countryCodeEdit"), QStringLiteral("PL"));
    form_->addRow(QStringLiteral("Kod Kraju:"), country_code_);

    vat_payer_ = new QCheckBox(QStringLiteral("Czynny podatnik VAT"));
    vat_payer_->setObjectName(QStringLiteral("vatPayerCheck"));
    // A record that does not say is taken as a VAT payer, unlike the VAT UE box below, which then
    // stays unchecked.
    vat_payer_->setChecked(data.contains(QStringLiteral("is_vat_payer")) ? data.value(QStringLiteral("is_vat_payer")).toBool()
                                                                          : true);
    form_->addRow(vat_payer_);

    mf_status_ = new QLabel;
    mf_status_->setObjectName(QStringLiteral("mfStatusLabel"));
    // The status comes from the register's answer: shown as it is, never read as markup.
    mf_status_->setTextFormat(Qt::PlainText);
    const QString given_status = data.value(QStringLiteral("mf_status")).toString();
    // Kept apart from the label: an empty status is displayed as "Nieznany", but get_data still
    // returns it empty.
    mf_status_value_ = given_status;
    mf_status_->setText(given_status.isEmpty() ? QStringLiteral("Nieznany") : given_status);
    mf_status_->setStyleSheet(given_status.isEmpty() ? QString() : status_style(given_status, palette()));
    form_->addRow(QStringLiteral("Status MF:"), mf_status_);

    vat_ue_ = new QCheckBox(QStringLiteral("Podatnik VAT UE"));
    vat_ue_->setObjectName(QStringLiteral("vatUeCheck"));
    vat_ue_->setChecked(data.value(QStringLiteral("is_vat_ue")).toBool());
    form_->addRow(vat_ue_);

    auto *checks = new QHBoxLayout;
    verify_mf_ = new QPushButton(QStringLiteral("Weryfikuj MF"));
    verify_mf_->setObjectName(QStringLiteral("verifyMfButton"));
    verify_vies_ = new QPushButton(QStringLiteral("Weryfikuj VIES"));
    verify_vies_->setObjectName(QStringLiteral("verifyViesButton"));
    // Push buttons in a dialog are auto-default, so without this Enter in a field could start a
    // register check instead of saving.
    verify_mf_->setAutoDefault(false);
    verify_vies_->setAutoDefault(false);
    checking_bar_ = new QProgressBar;
    checking_bar_->setObjectName(QStringLiteral("checkingBar"));
    checking_bar_->setRange(0, 0);  // moving: how long the register takes is unknown
    checking_bar_->setTextVisible(false);
    checking_bar_->setMaximumWidth(90);
    checking_bar_->setAccessibleName(QStringLiteral("Sprawdzanie w rejestrze"));
    checking_bar_->hide();
    cancel_check_ = new QPushButton(QStringLiteral("Anuluj"));
    cancel_check_->setObjectName(QStringLiteral("cancelCheckButton"));
    cancel_check_->setAccessibleName(QStringLiteral("Anuluj sprawdzanie"));
    cancel_check_->setAutoDefault(false);
    cancel_check_->hide();
    checks->addWidget(verify_mf_);
    checks->addWidget(verify_vies_);
    checks->addWidget(checking_bar_);
    checks->addWidget(cancel_check_);
    checks->addStretch();
    auto *checks_label = new QLabel(QStringLiteral("Weryfikacja:"));
    checks_label->setBuddy(verify_mf_);
    form_->addRow(checks_label, checks);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Save)->setText(QStringLiteral("Zapisz"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Anuluj"));
    layout->addWidget(buttons);

    connect(person_, &QCheckBox::toggled, this, &ContractorDialog::set_person_mode);
    connect(verify_mf_, &QPushButton::clicked, this, &ContractorDialog::verify_mf);
    connect(verify_vies_, &QPushButton::clicked, this, &ContractorDialog::verify_vies);
    connect(cancel_check_, &QPushButton::clicked, this, &ContractorDialog::cancel_check);
    lookup_ = new RegisterLookup(this);
    connect(lookup_, &RegisterLookup::started, this, [this] { set_checking(true); });
    connect(lookup_, &RegisterLookup::finished, this, [this] { set_checking(false); });
    connect(lookup_, &RegisterLookup::failed, this,
            [this](const QString &message) { prompts().warning(this, QStringLiteral("Błąd"), message); });
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // A person arrives with one name, while the form edits two parts; get_data joins them again.
    if (person_->isChecked() && !name_->text().isEmpty()) {
        Contractor person;
        person.name = name_->text();
        const auto [first, last] = person.person_name_parts();
        first_name_->setText(first);
        last_name_->setText(last);
    }
    // The box was set before its signal was connected, so the rows have to be matched to it here.
    set_person_mode(person_->isChecked());

    safe_restore_geometry(this, kGeometryKey, 0.4, 0.6, 500, 400);
}

// Hidden rows keep their text, so switching the box back and forth loses nothing; get_data reads
// the fields that belong to the current mode.
void ContractorDialog::set_person_mode(bool person) {
    form_->setRowVisible(name_, !person);
    form_->setRowVisible(first_name_, person);
    form_->setRowVisible(last_name_, person);
}

// Changes the label and the value for get_data together. show_mf_answer replaces an empty status
// beforehand, so after such an answer "Nieznany" is also the value returned.
void ContractorDialog::show_mf_status(const QString &status) {
    mf_status_value_ = status;
    mf_status_->setText(status);
    mf_status_->setStyleSheet(status_style(status, palette()));
}

// Remembers the written text beside the field, so that clear_filled can tell it from a later edit.
// Filling the same field again replaces the remembered text.
void ContractorDialog::fill(QLineEdit *field, const QString &value) {
    field->setText(value);
    filled_.insert(field, value);
}

// Clears a field if it still holds exactly what was filled in: a postal code filled as "00-001"
// goes, but one since changed to "00-002" stays. Emptying the map then makes the kept texts count
// as the user's own.
void ContractorDialog::clear_filled() {
    for (auto it = filled_.cbegin(); it != filled_.cend(); ++it)
        if (it.key()->text() == it.value()) it.key()->clear();
    filled_.clear();
}

// The keys are those the constructor reads, so the result can open the form again; the id is not
// among them.
QVariantMap ContractorDialog::get_data() const {
    const bool person = person_->isChecked();
    // With one part of a person's name empty, the outer trim removes the joining space that would
    // be left over.
    const QString name = person ? (first_name_->text().trimmed() + QLatin1Char(' ') + last_name_->text().trimmed()).trimmed()
                                : name_->text().trimmed();
    // A Polish NIP is kept as ten digits; an EU number keeps its own prefix and letters.
    const QString nip = is_polish_country(country_code_->text()) ? clean_tax_number(nip_->text(), QString())
                                                                 : clean_nip(nip_->text());
    return {{"nip", nip},
            {"name", name},
            {"address", address_->text()},
            {"city", city_->text()},
            {"postal_code", postal_code_->text()},
            {"phone", phone_->text()},
            {"email", email_->text()},
            {"country", country_->text()},
            {"country_code", country_code_->text()},
            {"is_vat_payer", vat_payer_->isChecked()},
            {"is_vat_ue", vat_ue_->isChecked()},
            {"is_person", person},
            {"mf_status", mf_status_value_}};
}

bool ContractorDialog::is_checking() const { return lookup_->running(); }

void ContractorDialog::set_checking(bool checking) {
    // Read before the button is hidden, because hiding it takes the focus away.
    const bool had_focus = cancel_check_->hasFocus();
    if (checking_button_) checking_button_->setText(checking ? QStringLiteral("Sprawdzanie…") : checking_button_text_);
    // Enabling has to come before the focus is handed back below, since a disabled button cannot
    // take it.
    verify_mf_->setEnabled(!checking);
    verify_vies_->setEnabled(!checking);
    checking_bar_->setVisible(checking);
    cancel_check_->setVisible(checking);
    if (checking) {
        cancel_check_->setFocus();
    } else if (checking_button_) {
        // Focus returns to the button that started the check only if it was still on "Anuluj"; a
        // user who has moved on to a field is not pulled out of it.
        if (had_focus) checking_button_->setFocus();
        checking_button_ = nullptr;
    }
}

void ContractorDialog::cancel_check() { lookup_->cancel(); }

// The number is cleaned and checked as a Polish one, whatever the country code field says.
void ContractorDialog::verify_mf() {
    if (lookup_->running()) return;
    const QString nip = checked_nip(QStringLiteral("PL"), QStringLiteral("MF Whitelist"));
    if (nip.isEmpty()) return;
    // Set before the start, because set_checking, called on the started signal, relabels this
    // button and later restores the saved text.
    checking_button_ = verify_mf_;
    checking_button_text_ = verify_mf_->text();
    // The request works on values captured at the click, so later edits of the form do not reach
    // it. The dialog is touched just in the returned closure, not while the register is being
    // asked.
    lookup_->start([this, nip, endpoint = MfWhitelistClient::default_endpoint()](
                       const std::shared_ptr<net::RequestCancel> &cancel) -> RegisterLookup::Answer {
        MfWhitelistClient client(endpoint);
        client.set_cancel(cancel);
        const MfWhitelistResult r = client.check_nip(nip);
        return [this, r] { show_mf_answer(r); };
    });
}

// A failed request leaves the form as it was. On success the earlier fillings are cleared before
// the address is tested: an address from the previous answer then counts as empty and can be
// replaced, while one typed by hand blocks the new one.
void ContractorDialog::show_mf_answer(const MfWhitelistResult &r) {
    if (!r.success) {
        prompts().warning(this, QStringLiteral("MF Whitelist"), QStringLiteral("Błąd: %1").arg(r.error));
        return;
    }
    const QString status = r.status.isEmpty() ? QStringLiteral("Nieznany") : r.status;
    // What an earlier answer filled in goes, unless the user has changed it since.
    clear_filled();
    show_mf_status(status);
    QString message = QStringLiteral("Status: %1\n").arg(status);
    if (!r.error.isEmpty()) message += r.error + QLatin1Char('\n');  // "Podmiot nie figuruje w rejestrze"
    vat_payer_->setChecked(r.active);
    // The name replaces whatever stands in the field, typed or not; an answer without a name
    // leaves it alone.
    if (!r.name.isEmpty()) {
        fill(name_, r.name);
        message += QStringLiteral("Nazwa zaktualizowana.\n");
    }
    if (!r.residence_address.isEmpty()) {
        message += QStringLiteral("Adres zaktualizowany (z MF).\n");
        // An address typed by hand is kept; the register only fills an empty one.
        if (address_->text().isEmpty()) {
            const AddressParts parts = split_mf_address_for_form(r.residence_address);
            fill(address_, parts.address);
            // Postal code and city are filled as a pair; if the split finds no code, both fields
            // keep their text.
            if (!parts.postal_code.isEmpty()) {
                fill(postal_code_, parts.postal_code);
                fill(city_, parts.city);
            }
        }
    }
    if (!r.account_numbers.isEmpty()) {
        // At most three accounts are listed: five give three lines and "...", exactly three give
        // no dots.
        message += QStringLiteral("\nKonta bankowe:\n") + r.account_numbers.mid(0, 3).join(QLatin1Char('\n'));
        if (r.account_numbers.size() > 3) message += QStringLiteral("\n...");
    }
    prompts().information(this, QStringLiteral("MF Whitelist"), message);
}

void ContractorDialog::verify_vies() {
    if (lookup_->running()) return;
    // The code is normalised, so " de " is asked as "DE", and an empty field counts as Poland.
    QString country = country_code_->text().trimmed().toUpper();
    if (country.isEmpty()) country = QStringLiteral("PL");
    const QString nip = checked_nip(country, QStringLiteral("VIES"));
    if (nip.isEmpty()) return;
    checking_button_ = verify_vies_;
    checking_button_text_ = verify_vies_->text();
    lookup_->start([this, nip, country, endpoint = ViesClient::default_endpoint()](
                       const std::shared_ptr<net::RequestCancel> &cancel) -> RegisterLookup::Answer {
        ViesClient client(endpoint);
        client.set_cancel(cancel);
        const ViesResult r = client.check_vat(country, nip);
        // The country travels with the request, so the answer is read for the country that was
        // asked about even if the field has changed meanwhile.
        return [this, r, country] { show_vies_answer(r, country); };
    });
}

// A failed request changes nothing. A successful one sets the VAT UE box and withdraws earlier
// fillings even if the number is not valid, but new data is filled in for a valid number alone.
// Unlike the MF answer, it also overwrites an address typed by hand.
void ContractorDialog::show_vies_answer(const ViesResult &r, const QString &country) {
    if (!r.success) {
        prompts().warning(this, QStringLiteral("VIES"), QStringLiteral("Błąd: %1").arg(r.error));
        return;
    }
    vat_ue_->setChecked(r.valid);
    clear_filled();
    QString message = QStringLiteral("VAT UE Ważny: %1\n").arg(r.valid ? QStringLiteral("Tak") : QStringLiteral("Nie"));
    if (r.valid) {
        if (!r.name.isEmpty()) fill(name_, r.name);
        // A buyer found in another member state is from there, not from the default "Polska".
        const QString country_name = eu_country_name(country);
        // Set directly instead of through fill, so clear_filled does not take the country back. A
        // code without a known name leaves the field unchanged.
        if (!country_name.isEmpty()) country_->setText(country_name);
        if (!r.address.isEmpty()) {
            const AddressParts parts = split_vies_address_for_form(r.address, country);
            fill(address_, parts.address);
            if (!parts.postal_code.isEmpty()) {
                fill(postal_code_, parts.postal_code);
                fill(city_, parts.city);
            }
            message += QStringLiteral("Dane adresowe zaktualizowane.");
        }
    }
    prompts().information(this, QStringLiteral("VIES"), message);
}

// An empty result means no objection. Numbers from other countries get no format check here.
QString ContractorDialog::nip_refusal(const QString &nip, const QString &country) const {
    return is_polish_country(country) ? polish_nip_problem(nip) : QString();
}

// Returns the cleaned number, or an empty string once the user has been warned and the focus put
// on the field; callers stop on empty.
QString ContractorDialog::checked_nip(const QString &country, const QString &title) {
    const QString nip = clean_tax_number(nip_->text(), country);
    QString refusal = nip.isEmpty() ? QStringLiteral("Wpisz NIP, aby sprawdzić kontrahenta w rejestrze.")
                                    : nip_refusal(nip, country);
    if (refusal.isEmpty()) return nip;
    prompts().warning(this, title, refusal);
    nip_->setFocus();
    return {};
}

// Returns the reason not to save, or an empty string, and sets the title only together with a
// reason. The format is judged first, so a wrong number is refused without opening the database.
QString ContractorDialog::save_refusal(QString *title) const {
    const QString nip = clean_tax_number(nip_->text(), country_code_->text());
    // No NIP is allowed (a person, a foreign buyer without one); a wrong one is not.
    const QString wrong = nip.isEmpty() ? QString() : nip_refusal(nip, country_code_->text());
    if (!wrong.isEmpty()) {
        *title = QStringLiteral("Nieprawidłowy NIP");
        return wrong;
    }
    if (!refuse_repeated_nip_) return {};
    Contractor stored;
    // The form's data goes through the same conversion as a contractor about to be stored, so the
    // duplicate search compares the number in its stored form.
    apply_contractor_data(stored, get_data());
    try {
        // Uses a session of its own. A database error here becomes a refusal, so the form stays
        // open with its data when the check cannot be made.
        Session s = get_db();
        if (!contractor_nip_taken(s, stored.nip, own_id_)) return {};
        *title = QStringLiteral("Duplikat");
        return QStringLiteral("Kontrahent z tym NIP już istnieje.");
    } catch (const DatabaseError &e) {
        *title = QStringLiteral("Błąd zapisu");
        return e.message();
    }
}

// accept and reject both arrive here, so this is the one place that can keep the form open. Saving
// during a check cancels the check and carries on with the tests below; leaving during a check
// cancels it and returns, and another attempt is needed to close the form.
void ContractorDialog::done(int result) {
    if (lookup_->running()) {
        // Escape or "Anuluj" during a check stops the check, not the form.
        lookup_->cancel();
        if (result != QDialog::Accepted) return;
    }
    if (result == QDialog::Accepted) {
        QString title;
        const QString refusal = save_refusal(&title);
        if (!refusal.isEmpty()) {
            prompts().warning(this, title, refusal);
            nip_->setFocus();
            nip_->selectAll();
            // Returning without QDialog::done keeps the form open, with the number selected for
            // retyping.
            return;
        }
    }
    // Reached only when the dialog really closes, whether by saving or by cancelling, so both
    // remember its geometry.
    save_geometry(this, kGeometryKey);
    QDialog::done(result);
}

}  // namespace tarvalo::gui
