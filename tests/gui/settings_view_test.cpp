/*
 * Exercises the settings screen end to end against a test database, with scripted answers standing
 * in for message boxes and file dialogs. A typical test stores rows, builds a view, which loads
 * them as it is constructed, changes widgets, saves, and reads the rows back through a session of
 * its own. Prompts are recorded in prompts_, so the outcome of a save is judged by the message
 * shown and by what the database holds. Answers have to be queued before the action that asks for
 * them, and rows committed before the view that should show them is built. Further fixtures add a
 * way to drive the modal user dialog and to count rows around backup, restore and reset.
 */
#include "database/maintenance.h"
#include "gui_qt/settings/company_tab.h"
#include "gui_qt/settings/database_tab.h"
#include "gui_qt/settings/footer_tab.h"
#include "gui_qt/settings/numbering_tab.h"
#include "gui_qt/settings/optional_date_edit.h"
#include "gui_qt/settings/rate_table.h"
#include "gui_qt/settings/tax_office_combo.h"
#include "gui_qt/settings/taxation_tab.h"
#include "gui_qt/settings/users_tab.h"
#include "gui_qt/settings_view.h"
#include "gui_qt/user_dialog.h"
#include "logic/password_hash.h"
#include "logic/tax_offices.h"
#include "modal_helper.h"
#include "screen_texts.h"
#include "shell_fixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFormLayout>
#include <QKeyEvent>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>

namespace tarvalo::test {
namespace {

using Kind = gui::ScriptedPrompts::Kind;

// Shared ground for the settings tests. The helpers that touch the database open a short session
// of their own, so a test compares committed rows with the widgets and not the view's own idea of
// what it saved.
class SettingsTest : public ShellTest {
protected:
    // A missing row is reported by the non-fatal EXPECT, and value_or then hands back a default
    // config so the test can run on without dereferencing an empty optional. After such a failure
    // the values compared later are defaults, not stored data.
    CompanyConfig stored_config() {
        Session s = get_db();
        std::optional<CompanyConfig> c = s.first<CompanyConfig>();
        EXPECT_TRUE(c.has_value());
        return c.value_or(CompanyConfig{});
    }
    // Has to run before the view is constructed, because an open view does not pick up the row by
    // itself. The commit makes the row visible to the view's own session.
    void store_config(CompanyConfig c) {
        Session s = get_db();
        s.save(c);
        s.commit();
    }
    // The NIP has to pass the check made on saving, or tests about other fields would be refused
    // for it. Its weighted digit sum with weights 6, 5, 7, 2, 3, 4, 5, 6, 7 is 169, and 169 mod 11
    // = 4, which is the last digit.
    CompanyConfig company(bool vat_payer) {
        CompanyConfig c;
        c.company_name = QStringLiteral("Firma Testowa");
        c.nip = QStringLiteral("5260250274");
        c.is_vat_payer = vat_payer;
        return c;
    }
    // Pairs of name and fraction in the order the select returns them. A rate stored as NULL comes
    // back as -1, which no accepted rate can equal, since those run from 0 to 1.
    std::vector<std::pair<QString, double>> vat_rates() {
        Session s = get_db();
        std::vector<std::pair<QString, double>> out;
        for (const VatRate &r : s.select<VatRate>()) out.emplace_back(r.name, r.rate.value_or(-1));
        return out;
    }
    // Forgets earlier prompts first, so that saved() and prompts_.last() speak of this save alone.
    // Without that, a success message from an earlier save would hide a later refusal.
    void save(gui::SettingsView &view) {
        prompts_.clear();
        view.save_all();
    }
    // Looks for the success message only and says nothing about the rows, which is why tests pair
    // it with stored_config().
    bool saved() const { return prompts_.saw(Kind::Information, QStringLiteral("Sukces"), QStringLiteral("Zapisano ustawienia.")); }
    static void select_row(QTableWidget *table, int row) { table->selectRow(row); }
    static int row_named(QTableWidget *table, const QString &name, int column) {
        for (int r = 0; r < table->rowCount(); ++r) {
            if (table->item(r, column)->text() == name) return r;
        }
        return -1;
    }
};

TEST_F(SettingsTest, TabsInOrderAndTheCompanyFormRows) {
    gui::SettingsView view;
    QStringList tabs;
    for (int i = 0; i < view.tabs()->count(); ++i) tabs << view.tabs()->tabText(i);
    EXPECT_EQ(tabs, (QStringList{"Dane Firmy", "KSeF", "Inne", "Schematy Numeracji", "Stawki VAT",
                                 "Stawki opodatkowania", "Program", "Baza Danych"}));
    EXPECT_EQ(view.save_button()->text(), QStringLiteral("Zapisz wszystkie ustawienia"));
    // With these two settings neither the person group nor the exemption group is hidden, so the
    // form is read in its fullest state.
    view.company()->natural_person()->setChecked(true);
    view.company()->vat_payer()->setChecked(false);
    auto *scroll_page = view.company()->findChild<QWidget *>(QStringLiteral("company_name"))->parentWidget();
    EXPECT_EQ(screen_texts(scroll_page),
              "Osoba Fizyczna (JDG) | Nazwa Firmy (Pełna): | NIP: | REGON: | E-mail (do JPK): | Telefon (do JPK): | "
              "Urząd Skarbowy: | BDO: | Adres: | Miasto: | Kod Pocztowy: | Kraj: | Kod Kraju: | Nr Konta: | Nazwa Banku: | "
              "SWIFT/BIC: | KRS: | Kapitał zakładowy: | Sąd / Rejestr: | Forma opodatkowania: | "
              "Data rozpoczęcia działalności: | ~");
    // The groups between and after those rows.
    EXPECT_EQ(screen_texts(view.company()->person_group()), "Imię: | Nazwisko: | Data Urodzenia:");
    EXPECT_EQ(screen_texts(view.company()->vat_payer()->parentWidget()),
              "Czynny płatnik VAT | Metoda Kasowa (Mały Podatnik) | ~");
    EXPECT_EQ(screen_texts(view.company()->settlement_group()), "Metoda rozliczania:");
    EXPECT_EQ(screen_texts(view.company()->exemption_group()),
              "Szczegóły Zwolnienia z VAT (P_19): | Podstawa (Typ): | Przepis / Podstawa:");
    // The cast gives null when the first item of the page's layout is not a form layout, and the
    // ASSERT then ends the test before form is used below.
    auto *form = qobject_cast<QFormLayout *>(scroll_page->layout()->itemAt(0)->layout());
    ASSERT_NE(form, nullptr);
    // getWidgetPosition reports row -1 for a widget that is not in the layout. If both the VAT and
    // the exemption row were missing, the later check would compare -1 with 0 and still fail, so
    // absence cannot pass for adjacency.
    int person_row = -1, name_row = -1, vat_row = -1, exemption_row = -1;
    QFormLayout::ItemRole role;
    form->getWidgetPosition(view.company()->person_group(), &person_row, &role);
    form->getWidgetPosition(view.company()->line(QStringLiteral("company_name")), &name_row, &role);
    form->getWidgetPosition(view.company()->vat_payer()->parentWidget(), &vat_row, &role);
    form->getWidgetPosition(view.company()->exemption_group(), &exemption_row, &role);
    // Rows count from 0: the person group sits in row 1, right above the company name in row 2,
    // and the exemption group comes directly under the VAT boxes as the last row of the form.
    EXPECT_EQ(person_row, 1);
    EXPECT_EQ(name_row, 2);
    EXPECT_EQ(exemption_row, vat_row + 1);
    EXPECT_EQ(exemption_row, form->rowCount() - 1);
    // Nothing stored: the initial values.
    EXPECT_EQ(view.company()->line(QStringLiteral("country"))->text(), QStringLiteral("Polska"));
    EXPECT_EQ(view.company()->line(QStringLiteral("country_code"))->text(), QStringLiteral("PL"));
    EXPECT_EQ(view.company()->tax_office()->lineEdit()->placeholderText(), QStringLiteral("Wpisz kod lub miasto..."));
    EXPECT_EQ(view.company()->tax_office()->count(), int(TAX_OFFICES.size()) + 1);
}

// Keys are sent one at a time because the grouping is applied while typing. The typed PL prefix
// and the hyphen disappear, and the 26 digits are set as 2 + 6 groups of 4, which gives 32
// characters with the spaces.
TEST_F(SettingsTest, AccountNumberIsGroupedAsTypedAndTakesNoTwentySeventhDigit) {
    gui::SettingsView view;
    QLineEdit *account = view.company()->bank_account();
    QTest::keyClicks(account, QStringLiteral("PL61 1090-1014 0000 0712 1981 2874"));
    EXPECT_EQ(account->text(), QStringLiteral("61 1090 1014 0000 0712 1981 2874"));
    EXPECT_EQ(account->cursorPosition(), account->text().size());
    // The field could still hold this character, as 32 is well below its maximum length. It is the
    // digit count of a Polish number that stops it.
    QTest::keyClicks(account, QStringLiteral("5"));
    EXPECT_EQ(account->text(), QStringLiteral("61 1090 1014 0000 0712 1981 2874"));
    // 34 characters in groups of four make nine groups with eight spaces between them, and 34 + 8
    // = 42.
    EXPECT_EQ(account->maxLength(), 42);  // an IBAN of 34 characters in groups
    // A foreign IBAN keeps its letters.
    account->clear();
    // Lower-case letters come out in upper case, and the groups of four start at the country code,
    // not after a first pair as in the Polish form.
    QTest::keyClicks(account, QStringLiteral("gb29 nwbk 6016 1331 9268 19"));
    EXPECT_EQ(account->text(), QStringLiteral("GB29 NWBK 6016 1331 9268 19"));
    // What the program puts there itself is left as it is.
    view.company()->load_config(nullptr);
    // QLineEdit emits textEdited for keystrokes but not for setText. The grouping must react to
    // typing alone, or loading a stored number would rewrite it on screen and the next save would
    // change it in the database.
    account->setText(QStringLiteral("PL 61-1090"));
    EXPECT_EQ(account->text(), QStringLiteral("PL 61-1090"));
}

// The cash method depends on being a VAT payer and on quarterly settlement, not on the form of
// income tax. The test moves one of these at a time, and watches both the company tab and the
// taxation tab, which have to agree before anything is saved.
TEST_F(SettingsTest, CashMethodFollowsTheVatStatusNotTheIncomeTaxForm) {
    CompanyConfig c = company(true);
    c.is_cash_method = true;
    c.vat_settlement_method = QStringLiteral("QUARTERLY");  // as the cash method files (art. 99 ust. 3)
    c.taxation_form = TaxationForm::SCALE;
    store_config(c);
    gui::SettingsView view;
    gui::CompanyTab *tab = view.company();
    // Fatal, because the steps below are about losing and keeping this tick and would prove
    // nothing if it had not been loaded.
    ASSERT_TRUE(tab->cash_method()->isChecked());
    EXPECT_TRUE(tab->exemption_group()->isHidden());
    EXPECT_FALSE(tab->settlement_group()->isHidden());
    EXPECT_TRUE(view.taxation()->limits_group()->isHidden());

    // The lump sum leaves a VAT payer's cash method alone.
    tab->taxation_form_combo()->setCurrentIndex(tab->taxation_form_combo()->findData(QStringLiteral("RYCZALT")));
    EXPECT_TRUE(tab->cash_method()->isEnabled());
    EXPECT_TRUE(tab->cash_method()->isChecked());
    // The page on the other tab follows the combo at once, with no save in between.
    EXPECT_EQ(view.taxation()->pages()->currentWidget(), view.taxation()->lump_page());

    // Without VAT there is no cash method; the exemption and the limits appear.
    tab->vat_payer()->setChecked(false);
    // Losing VAT status both disables the box and clears it. If it were merely disabled, a save
    // would store a cash method for a company that pays no VAT.
    EXPECT_FALSE(tab->cash_method()->isEnabled());
    EXPECT_FALSE(tab->cash_method()->isChecked());
    EXPECT_FALSE(tab->exemption_group()->isHidden());
    EXPECT_TRUE(tab->settlement_group()->isHidden());
    EXPECT_FALSE(view.taxation()->limits_group()->isHidden());
    EXPECT_TRUE(view.taxation()->limits_group()->isEnabled());

    // Becoming a VAT payer again makes the box usable but does not bring the tick back, so the
    // test sets it itself before saving.
    tab->vat_payer()->setChecked(true);
    EXPECT_TRUE(tab->cash_method()->isEnabled());
    EXPECT_FALSE(tab->cash_method()->isChecked());  // allowed again, state as left
    tab->cash_method()->setChecked(true);
    save(view);
    ASSERT_TRUE(saved());
    const CompanyConfig stored = stored_config();
    EXPECT_TRUE(stored.is_cash_method);
    EXPECT_EQ(stored.taxation_form, TaxationForm::RYCZALT);
    // Nothing in this test sets default_tax_system. It follows the chosen taxation form when the
    // settings are saved.
    EXPECT_EQ(stored.default_tax_system, TaxSystem::RYCZALT);

    // Monthly VAT with the cash method is refused, the settlement choice in front.
    view.show();
    tab->settlement_method()->setCurrentIndex(tab->settlement_method()->findData(QStringLiteral("MONTHLY")));
    save(view);
    EXPECT_FALSE(saved());
    ASSERT_NE(prompts_.last(), nullptr);
    EXPECT_EQ(prompts_.last()->kind, Kind::Warning);
    EXPECT_TRUE(prompts_.last()->text.contains(QStringLiteral("Metoda kasowa wymaga kwartalnego rozliczania VAT")))
        << prompts_.last()->text.toStdString();
    // QWidget::focusWidget() names the child that last took focus within the view, so this does
    // not depend on the window being the active one on the desktop.
    EXPECT_EQ(view.focusWidget(), tab->settlement_method());
    // QUARTERLY is still there from the successful save above, so the refused save left the stored
    // row alone.
    EXPECT_EQ(stored_config().vat_settlement_method, QStringLiteral("QUARTERLY"));
}

TEST_F(SettingsTest, PersonFieldsShowForANaturalPersonOnly) {
    gui::SettingsView view;
    // isHidden() is used because this view is not shown: isVisible() would be false for any child
    // of it, whether or not the tab had hidden that child itself.
    EXPECT_TRUE(view.company()->person_group()->isHidden());
    view.company()->natural_person()->setChecked(true);
    EXPECT_FALSE(view.company()->person_group()->isHidden());
}

// Changing VAT status decides whether the exemption basis is stored. The first view, in its own
// block, saves a changed basis for a company without VAT, and the second one loads that basis and
// drops it by becoming a VAT payer.
TEST_F(SettingsTest, VatPayerSavesNoExemptionBasisOthersSaveWhatTheyChose) {
    CompanyConfig c = company(false);
    c.vat_exemption_basis_type = QStringLiteral("USTAWA");
    c.vat_exemption_basis = QStringLiteral("Art. 113 ust. 1");
    store_config(c);
    {
        gui::SettingsView view;
        EXPECT_EQ(view.company()->exemption_type()->currentData().toString(), QStringLiteral("USTAWA"));
        EXPECT_EQ(view.company()->exemption_basis()->text(), QStringLiteral("Art. 113 ust. 1"));
        // findData returns -1 for an unknown code, which would leave the combo without a
        // selection. The stored value checked below would then not be DYREKTYWA.
        view.company()->exemption_type()->setCurrentIndex(view.company()->exemption_type()->findData("DYREKTYWA"));
        view.company()->exemption_basis()->setText(QStringLiteral(" Art. 132 "));
        save(view);
        ASSERT_TRUE(saved());
        EXPECT_EQ(stored_config().vat_exemption_basis_type, QStringLiteral("DYREKTYWA"));
        EXPECT_EQ(stored_config().vat_exemption_basis, QStringLiteral(" Art. 132 "));  // as typed
    }
    gui::SettingsView view;
    view.company()->vat_payer()->setChecked(true);  // the hidden fields still hold the basis
    save(view);
    ASSERT_TRUE(saved());
    const CompanyConfig stored = stored_config();
    EXPECT_TRUE(stored.is_vat_payer);
    // An empty and a null QString compare equal, so these two checks demand that no text is left
    // and do not tell an empty column from a NULL one.
    EXPECT_EQ(stored.vat_exemption_basis_type, QString());
    EXPECT_EQ(stored.vat_exemption_basis, QString());
}

// Covers both directions of the conversion, such as 0.12 shown as 12.00% and stored as 0.12 again.
// In a stored row a rate of 0.0, a missing rate and a limit of 0 count as nothing chosen and show
// the defaults 19, 4 and 200000.
TEST_F(SettingsTest, RatesShowInPerCentAndGoBackAsFractionsAmountsAsWholeZloty) {
    CompanyConfig c = company(false);
    c.tax_scale_rate_1 = 0.12;
    c.tax_linear_rate = 0.0;  // nothing chosen: the default
    c.solidarity_levy_rate = std::nullopt;
    c.vat_exemption_limit = 0;
    c.vat_warning_threshold = 150000;
    store_config(c);
    gui::SettingsView view;
    gui::TaxationTab *tax = view.taxation();
    QDoubleSpinBox *rate = tax->spin(QStringLiteral("tax_scale_rate_1"));
    EXPECT_DOUBLE_EQ(rate->value(), 12.0);
    EXPECT_EQ(rate->decimals(), 2);
    EXPECT_EQ(rate->suffix(), QStringLiteral("%"));
    // The expected text is built with the default QLocale, because the decimal sign depends on it:
    // a comma under Polish settings, a point under the C locale.
    EXPECT_EQ(rate->text(), QLocale().toString(12.0, 'f', 2) + QStringLiteral("%"));
    EXPECT_DOUBLE_EQ(tax->spin(QStringLiteral("tax_linear_rate"))->value(), 19.0);
    EXPECT_DOUBLE_EQ(tax->spin(QStringLiteral("solidarity_levy_rate"))->value(), 4.0);
    EXPECT_DOUBLE_EQ(tax->spin(QStringLiteral("vat_exemption_limit"))->value(), 200000.0);
    EXPECT_DOUBLE_EQ(tax->spin(QStringLiteral("vat_warning_threshold"))->value(), 150000.0);
    EXPECT_EQ(tax->spin(QStringLiteral("vat_warning_threshold"))->singleStep(), 1000.0);

    // Amounts are whole zloty: 3600.99 is stored as 3600, so the fraction is cut off and not
    // rounded up to 3601.
    tax->spin(QStringLiteral("tax_scale_deduction"))->setValue(3600.99);
    tax->subject_based()->setChecked(true);
    // The subject-based exemption makes the limit irrelevant and disables its field. The amount
    // shown there is saved all the same, so the 0 in the row becomes 200000 below.
    EXPECT_FALSE(tax->spin(QStringLiteral("vat_exemption_limit"))->isEnabled());
    save(view);
    ASSERT_TRUE(saved());
    const CompanyConfig stored = stored_config();
    // Compared with EXPECT_EQ and not with a tolerance: a fraction off in its last bit after the
    // trip through per cent would fail here, and repeated saves could otherwise drift.
    EXPECT_EQ(stored.tax_scale_rate_1, 0.12);  // exactly the fraction it was
    // Saving turns the default on display into a stored value: the row held 0.0, the field showed
    // 19, and 0.19 is written although nobody touched it.
    EXPECT_EQ(stored.tax_linear_rate, 0.19);
    EXPECT_EQ(stored.tax_scale_deduction, 3600);
    EXPECT_EQ(stored.vat_exemption_limit, 200000);
    EXPECT_TRUE(stored.vat_exemption_subject_based);
}

TEST_F(SettingsTest, TaxOfficeCompleterFindsByNameInAnyCaseAndByCode) {
    gui::SettingsView view;
    gui::TaxOfficeCombo *combo = view.company()->tax_office();
    // Types the text into the combo and returns what the completer offers for it. Real key events
    // are needed, since QLineEdit works its completer from editing by the user and not from
    // setText. The line is cleared first so that a call does not add to the text of the one
    // before.
    const auto offered = [combo](const QString &typed) {
        combo->lineEdit()->clear();
        for (const QChar ch : typed) {  // key by key, as typed ("ń" has no key code of its own)
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(combo->lineEdit(), &press);
        }
        QStringList out;
        QAbstractItemModel *m = combo->completer()->completionModel();
        for (int r = 0; r < m->rowCount(); ++r) out << m->index(r, 0).data().toString();
        return out;
    };
    // The expected offer is computed from the same table the combo uses, with the table's spelling
    // of the city, while the test types it in lower case. Comparing whole lists also checks that
    // the offers keep the table's order.
    QStringList gdansk;
    for (const TaxOffice &o : TAX_OFFICES) {
        if (o.display_name().contains(QStringLiteral("Gdańsk"))) gdansk << o.label();
    }
    // Guards against an empty expectation: if no office matched, an empty offer would equal an
    // empty list and the test would pass without finding anything.
    ASSERT_GE(gdansk.size(), 4);
    EXPECT_EQ(offered(QStringLiteral("gdańsk")), gdansk);
    EXPECT_EQ(offered(QStringLiteral("2206")), QStringList{QStringLiteral("2206 - Drugi Urząd Skarbowy w Gdańsku")});

    // Taking the offer selects the office; its code is stored.
    QCompleter *completer = combo->completer();
    // The completer still holds the offer for 2206, a single row, so row 0 is the Gdańsk office.
    // Emitting activated with its index does what picking the row in the popup would do, without
    // needing the popup on screen.
    completer->setCurrentRow(0);
    emit completer->activated(completer->currentIndex());
    EXPECT_EQ(combo->currentData().toString(), QStringLiteral("2206"));
    save(view);
    ASSERT_TRUE(saved());
    EXPECT_EQ(stored_config().tax_office_code, QStringLiteral("2206"));
}

// Treats a code already in the database differently from text typed now. The stored one is shown
// as bare text and survives a save untouched, while typed text that matches no office stops the
// save.
TEST_F(SettingsTest, UnknownStoredTaxOfficeIsKeptAndATypedUnknownOneIsRefusedWithFocus) {
    CompanyConfig c = company(true);
    c.tax_office_code = QStringLiteral("1451");
    store_config(c);
    gui::SettingsView view;
    gui::TaxOfficeCombo *combo = view.company()->tax_office();
    EXPECT_EQ(combo->currentText(), QStringLiteral("1451"));
    save(view);
    ASSERT_TRUE(saved());
    EXPECT_EQ(stored_config().tax_office_code, QStringLiteral("1451"));

    view.show();
    // Moves away from the company tab, so that the later check of the current tab proves that the
    // refusal brought it back.
    view.tabs()->setCurrentIndex(2);
    combo->lineEdit()->setText(QStringLiteral("Urząd w Atlantydzie"));
    // A second, valid change made along with the bad one. If a refused save wrote anything in
    // part, this city would turn up in the row.
    view.company()->line(QStringLiteral("city"))->setText(QStringLiteral("Gdańsk"));
    save(view);
    ASSERT_NE(prompts_.last(), nullptr);
    EXPECT_EQ(prompts_.last()->kind, Kind::Warning);
    EXPECT_TRUE(prompts_.last()->text.contains(QStringLiteral("Urząd w Atlantydzie"))) << prompts_.last()->text.toStdString();
    EXPECT_FALSE(saved());
    EXPECT_EQ(view.tabs()->currentWidget(), view.company());
    // An editable combo box and its inner line edit share the focus between them, so either one
    // counts as the field having it.
    EXPECT_TRUE(view.focusWidget() == combo || view.focusWidget() == combo->lineEdit());
    EXPECT_EQ(combo->currentText(), QStringLiteral("Urząd w Atlantydzie"));  // kept as typed
    EXPECT_EQ(stored_config().city, QString());                              // nothing written

    combo->lineEdit()->setText(QStringLiteral("0202"));  // a bare code is understood
    save(view);
    ASSERT_TRUE(saved());
    EXPECT_EQ(stored_config().tax_office_code, QStringLiteral("0202"));
    // The city typed before the refusal is stored now without being typed again, so a refusal
    // keeps the rest of the form as it was.
    EXPECT_EQ(stored_config().city, QStringLiteral("Gdańsk"));
}

// A Polish NIP is refused for a wrong check digit or a wrong length, with the entry left in place
// for correction. The country code decides whether the Polish rule applies at all.
TEST_F(SettingsTest, AWrongPolishCompanyNipIsRefusedWithFocusAForeignOneIsNot) {
    store_config(company(true));
    gui::SettingsView view;
    view.show();
    QLineEdit *nip = view.company()->line(QStringLiteral("nip"));
    view.tabs()->setCurrentIndex(view.tabs()->count() - 1);
    // The first number differs from the valid one in its last digit alone: the weighted sum stays
    // 169, 169 mod 11 is 4, and the number ends in 5. Its prefix and hyphens are not the reason.
    // The second one is too short.
    for (const char *wrong : {"PL 526-025-02-75", "52602"}) {
        SCOPED_TRACE(wrong);
        nip->setText(QString::fromUtf8(wrong));
        // Valid on its own, this change shows through the stored city whether a refused save wrote
        // part of the form.
        view.company()->line(QStringLiteral("city"))->setText(QStringLiteral("Gdańsk"));
        save(view);
        EXPECT_FALSE(saved());
        ASSERT_NE(prompts_.last(), nullptr);
        EXPECT_EQ(prompts_.last()->kind, Kind::Warning);
        EXPECT_TRUE(prompts_.last()->text.startsWith(QStringLiteral("NIP „"))) << prompts_.last()->text.toStdString();
        EXPECT_EQ(view.tabs()->currentWidget(), view.company());
        EXPECT_EQ(view.focusWidget(), nip);
        EXPECT_EQ(nip->text(), QString::fromUtf8(wrong));
        EXPECT_EQ(stored_config().nip, QStringLiteral("5260250274"));
        EXPECT_EQ(stored_config().city, QString());
    }
    // A company registered abroad keeps its own number; no NIP at all is not refused here either.
    for (const auto &[number, country] : {std::pair{"DE123456789", "DE"}, std::pair{"", "PL"}}) {
        nip->setText(QString::fromUtf8(number));
        // Set before saving because the number is judged together with the country. The second
        // pass puts PL back, so the empty number is accepted under the Polish rule and not because
        // of the DE left from the first pass.
        view.company()->line(QStringLiteral("country_code"))->setText(QString::fromUtf8(country));
        save(view);
        EXPECT_TRUE(saved()) << number;
        EXPECT_EQ(stored_config().nip, QString::fromUtf8(number));
    }
}

TEST_F(SettingsTest, NoDateChosenIsStoredAsNoDate) {
    {
        gui::SettingsView view;  // no stored row: saving creates one
        view.company()->natural_person()->setChecked(true);
        save(view);
        ASSERT_TRUE(saved());
        const CompanyConfig stored = stored_config();
        EXPECT_FALSE(stored.date_of_birth.isValid());
        EXPECT_FALSE(stored.activity_start_date.isValid());
        EXPECT_EQ(stored.vat_exemption_limit, 0);  // read as 200000 by the limit check
        EXPECT_EQ(stored.company_name, QString());
        EXPECT_EQ(get_db().scalar(QStringLiteral("SELECT COUNT(*) FROM company_config")).toInt(), 1);
        // Asks SQL directly, because an invalid date read through the config could come from an
        // unreadable text as well as from NULL.
        EXPECT_TRUE(get_db().scalar(QStringLiteral("SELECT date_of_birth IS NULL FROM company_config")).toBool());
    }
    // This view finds the row that the first save created, so its save has to update that row. The
    // later read takes the first row and would show a stale one if a second were added.
    gui::SettingsView view;
    view.company()->birth_date()->set_value(QDate(1980, 5, 17));
    view.company()->activity_start()->set_value(QDate(2026, 4, 1));
    save(view);
    ASSERT_TRUE(saved());
    EXPECT_EQ(stored_config().date_of_birth.date(), QDate(1980, 5, 17));
    EXPECT_EQ(stored_config().activity_start_date.date(), QDate(2026, 4, 1));
    gui::SettingsView again;
    // value() is an optional, and an empty optional is unequal to any date, so a lost date fails
    // the comparison without being dereferenced.
    EXPECT_EQ(again.company()->birth_date()->value(), QDate(1980, 5, 17));
    EXPECT_EQ(again.company()->birth_date()->text(), QStringLiteral("1980-05-17"));
    EXPECT_EQ(again.company()->activity_start()->value(), QDate(2026, 4, 1));
    // Delete on the whole date takes it away.
    gui::OptionalDateEdit *date = again.company()->birth_date();
    // The whole text has to be selected: it is Delete on the full date that empties the field,
    // after which value() holds nothing and the word brak takes the place of a date.
    date->selectAll();
    QTest::keyClick(date, Qt::Key_Delete);
    EXPECT_FALSE(date->value().has_value());
    EXPECT_EQ(date->text(), QStringLiteral("brak"));
}

// Surrounding spaces, quotes, hyphens and line breaks have to survive the trip to the database and
// back. Checks made on saving may read a value in a cleaned form but must not write that form.
TEST_F(SettingsTest, TextsAndFooterAreStoredAsTyped) {
    gui::SettingsView view;
    view.company()->line(QStringLiteral("company_name"))->setText(QStringLiteral("  Firma \"Ala\" sp. z o.o. "));
    // Passes the NIP check with its hyphens, since its digits are those of a valid number, and is
    // stored with them.
    view.company()->line(QStringLiteral("nip"))->setText(QStringLiteral("526-025-02-74"));
    view.footer()->footer()->setPlainText(QStringLiteral("Linia 1\nLinia 2"));
    save(view);
    ASSERT_TRUE(saved());
    const CompanyConfig stored = stored_config();
    EXPECT_EQ(stored.company_name, QStringLiteral("  Firma \"Ala\" sp. z o.o. "));
    EXPECT_EQ(stored.nip, QStringLiteral("526-025-02-74"));
    EXPECT_EQ(stored.footer_extra, QStringLiteral("Linia 1\nLinia 2"));
    // Not set in this test: the initial value of a new form is stored like a typed one.
    EXPECT_EQ(stored.country, QStringLiteral("Polska"));
    gui::SettingsView again;
    EXPECT_EQ(again.footer()->footer()->toPlainText(), QStringLiteral("Linia 1\nLinia 2"));
}

TEST_F(SettingsTest, NumberingTemplatesFollowThePeriodAndAreStoredAsTyped) {
    gui::SettingsView view;
    const std::vector<gui::NumberingRow *> &rows = view.numbering()->rows();
    // Fatal, because the rows are addressed by index up to 3 from here on.
    ASSERT_EQ(rows.size(), 4u);
    QStringList templates;
    for (auto *r : rows) templates << r->template_text();
    EXPECT_EQ(templates, (QStringList{"{nr}/{rok}", "{nr}/{rok}", "KOR/{nr}/{rok}", "ZAK/{nr}/{rok}"}));
    gui::NumberingRow *purchase = rows[3];
    EXPECT_EQ(purchase->cat, InvoiceCategory::PURCHASE);
    EXPECT_EQ(purchase->typ, InvoiceType::VAT);
    // Index 1 is the monthly period and index 0 the yearly one. Switching rewrites the template,
    // adding {miesiac} before {rok} or taking it out, and the row's own prefix has to stay in
    // front, as in ZAK/ here and KOR/ below.
    purchase->period_combo()->setCurrentIndex(1);
    EXPECT_EQ(purchase->template_text(), QStringLiteral("ZAK/{nr}/{miesiac}/{rok}"));
    purchase->period_combo()->setCurrentIndex(0);
    EXPECT_EQ(purchase->template_text(), QStringLiteral("ZAK/{nr}/{rok}"));
    rows[2]->period_combo()->setCurrentIndex(1);
    EXPECT_EQ(rows[2]->template_text(), QStringLiteral("KOR/{nr}/{miesiac}/{rok}"));
    // An empty template is not refused like a faulty one. It stands for the default of its row and
    // is saved as that default.
    rows[0]->template_edit()->clear();
    save(view);
    ASSERT_TRUE(saved());

    Session s = get_db();
    // Runs a new query on each call, through the session captured by reference, so s has to stay
    // open as long as the lambda is used. The SALES condition keeps out the purchase row, which
    // also has the type VAT.
    const auto setting = [&s](InvoiceType t) {
        return s.first<NumberingSetting>(QStringLiteral("invoice_category = 'SALES' AND invoice_type = ?"), {enum_name(t)});
    };
    ASSERT_TRUE(setting(InvoiceType::KOREKTA));
    EXPECT_EQ(setting(InvoiceType::KOREKTA)->period_type, PeriodType::MONTHLY);
    EXPECT_EQ(setting(InvoiceType::KOREKTA)->template_, QStringLiteral("KOR/{nr}/{miesiac}/{rok}"));
    // Saved empty: the default it shows again is stored, never a template that cannot number.
    EXPECT_EQ(setting(InvoiceType::VAT)->template_, QStringLiteral("{nr}/{rok}"));
    // One save writes a row for each of the four templates, the second one included, which this
    // test did not touch.
    EXPECT_EQ(s.scalar(QStringLiteral("SELECT COUNT(*) FROM numbering_settings")).toInt(), 4);

    gui::SettingsView again;  // the stored period shows, the empty template shows its default
    EXPECT_EQ(again.numbering()->rows()[2]->period(), PeriodType::MONTHLY);
    EXPECT_EQ(again.numbering()->rows()[2]->template_text(), QStringLiteral("KOR/{nr}/{miesiac}/{rok}"));
    EXPECT_EQ(again.numbering()->rows()[0]->template_text(), QStringLiteral("{nr}/{rok}"));
}

// A template must contain {nr} and use known placeholders. A refusal has to lead to the right
// field among several of the same kind, so the bad text goes into the first row once and into the
// last row once.
TEST_F(SettingsTest, ATemplateThatCannotNumberIsRefusedAtItsField) {
    gui::SettingsView view;
    view.show();
    QLineEdit *sales = view.numbering()->rows()[0]->template_edit();
    QLineEdit *purchase = view.numbering()->rows()[3]->template_edit();
    // FV/{rok} has no {nr}, so every invoice of a year would get the same number. The other
    // template does have {nr} but also {dzien}, which is not a placeholder the program accepts.
    for (const auto &[field, text] : {std::pair{sales, "FV/{rok}"}, std::pair{purchase, "ZAK/{nr}/{rok}/{dzien}"}}) {
        SCOPED_TRACE(text);
        // Repairs the sales template before setting the field under test. Without it the second
        // pass would still hold FV/{rok} in the first row, and the refusal would not have to come
        // from the purchase row.
        sales->setText(QStringLiteral("{nr}/{rok}"));
        field->setText(QString::fromUtf8(text));
        save(view);
        EXPECT_FALSE(saved());
        ASSERT_NE(prompts_.last(), nullptr);
        EXPECT_EQ(prompts_.last()->kind, Kind::Warning);
        EXPECT_TRUE(prompts_.last()->text.startsWith(QStringLiteral("Wzorzec „%1”").arg(QString::fromUtf8(text))))
            << prompts_.last()->text.toStdString();
        EXPECT_EQ(view.tabs()->currentWidget(), view.numbering());
        EXPECT_EQ(view.focusWidget(), field);
        EXPECT_EQ(field->text(), QString::fromUtf8(text));
        // Still 0 rows, so neither opening the view nor a refused save writes numbering settings.
        EXPECT_EQ(get_db().scalar(QStringLiteral("SELECT COUNT(*) FROM numbering_settings")).toInt(), 0);
    }
}

// Runs one wrong identifier after another through the same open view. Each has to be refused with
// its own message, bring the company tab forward, give its field the focus and leave both the
// typed text and the stored row as they were.
TEST_F(SettingsTest, CompanyIdentifiersAreCheckedBeforeSavingWithFocusOnTheField) {
    store_config(company(true));
    gui::SettingsView view;
    view.show();
    // The texts are wrong for one reason each. For the REGON, the digits 12345678 with weights 8,
    // 9, 2, 3, 4, 5, 6, 7 add up to 192, and 192 mod 11 = 5, so 123456785 is valid and 123456786
    // is not. The two account numbers fail on check digits, once in the Polish form and once as a
    // foreign IBAN, with different messages.
    const struct {
        const char *column, *typed, *refusal;
    } cases[] = {
        {"regon", "123456786", "REGON „123456786” ma błędną cyfrę kontrolną"},
        {"email", "biuro@firma", "Adres e-mail „biuro@firma” jest nieprawidłowy"},
        {"bdo", "1234567890", "Numer BDO „1234567890” ma najwyżej 9 cyfr."},
        {"postal_code", "00950", "Kod pocztowy „00950” nie ma polskiej postaci NN-NNN"},
        {"bank_account", "61 1090 1014 0000 0712 1981 2875", "Nieprawidłowy numer konta: cyfra kontrolna"},
        {"bank_account", "HU42 1177 3016 1111 1018 0000 0001", "Nieprawidłowy numer konta: cyfry kontrolne"},
        {"krs", "12345", "Numer KRS „12345” ma 10 cyfr"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        QLineEdit *field = view.company()->line(QString::fromLatin1(c.column));
        // line() looks the field up by column name, so a misspelt name in the table above ends the
        // test here and not in a null dereference.
        ASSERT_NE(field, nullptr);
        field->setText(QString::fromUtf8(c.typed));
        view.company()->line(QStringLiteral("city"))->setText(QStringLiteral("Gdańsk"));
        view.tabs()->setCurrentIndex(view.tabs()->count() - 1);
        save(view);
        EXPECT_FALSE(saved());
        ASSERT_NE(prompts_.last(), nullptr);
        EXPECT_EQ(prompts_.last()->kind, Kind::Warning);
        EXPECT_TRUE(prompts_.last()->text.startsWith(QString::fromUtf8(c.refusal))) << prompts_.last()->text.toStdString();
        EXPECT_EQ(view.tabs()->currentWidget(), view.company());
        EXPECT_EQ(view.focusWidget(), field);
        EXPECT_EQ(field->text(), QString::fromUtf8(c.typed));
        EXPECT_EQ(stored_config().city, QString());
        // Empty fields pass, so clearing this one leaves the next case as the single reason for a
        // refusal.
        field->clear();
    }
    // Valid values, a foreign IBAN with its letters among them, are stored.
    view.company()->line(QStringLiteral("regon"))->setText(QStringLiteral("123456785"));
    view.company()->line(QStringLiteral("email"))->setText(QStringLiteral("biuro@firma.pl"));
    view.company()->line(QStringLiteral("postal_code"))->setText(QStringLiteral("00-950"));
    view.company()->line(QStringLiteral("krs"))->setText(QStringLiteral("0000012345"));
    view.company()->line(QStringLiteral("bank_account"))->setText(QStringLiteral("GB29 NWBK 6016 1331 9268 19"));
    save(view);
    // The reason of an unexpected refusal goes into the failure text. last() is null when nothing
    // was shown, hence the test before it is used.
    ASSERT_TRUE(saved()) << (prompts_.last() ? prompts_.last()->text.toStdString() : "");
    EXPECT_EQ(stored_config().bank_account, QStringLiteral("GB29 NWBK 6016 1331 9268 19"));
    EXPECT_EQ(stored_config().regon, QStringLiteral("123456785"));
}

// A rate is added through a chain of questions: the name, the value in per cent and, for a value
// of 0 alone, the kind. Each case queues its answers, and after each the whole table is compared,
// so a refused rate that was written anyway would show at once.
TEST_F(SettingsTest, AddingARateReadsPerCentRefusesNonsenseAndAsksWhatARateOfNoughtIs) {
    gui::SettingsView view;
    gui::RateTable *rates = view.vat_rates();
    ASSERT_EQ(rates->table()->rowCount(), 9);
    EXPECT_EQ(header_texts(rates->table()), "Nazwa (np. 23%) | Wartość (np. 23%)");
    EXPECT_EQ(rates->table()->item(0, 1)->text(), QStringLiteral("23%"));
    EXPECT_EQ(rates->table()->item(3, 1)->text(), QStringLiteral("0%"));
    {
        Session s = get_db();
        // Empties the table behind the view, so the expected list can start empty too. The clash
        // in the case with spaces around 23% then comes from the rate added by the first case and
        // not from a default.
        s.exec(QStringLiteral("DELETE FROM vat_rates"));
        s.commit();
    }
    const QString bad_value = QStringLiteral("Nieprawidłowa wartość liczbowa! Podaj stawkę w procentach, od 0 do 100.");
    const QString no_kind = QStringLiteral("Stawka nie została dodana: wybierz, czym jest stawka 0% (rodzaj stawki).");
    // Values are typed as per cent, with a comma, spaces or a per cent sign allowed: 8,5 becomes
    // 0.085 and 7 with spaces and a sign becomes 0.07. 2300 and -23 fall outside 0 to 100. The
    // name is trimmed before it is compared with existing ones.
    const struct {
        const char *name;
        const char *value;
        std::optional<int> kind_choice;  // the answer to the kind of a rate of 0 %
        // 0.0 is a legitimate rate, so the mark for a refusal has to be negative.
        double stored;                   // < 0: refused
        const char *kind;                // the stored kind
        QString refusal;
    } cases[] = {
        {"23%", "23", {}, 0.23, "TAXED", {}},
        {"8,5%", "8,5", {}, 0.085, "TAXED", {}},
        {"7%", " 7 % ", {}, 0.07, "TAXED", {}},
        {"duża", "2300", {}, -1, "", bad_value},
        {"ujemna", "-23", {}, -1, "", bad_value},
        {"zła", "abc", {}, -1, "", bad_value},
        {" 23% ", "23", {}, -1, "", QStringLiteral("Stawka o nazwie 23% już istnieje.")},
        {"np. usł.", "0", 5, 0.0, "NP_II", {}},  // the sixth choice: the services of art. 100 ust. 1 pkt 4
        {"bez rodzaju", "0", {}, -1, "", no_kind},
    };
    std::vector<std::pair<QString, double>> expected;
    QStringList kinds;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        prompts_.clear();
        prompts_.texts = {QString::fromUtf8(c.name), QString::fromUtf8(c.value)};
        // An empty choice answers the kind question as cancelled, and a rate of 0 is then not
        // added at all. For other values the question is not reached and the entry plays no part.
        prompts_.items = {c.kind_choice};
        rates->add_rate();
        // QList::value() returns a default entry when the index is past the end, so a missing
        // prompt fails the comparison and does not crash the test.
        EXPECT_EQ(prompts_.shown.value(0).title, QStringLiteral("Nowa Stawka VAT"));
        EXPECT_EQ(prompts_.shown.value(0).text, QStringLiteral("Nazwa (np. 23%):"));
        // A taken name is refused right after the first question, so in that case there is no
        // question about the value to check.
        if (c.refusal != QStringLiteral("Stawka o nazwie 23% już istnieje.")) {
            EXPECT_EQ(prompts_.shown.value(1).text, QStringLiteral("Wartość w procentach (np. 23):"));
        }
        if (!c.refusal.isEmpty()) {
            EXPECT_TRUE(prompts_.saw(Kind::Warning, QStringLiteral("Błąd"), c.refusal));
        }
        if (c.stored >= 0) {
            // The expected fraction is compared exactly below, and the pairs also fix the order: a
            // new rate comes after the ones already stored.
            expected.emplace_back(QString::fromUtf8(c.name), c.stored);
            kinds << QString::fromLatin1(c.kind);
        }
        EXPECT_EQ(vat_rates(), expected);
    }
    Session s = get_db();
    QStringList stored_kinds;
    for (const VatRate &r : s.select<VatRate>()) stored_kinds << r.kind;
    EXPECT_EQ(stored_kinds, kinds);
    s.close();
    // Cancelling either question or giving an empty name adds nothing.
    for (const QList<std::optional<QString>> &answers :
         {QList<std::optional<QString>>{std::nullopt}, {QStringLiteral("8%"), std::nullopt}, {QString(), QStringLiteral("8")}}) {
        // Replaced for each attempt: cancel at the name, cancel at the value, then an empty name
        // with a valid value. None of the three may add a row, which the comparison after the loop
        // checks in the database and on screen.
        prompts_.texts = answers;
        rates->add_rate();
    }
    EXPECT_EQ(vat_rates(), expected);
    EXPECT_EQ(rates->table()->rowCount(), int(expected.size()));
}

// Stored invoice lines refer to a rate by its name, so deleting one in use would leave them
// pointing at nothing. The delete action therefore offers to hide it, and on a hidden rate it
// offers to bring it back.
TEST_F(SettingsTest, ARateAStoredLineUsesIsHiddenFromNewInvoicesNeverDeleted) {
    {
        Session s = get_db();
        InvoiceItem line;
        line.product_name = QStringLiteral("Usługa");
        // This single line is what makes the rate count as used, and it is the 1 in the question
        // below.
        line.vat_rate_name = QStringLiteral("23%");
        s.insert(line);
        s.commit();
    }
    gui::SettingsView view;
    gui::RateTable *rates = view.vat_rates();
    ASSERT_EQ(rates->table()->rowCount(), 9);
    select_row(rates->table(), 0);
    prompts_.answers = {true};
    rates->delete_rate();
    EXPECT_TRUE(prompts_.saw(Kind::Question, QStringLiteral("Usuń"),
                             QStringLiteral("Stawka 23% jest użyta w 1 pozycjach zapisanych faktur i nie może zostać usunięta. "
                                            "Czy ukryć ją na nowych fakturach?")));
    ASSERT_EQ(vat_rates().size(), 9u);
    // The mark for hidden belongs to the display alone: the row is still found under the plain
    // name 23% just below.
    EXPECT_EQ(rates->table()->item(0, 0)->text(), QStringLiteral("23% (ukryta)"));
    {
        Session s = get_db();
        EXPECT_TRUE(s.first<VatRate>(QStringLiteral("name = '23%'"))->is_hidden);
    }
    // Deleting it again offers it back to new invoices.
    select_row(rates->table(), 0);
    prompts_.clear();
    prompts_.answers = {true};
    rates->delete_rate();
    EXPECT_TRUE(prompts_.saw(Kind::Question, QStringLiteral("Przywróć"),
                             QStringLiteral("Stawka 23% jest ukryta. Czy przywrócić ją na nowych fakturach?")));
    EXPECT_EQ(rates->table()->item(0, 0)->text(), QStringLiteral("23%"));
    EXPECT_EQ(vat_rates().size(), 9u);
}

// The VAT table must not stay empty, as invoices need rates to choose from. Deleting the last row
// puts the defaults back in the same action.
TEST_F(SettingsTest, DeletingTheLastVatRateBringsBackTheNineDefaults) {
    {
        Session s = get_db();
        s.exec(QStringLiteral("DELETE FROM vat_rates WHERE name <> '23%'"));
        s.commit();
    }
    gui::SettingsView view;
    gui::RateTable *rates = view.vat_rates();
    ASSERT_EQ(rates->table()->rowCount(), 1);
    rates->delete_rate();  // nothing selected: nothing asked
    EXPECT_TRUE(prompts_.shown.isEmpty());
    select_row(rates->table(), 0);
    // A No has to leave the single row in place. The rate is then selected again and deleted with
    // a Yes.
    prompts_.answers = {false};
    rates->delete_rate();
    EXPECT_TRUE(prompts_.saw(Kind::Question, QStringLiteral("Usuń"), QStringLiteral("Czy usunąć stawkę 23%?")));
    EXPECT_EQ(vat_rates().size(), 1u);
    select_row(rates->table(), 0);
    prompts_.answers = {true};
    rates->delete_rate();
    // With 23% deleted, nine rows mean that the defaults were written anew, the deleted one among
    // them, and that the table on screen was reloaded from them.
    EXPECT_EQ(vat_rates().size(), 9u);
    EXPECT_EQ(rates->table()->rowCount(), 9);
    EXPECT_EQ(rates->table()->item(8, 0)->text(), QStringLiteral("np. u p."));
}

// The lump sum list uses the same table class as the VAT rates but with other texts, no question
// about a kind in this case, and no defaults brought back after the last row is gone.
TEST_F(SettingsTest, LumpSumRatesAreListedAddedAndDeletedWithoutReseeding) {
    CompanyConfig c = company(false);
    c.taxation_form = TaxationForm::RYCZALT;
    store_config(c);
    gui::SettingsView view;
    gui::RateTable *lump = view.taxation()->lump_rates();
    EXPECT_EQ(view.taxation()->pages()->currentWidget(), view.taxation()->lump_page());
    EXPECT_EQ(header_texts(lump->table()), "Nazwa (np. 12%) | Wartość (np. 12%)");
    ASSERT_EQ(lump->table()->rowCount(), 10);
    EXPECT_EQ(lump->table()->item(3, 1)->text(), QStringLiteral("12,5%"));
    prompts_.texts = {QStringLiteral("4%"), QStringLiteral("4")};
    lump->add_rate();
    EXPECT_EQ(prompts_.shown.value(0).title, QStringLiteral("Nowa Stawka Ryczałtu"));
    EXPECT_EQ(prompts_.shown.value(1).text, QStringLiteral("Wartość w procentach (np. 12):"));
    ASSERT_EQ(lump->table()->rowCount(), 11);
    // The list had ten rows, so the new one is at index 10, after the defaults and not sorted in
    // by value.
    EXPECT_EQ(lump->table()->item(10, 1)->text(), QStringLiteral("4%"));
    {
        Session s = get_db();
        s.exec(QStringLiteral("DELETE FROM lump_sum_rates WHERE name <> '4%'"));
        s.commit();
    }
    // The rows were deleted behind the table's back, so it has to read them again before row 0 can
    // stand for the 4% rate.
    lump->load();
    select_row(lump->table(), 0);
    prompts_.answers = {true};
    lump->delete_rate();
    EXPECT_EQ(lump->table()->rowCount(), 0);
}

// Users: the last one with access to the configuration keeps it.
class UsersTest : public SettingsTest {
protected:
    // Fills the dialog and presses Save. A refused save keeps the dialog open with
    // what was typed: then `refused_at_` is the field with the focus, and the dialog is cancelled.
    void fill_and_save(std::function<void(gui::UserDialog *)> change) {
        // Reset for each dialog, so that nullptr afterwards means this save was accepted, not that
        // an earlier one was.
        refused_at_ = nullptr;
        // Has to be armed before add_user() or edit_user(), which run the dialog modally and come
        // back only when it closes. A successful accept() hides the dialog, so one still visible
        // was refused, and it is rejected here because otherwise the modal loop would never end.
        // change is copied, since it runs after this function has returned.
        on_next_modal<gui::UserDialog>([this, change](gui::UserDialog *d) {
            change(d);
            d->accept();
            if (d->isVisible()) {
                // Taken before reject(), while the dialog still has its state. Tests compare this
                // pointer with one noted during the same dialog and do not dereference it, as the
                // dialog may be gone by then.
                refused_at_ = d->focusWidget();
                kept_name_ = d->username_input()->text();
                d->reject();
            }
        });
    }
    // The order matters: the row selected tells edit_user() whom to edit, and the script for the
    // dialog has to be waiting before it opens.
    void edit_row(gui::UsersTab *tab, int row, std::function<void(gui::UserDialog *)> change) {
        select_row(tab->table(), row);
        fill_and_save(std::move(change));
        tab->edit_user();
    }
    QWidget *refused_at_ = nullptr;
    QString kept_name_;
};

// One user with the permissions and one added without them show both marks, in columns 2 to 6.
// Each mark is carried by its sign and its colour, and the cells cannot be edited in place.
TEST_F(UsersTest, TableShowsPermissionsAsMarks) {
    User anna = add_user(QStringLiteral("anna"), QString());
    User jan = add_user(QStringLiteral("jan"), QString(), false);
    gui::SettingsView view;
    QTableWidget *t = view.users()->table();
    EXPECT_EQ(header_texts(t), "ID | Użytkownik | KSeF(W) | KSeF(O) | Rozl. | Dekl. | Konf.");
    ASSERT_EQ(t->rowCount(), 2);
    EXPECT_EQ(t->item(0, 0)->text(), QString::number(anna.id));
    EXPECT_EQ(t->item(1, 1)->text(), QStringLiteral("jan"));
    EXPECT_EQ(t->item(0, 6)->text(), QStringLiteral("✓"));
    EXPECT_EQ(t->item(1, 6)->text(), QStringLiteral("✗"));
    EXPECT_EQ(t->item(0, 6)->foreground().color(), QColor(Qt::darkGreen));
    EXPECT_EQ(t->item(1, 2)->foreground().color(), QColor(Qt::red));
    EXPECT_EQ(t->item(1, 2)->textAlignment(), int(Qt::AlignCenter));
    EXPECT_EQ(t->editTriggers(), QAbstractItemView::NoEditTriggers);
    (void)jan;
}

// Somebody must be left who can open the configuration. The rule is tried by taking the permission
// away and by deleting the user, first with Anna as the only one and then, after the access has
// passed over, with Jan.
TEST_F(UsersTest, TheLastConfigurationUserCanNeitherLoseAccessNorBeDeleted) {
    const User anna = add_user(QStringLiteral("anna"), hash_password(QStringLiteral("stare"), 1000));
    add_user(QStringLiteral("jan"), QString(), false);
    gui::SettingsView view;
    gui::UsersTab *tab = view.users();

    // Noted inside the dialog so that the field with the focus after the refusal can be compared
    // with it.
    QCheckBox *settings_box = nullptr;
    edit_row(tab, 0, [&settings_box](gui::UserDialog *d) {
        settings_box = d->check_settings();
        d->check_settings()->setChecked(false);
    });
    EXPECT_TRUE(prompts_.saw(Kind::Critical, QStringLiteral("Błąd"),
                             QStringLiteral("Nie można odebrać uprawnień. Przynajmniej jeden użytkownik musi mieć "
                                            "dostęp do konfiguracji.")));
    EXPECT_EQ(refused_at_, settings_box);  // the dialog stayed open, at the permission
    EXPECT_TRUE(stored_user(anna.id)->perm_settings);

    prompts_.clear();
    select_row(tab->table(), 0);
    // The confirmation is answered with Yes, so it is the rule about the last user that stops the
    // deletion and not the answer.
    prompts_.answers = {true};
    tab->delete_user();
    EXPECT_TRUE(prompts_.saw(Kind::Question, QStringLiteral("Potwierdź"), QStringLiteral("Usunąć użytkownika?")));
    EXPECT_TRUE(prompts_.saw(Kind::Critical, QStringLiteral("Błąd"),
                             QStringLiteral("Nie można usunąć ostatniego użytkownika z dostępem do konfiguracji.")));
    ASSERT_TRUE(stored_user(anna.id));

    // Jan gets access; then Anna may give hers up, once.
    edit_row(tab, 1, [](gui::UserDialog *d) {
        // Jan was added without a password, and the permission is refused to a user without a long
        // enough one, so both are set in the same dialog.
        d->check_settings()->setChecked(true);
        d->password_input()->setText(QStringLiteral("Nowe-Haslo"));  // configuration needs one
    });
    edit_row(tab, 0, [](gui::UserDialog *d) { d->check_settings()->setChecked(false); });
    // Speaks of the second edit only, as refused_at_ is reset for each dialog. That the first one
    // went through follows from the second being allowed at all.
    EXPECT_EQ(refused_at_, nullptr);
    EXPECT_FALSE(stored_user(anna.id)->perm_settings);
    EXPECT_TRUE(verify_password(QStringLiteral("stare"), stored_user(anna.id)->password_hash));  // empty: kept
    // The roles are now reversed: Jan holds the only access, so the same refusal has to meet him,
    // although Anna was the protected one before.
    prompts_.clear();
    select_row(tab->table(), 1);
    prompts_.answers = {true};
    tab->delete_user();
    EXPECT_TRUE(prompts_.saw(Kind::Critical, QStringLiteral("Błąd"),
                             QStringLiteral("Nie można usunąć ostatniego użytkownika z dostępem do konfiguracji.")));
    EXPECT_EQ(tab->table()->rowCount(), 2);
}

TEST_F(UsersTest, AddingAndRenamingRefuseTakenAndEmptyNames) {
    const User anna = add_user(QStringLiteral("anna"), QString());
    gui::SettingsView view;
    gui::UsersTab *tab = view.users();
    QLineEdit *name_field = nullptr;
    // Queues one filled-in dialog and opens it. name and password are copied into the inner
    // lambda, while name_field is a reference to the outer variable, so that the field can be
    // compared after the dialog has closed.
    const auto add = [&](const QString &name, const QString &password) {
        fill_and_save([&name_field, name, password](gui::UserDialog *d) {
            name_field = d->username_input();
            d->username_input()->setText(name);
            d->password_input()->setText(password);
            d->check_declarations()->setChecked(true);
        });
        tab->add_user();
    };
    add(QString(), QString());
    EXPECT_TRUE(prompts_.saw(Kind::Warning, QStringLiteral("Błąd"), QStringLiteral("Nazwa jest wymagana")));
    EXPECT_EQ(refused_at_, name_field);
    add(QStringLiteral("anna"), QString());
    // A taken name is worded differently when adding and when renaming: this message here, and
    // Nazwa zajęta. in the edit below.
    EXPECT_TRUE(prompts_.saw(Kind::Warning, QStringLiteral("Błąd"), QStringLiteral("Użytkownik istnieje")));
    EXPECT_EQ(refused_at_, name_field);
    EXPECT_EQ(kept_name_, QStringLiteral("anna"));
    EXPECT_EQ(tab->table()->rowCount(), 1);
    add(QStringLiteral("ewa"), QStringLiteral("tajne"));
    EXPECT_EQ(refused_at_, nullptr);
    ASSERT_EQ(tab->table()->rowCount(), 2);
    Session s = get_db();
    const std::optional<User> ewa = s.first<User>(QStringLiteral("username = 'ewa'"));
    ASSERT_TRUE(ewa);
    EXPECT_TRUE(ewa->perm_declarations);
    EXPECT_FALSE(ewa->perm_settings);
    EXPECT_TRUE(verify_password(QStringLiteral("tajne"), ewa->password_hash));
    s.close();

    prompts_.clear();
    // Row 1 is ewa, added last. Her new name collides with another user, while the later ewa2 is
    // free and goes through.
    edit_row(tab, 1, [](gui::UserDialog *d) { d->username_input()->setText(QStringLiteral("anna")); });
    EXPECT_TRUE(prompts_.saw(Kind::Warning, QStringLiteral("Błąd"), QStringLiteral("Nazwa zajęta.")));
    EXPECT_NE(refused_at_, nullptr);
    EXPECT_EQ(kept_name_, QStringLiteral("anna"));
    edit_row(tab, 1, [](gui::UserDialog *d) { d->username_input()->setText(QStringLiteral("ewa2")); });
    EXPECT_EQ(tab->table()->item(1, 1)->text(), QStringLiteral("ewa2"));
    EXPECT_EQ(stored_user(anna.id)->username, QStringLiteral("anna"));
}

// Names are compared after trimming and without regard to case, so admin with a leading space or
// in capitals is the same user. A password is optional for an ordinary user but needs at least 8
// characters once the configuration is allowed.
TEST_F(UsersTest, NamesAreTrimmedAndUniqueIgnoringCaseConfigurationNeedsALongPassword) {
    add_user(QStringLiteral("admin"), hash_password(QStringLiteral("Dlugie-Haslo"), 1000));
    gui::SettingsView view;
    gui::UsersTab *tab = view.users();
    QLineEdit *name_field = nullptr, *password_field = nullptr;
    const auto add = [&](const QString &name, const QString &password, bool settings) {
        prompts_.clear();
        fill_and_save([&, name, password, settings](gui::UserDialog *d) {
            name_field = d->username_input();
            password_field = d->password_input();
            d->username_input()->setText(name);
            d->password_input()->setText(password);
            d->check_settings()->setChecked(settings);
        });
        tab->add_user();
    };
    // at_name tells which field has to hold the focus after the refusal: the name for a duplicate,
    // the password when it is missing or too short.
    const struct {
        const char *name, *password;
        bool settings;
        const char *refusal;
        bool at_name;
    } refused[] = {
        {" admin", "", false, "Użytkownik istnieje", true},
        {"ADMIN ", "", false, "Użytkownik istnieje", true},
        {"ewa", "", true, "Użytkownik z dostępem do konfiguracji musi mieć hasło o długości co najmniej 8 znaków.", false},
        {"ewa", "a", true, "Użytkownik z dostępem do konfiguracji musi mieć hasło o długości co najmniej 8 znaków.", false},
    };
    for (const auto &c : refused) {
        SCOPED_TRACE(c.name);
        add(QString::fromUtf8(c.name), QString::fromUtf8(c.password), c.settings);
        EXPECT_TRUE(prompts_.saw(Kind::Warning, QStringLiteral("Błąd"), QString::fromUtf8(c.refusal)));
        EXPECT_EQ(refused_at_, c.at_name ? static_cast<QWidget *>(name_field) : password_field);
        // Shows the name as typed, spaces included: trimming applies to what is compared and
        // stored, not to the text in a dialog that stays open.
        EXPECT_EQ(kept_name_, QString::fromUtf8(c.name));
        EXPECT_EQ(tab->table()->rowCount(), 1);
    }
    // The password has 8 characters, the shortest accepted, so an off-by-one in the limit would
    // fail here.
    add(QStringLiteral("  ewa  "), QStringLiteral("Osiem-zn"), true);
    EXPECT_EQ(refused_at_, nullptr);
    ASSERT_EQ(tab->table()->rowCount(), 2);
    EXPECT_EQ(tab->table()->item(1, 1)->text(), QStringLiteral("ewa"));  // stored trimmed
}

// Database tab: the file actions and their questions.
class DatabaseActionsTest : public SettingsTest {
protected:
    // Opens a new session on each call, so the count comes from the database as it is now, also
    // after restore or reset has replaced its contents.
    qint64 contractors() { return get_db().scalar(QStringLiteral("SELECT COUNT(*) FROM contractors")).toLongLong(); }
    void add_contractor() {
        Session s = get_db();
        Contractor c;
        c.name = QStringLiteral("Kontrahent");
        // Derived from the current count so that no two contractors share a number: the first gets
        // 1000000000, the second 1000000001.
        c.nip = QStringLiteral("%1").arg(contractors() + 1000000000);
        s.insert(c);
        s.commit();
    }
};

TEST_F(DatabaseActionsTest, BackupWritesAConsistentCopyWhereTheUserChose) {
    add_contractor();
    gui::SettingsView view;
    const QString target = data_->file(QStringLiteral("kopia.db"));
    prompts_.files = {target};
    view.database()->backup();
    ASSERT_TRUE(prompts_.saw(Kind::Information, QStringLiteral("Sukces"), QStringLiteral("Kopia zapasowa utworzona pomyślnie.")))
        << (prompts_.last() ? prompts_.last()->text.toStdString() : "");
    EXPECT_EQ(prompts_.shown.first().title, QStringLiteral("Zapisz kopię"));
    // The prompt's text holds the proposed path, with a time stamp of eight and six digits in the
    // name. The scripted answer overrides it, so the copy is looked for at target.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("/tarvalo_backup_\\d{8}_\\d{6}\\.db$")).match(prompts_.shown.first().text).hasMatch())
        << prompts_.shown.first().text.toStdString();
    EXPECT_NO_THROW(check_backup_file(target));
    // Opens the copy as a database of its own. The contractor added before the backup has to be in
    // it, which a merely well-formed empty file would not satisfy.
    EXPECT_EQ(Session(target).scalar(QStringLiteral("SELECT COUNT(*) FROM contractors")).toInt(), 1);

    prompts_.clear();
    view.database()->backup();  // dialog cancelled
    // The single prompt is the file dialog itself: cancelling it gives neither a success nor an
    // error message.
    EXPECT_EQ(prompts_.shown.size(), 1);
}

// Goes through restore three times: declined at the warning, given a text file, and given a real
// backup. The contractor count tells after the second and the third whether the data was left
// alone or replaced.
TEST_F(DatabaseActionsTest, RestoreOfANonDatabaseIsRefusedAndLeavesTheDataIntact) {
    add_contractor();
    const QString notes = data_->file(QStringLiteral("notatki.db"));
    {
        // The block closes the file through the destructor, which flushes the text to disk before
        // restore reads it.
        QFile f(notes);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("Lista zakupów\n");
    }
    gui::SettingsView view;
    prompts_.answers = {false};
    view.database()->restore();
    EXPECT_TRUE(prompts_.saw(Kind::Question, QStringLiteral("Ostrzeżenie"),
                             QStringLiteral("Przywrócenie bazy nadpisze obecne dane! Kontynuować?")));
    EXPECT_EQ(prompts_.shown.size(), 1);  // no file asked for

    prompts_.clear();
    prompts_.answers = {true};
    prompts_.files = {notes};
    view.database()->restore();
    ASSERT_NE(prompts_.last(), nullptr);
    EXPECT_EQ(prompts_.last()->kind, Kind::Critical);
    EXPECT_EQ(prompts_.last()->title, QStringLiteral("Błąd"));
    EXPECT_TRUE(prompts_.last()->text.startsWith(QStringLiteral("Nie udało się przywrócić bazy: ")));
    EXPECT_TRUE(prompts_.last()->text.contains(QStringLiteral("nie jest bazą danych SQLite")));
    EXPECT_EQ(contractors(), 1);

    // A real backup goes in, and the screen says where the replaced data went.
    const QString backup = data_->file(QStringLiteral("kopia.db"));
    backup_database(database_path(), backup);
    // Added after the backup, so the data now differs from the copy: 2 contractors here, 1 in the
    // backup. The count of 1 at the end therefore proves that the data was replaced.
    add_contractor();
    prompts_.clear();
    prompts_.answers = {true};
    prompts_.files = {backup};
    view.database()->restore();
    ASSERT_EQ(prompts_.last()->kind, Kind::Information);
    EXPECT_TRUE(prompts_.last()->text.startsWith(QStringLiteral("Baza przywrócona. Zrestartuj aplikację.")));
    EXPECT_TRUE(prompts_.last()->text.contains(QStringLiteral("tarvalo_przed_przywroceniem_")));
    EXPECT_EQ(contractors(), 1);
}

TEST_F(DatabaseActionsTest, ResetAsksTwiceEitherQuestionCancelsThenEverythingGoes) {
    add_contractor();
    add_user(QStringLiteral("anna"), QString());
    CompanyConfig c = company(false);
    c.footer_extra = QStringLiteral("Stopka");
    c.tax_linear_rate = 0.15;
    store_config(c);
    gui::SettingsView view;
    // A No to the first question must end the matter with one prompt shown, and a Yes followed by
    // a No with two. The number of prompts thus equals the number of answers, and the data is
    // still there after either.
    for (const QList<bool> &answers : {QList<bool>{false}, QList<bool>{true, false}}) {
        prompts_.clear();
        prompts_.answers = answers;
        view.database()->reset();
        EXPECT_EQ(prompts_.shown.size(), answers.size());
        EXPECT_EQ(contractors(), 1);
    }
    // Read from the second pass of the loop, whose two prompts are still recorded because nothing
    // has cleared them since.
    EXPECT_EQ(prompts_.shown[0].title, QStringLiteral("KRYTYCZNE"));
    EXPECT_EQ(prompts_.shown[0].text, QStringLiteral("To usunie WSZYSTKIE dane (Klientów, Faktury, Ustawienia). Czy na pewno?"));
    EXPECT_EQ(prompts_.shown[1].title, QStringLiteral("OSTATECZNE POTWIERDZENIE"));
    EXPECT_EQ(prompts_.shown[1].text, QStringLiteral("Czy na pewno chcesz wyczyścić bazę?"));

    prompts_.clear();
    prompts_.answers = {true, true};
    view.database()->reset();
    ASSERT_NE(prompts_.last(), nullptr);
    EXPECT_EQ(prompts_.last()->kind, Kind::Information);
    EXPECT_EQ(prompts_.last()->title, QStringLiteral("Informacja"));
    EXPECT_TRUE(prompts_.last()->text.startsWith(QStringLiteral("Baza została zresetowana.\n\nPoprzednia baza została "
                                                                "zachowana w pliku: ")))
        << prompts_.last()->text.toStdString();
    // The copy holds what was there, the file is empty.
    const QString kept = prompts_.last()->text.section(QStringLiteral("w pliku: "), 1);
    // The path is whatever follows the last words of the message, so a change to that wording also
    // breaks the lookup of the file below.
    EXPECT_TRUE(kept.contains(QStringLiteral("_przed_resetem_"))) << kept.toStdString();
    EXPECT_EQ(Session(kept).scalar(QStringLiteral("SELECT COUNT(*) FROM contractors")).toInt(), 1);
    EXPECT_EQ(contractors(), 0);
    EXPECT_EQ(get_db().scalar(QStringLiteral("SELECT COUNT(*) FROM users")).toInt(), 0);
    // The screen shows the empty file, not the company that was.
    EXPECT_EQ(view.users()->table()->rowCount(), 0);
    // Unlike the users, the VAT rates are not left empty by a reset: the nine defaults are there
    // again.
    EXPECT_EQ(view.vat_rates()->table()->rowCount(), 9);
    EXPECT_EQ(view.company()->line(QStringLiteral("company_name"))->text(), QString());
    EXPECT_EQ(view.company()->line(QStringLiteral("country"))->text(), QStringLiteral("Polska"));
    // The stored company was not a VAT payer, so the tick is the initial value of a form with no
    // row behind it and not something left over.
    EXPECT_TRUE(view.company()->vat_payer()->isChecked());
    EXPECT_EQ(view.footer()->footer()->toPlainText(), QString());
    // Neither the 15 per cent stored before nor the default of 19. That default replaces a zero
    // found in a stored row, and after a reset there is no row to load.
    EXPECT_EQ(view.taxation()->spin(QStringLiteral("tax_linear_rate"))->value(), 0.0);
}

}  // namespace
}  // namespace tarvalo::test
