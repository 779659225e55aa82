// Every screen and dialog can be worked with the keyboard alone and tells a
// screen reader what each control is: a name on every control Tab reaches,
// every such control reached exactly once per round, in reading order.
#include "a11y_check.h"
#include "database/database.h"
#include "gui_qt/about_dialog.h"
#include "gui_qt/busy_dialog.h"
#include "gui_qt/contractor_dialog.h"
#include "gui_qt/contractor_view.h"
#include "gui_qt/declarations_view.h"
#include "gui_qt/invoice_dialog.h"
#include "gui_qt/invoice_preview.h"
#include "gui_qt/invoice_view.h"
#include "gui_qt/ksef_busy_dialog.h"
#include "gui_qt/ksef_settings_tab.h"
#include "gui_qt/ksef_sync_range_dialog.h"
#include "gui_qt/line_description_dialog.h"
#include "gui_qt/nip_entry_dialog.h"
#include "gui_qt/login_view.h"
#include "gui_qt/placeholder_view.h"
#include "gui_qt/product_dialog.h"
#include "gui_qt/product_selector.h"
#include "gui_qt/settings/company_tab.h"
#include "gui_qt/settings_view.h"
#include "gui_qt/settlements/group_payment_dialog.h"
#include "gui_qt/settlements/bank_statement_dialog.h"
#include "gui_qt/settlements/manual_entry_dialog.h"
#include "gui_qt/settlements/settlements_view.h"
#include "gui_qt/settlements/transfer_data_dialog.h"
#include "gui_qt/user_dialog.h"
#include "gui_qt/warehouse_view.h"
#include "gui_qt/welcome_view.h"
#include "logic/qt_translation.h"
#include "main_window.h"
#include "screen_texts.h"
#include "shell_fixture.h"
#include "support/fixtures.h"

#include <QApplication>
#include <QCheckBox>
#include <QRegularExpression>
#include <QTranslator>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>
#include <functional>

namespace tarvalo::test {
namespace {

// Data the screens list, so that their tables have rows to walk.
void add_records() {
    // Records go in through a session opened here and are committed before the function returns,
    // so callers must run this before they build the screen that is to list them.
    Session s = get_db();
    Contractor c;
    c.nip = QStringLiteral("1111111111");
    c.name = QStringLiteral("Firma Testowa");
    c.city = QStringLiteral("Kraków");
    s.insert(c);
    Product p;
    p.name = QStringLiteral("Śruba");
    p.sku = QStringLiteral("S-1");
    p.net_price = 10.0;
    // Rates are stored as fractions: 0.23 stands for 23%.
    p.vat_rate = 0.23;
    s.insert(p);
    s.commit();
}

// An invoice of each category today, so that both lists have a row.
void add_invoice_rows() {
    // One loop gives both categories the same bare invoice, and appending the category's name to
    // the number keeps the two numbers different.
    Session s = get_db();
    for (InvoiceCategory category : {InvoiceCategory::SALES, InvoiceCategory::PURCHASE}) {
        Invoice inv = Invoice::new_record();
        inv.number = QStringLiteral("FV/1/") + enum_name(category);
        inv.category = category;
        s.insert(inv);
    }
    s.commit();
}

// Stores a user and hands back the same object, so a caller can pass it straight on to a login, a
// permission setter or the edit dialog.
User add_user(const QString &name) {
    User u;
    u.username = name;
    // The chained assignment grants five permissions at once, so that controls which depend on
    // them are there to be walked and counted in the floors of the table below.
    u.perm_send_ksef = u.perm_receive_ksef = u.perm_settlements = u.perm_declarations = u.perm_settings = true;
    Session s = get_db();
    s.insert(u);
    s.commit();
    return u;
}

// Builds the main window the way a session reaches it: data first, then the window, then the
// login, then the switch to the wanted screen. The order matters, since a screen filled before the
// records exist would have empty tables. The result is typed as QWidget, so a caller that needs
// MainWindow's own methods has to cast it back.
std::unique_ptr<QWidget> logged_in_window(int content_index) {
    add_records();
    add_invoice_rows();
    const User u = add_user(QStringLiteral("anna"));
    auto w = std::make_unique<MainWindow>();
    w->on_login_success(u);
    w->switch_content(content_index);
    return w;
}

// The invoice editor on one of its tabs, with two item rows to walk.
std::unique_ptr<QWidget> invoice_dialog(InvoiceCategory category, int tab) {
    // The contractor and product are stored before the editor is created, so they exist by the
    // time it first looks for them.
    add_records();
    auto d = std::make_unique<gui::InvoiceDialog>(nullptr, category);
    // The object names are a contract with the dialog: findChild returns null for a name it does
    // not have, so renaming one of these widgets means changing it here and in the tests below
    // too.
    d->findChild<QPushButton *>(QStringLiteral("addRowButton"))->click();
    d->findChild<QPushButton *>(QStringLiteral("addRowButton"))->click();
    // The payment row is added whichever tab is asked for. click() needs an enabled button, not a
    // visible one, so the rows can be prepared before the tab is chosen.
    d->findChild<QPushButton *>(QStringLiteral("addPaymentButton"))->click();
    // Last step, so that the check starts with the requested tab in front and the controls of the
    // other tabs hidden.
    d->findChild<QTabWidget *>(QStringLiteral("invoiceTabs"))->setCurrentIndex(tab);
    return d;
}

// The configuration screen showing one of its tabs.
std::unique_ptr<QWidget> settings_at(int tab) {
    // Reads whatever company data is stored at this moment, so a case that needs a special
    // configuration has to commit it before calling this function.
    auto view = std::make_unique<gui::SettingsView>();
    view->tabs()->setCurrentIndex(tab);
    view->resize(1400, 1800);  // every tab and the whole company form in view
    return view;
}

// One row of the parameter table: how to bring a screen into a given state and how many Tab stops
// it must have at least. Both parameterised tests below run once for each row.
struct Screen {
    // Becomes the last part of the test's name, so it must be unique in the table and hold just
    // letters, digits and underscores, as GoogleTest requires.
    const char *name;
    // A function and not a ready widget: the table is built before QApplication and the test's
    // database can be relied on, so the screen and its data are made inside the running test.
    std::function<std::unique_ptr<QWidget>()> make;
    int min_controls;  // guards against a screen that failed to build its controls
};

// Several screens appear more than once, because a setting, a stored record or a chosen tab
// changes which controls are visible. The floors show the difference: the invoice editor's first
// tab needs 20 controls in the plain case and 24 with a foreign currency. To cover a new screen,
// add a row; to cover a new state of a screen, add a row whose function brings that state about
// before returning.
const Screen kScreens[] = {
    {"MainWindowFirstRun", [] { return std::make_unique<MainWindow>(); }, 3},
    {"MainWindowLogin",
     [] {
         // Two users are stored before the window is built, so it starts in a different state from
         // the first-run case above, where the table of users is left empty.
         add_user(QStringLiteral("anna"));
         add_user(QStringLiteral("jan"));
         return std::make_unique<MainWindow>();
     },
     3},
    {"MainWindowAfterLogout",
     [] {
         // Goes through a full login and visits a screen before logging out, so that controls left
         // over from the logged-in state would show up in the walk. The floor of 3 is the same as
         // for the plain login window.
         auto w = logged_in_window(MainWindow::kContractors);
         // The cast is valid because logged_in_window creates a MainWindow and merely returns it
         // as QWidget.
         static_cast<MainWindow *>(w.get())->logout();
         return w;
     },
     3},
    {"MainWindowWelcome", [] { return logged_in_window(MainWindow::kWelcome); }, 9},
    {"MainWindowSalesInvoices", [] { return logged_in_window(MainWindow::kSalesInvoices); }, 13},
    {"MainWindowPurchaseInvoices", [] { return logged_in_window(MainWindow::kPurchaseInvoices); }, 13},
    {"MainWindowContractors", [] { return logged_in_window(MainWindow::kContractors); }, 12},
    {"MainWindowProducts", [] { return logged_in_window(MainWindow::kProducts); }, 11},
    {"MainWindowSettings",
     [] {
         auto w = logged_in_window(MainWindow::kSettings);
         w->resize(1400, 1800);  // the company form fits without scrolling
         return w;
     },
     35},
    {"MainWindowDeclarations", [] { return logged_in_window(MainWindow::kDeclarations); }, 14},
    {"MainWindowSettlements", [] { return logged_in_window(MainWindow::kSettlements); }, 17},
    {"LoginViewFirstRun", [] { return std::make_unique<gui::LoginView>(nullptr, QStringLiteral("1.0.7")); }, 3},
    {"LoginView",
     [] {
         add_user(QStringLiteral("anna"));
         return std::make_unique<gui::LoginView>(nullptr, QStringLiteral("1.0.7"));
     },
     3},
    {"UserDialogNew", [] { return std::make_unique<gui::UserDialog>(); }, 9},
    {"UserDialogEdit", [] { return std::make_unique<gui::UserDialog>(add_user(QStringLiteral("anna"))); }, 9},
    {"SettingsViewCompany", [] { return settings_at(0); }, 26},
    {"SettingsViewCompanyNotVatPayerPerson",
     [] {
         // The company is committed before settings_at builds the view. Being no VAT payer and a
         // natural person changes the form: the floor here is 29, against 26 for the company tab
         // without a stored configuration.
         Session s = get_db();
         CompanyConfig config;
         config.company_name = QStringLiteral("Firma");
         config.nip = QStringLiteral("5260250274");
         config.is_vat_payer = false;
         config.is_natural_person = true;
         s.insert(config);
         s.commit();
         return settings_at(0);
     },
     29},
    {"SettingsViewKsef", [] { return settings_at(1); }, 16},
    {"SettingsViewFooter", [] { return settings_at(2); }, 2},
    {"SettingsViewNumbering", [] { return settings_at(3); }, 9},
    {"SettingsViewVatRates", [] { return settings_at(4); }, 4},
    {"SettingsViewTaxationLumpSum", [] { return settings_at(5); }, 7},
    {"SettingsViewTaxationScale",
     [] {
         // Starts from the same tab as the lump-sum case and changes the taxation form through the
         // combo, as a user would, so the fields that follow from the choice are switched by the
         // view's own code. The floor rises from 7 to 8.
         auto w = settings_at(5);
         static_cast<gui::SettingsView *>(w.get())->company()->taxation_form_combo()->setCurrentIndex(0);
         return w;
     },
     8},
    {"SettingsViewUsers",
     [] {
         // Stored before the view is created, so that the list of users has a row to walk.
         add_user(QStringLiteral("anna"));
         return settings_at(6);
     },
     5},
    {"SettingsViewDatabase", [] { return settings_at(7); }, 4},
    {"WelcomeView", [] { return std::make_unique<gui::WelcomeView>(QStringLiteral("1.0.7")); }, 0},
    {"PlaceholderView",
     [] { return std::make_unique<gui::PlaceholderView>(QStringLiteral("SettingsView"), QStringLiteral("Konfiguracja")); },
     0},
    {"AboutDialog", [] { return std::make_unique<gui::AboutDialog>(QStringLiteral("1.0.7")); }, 2},
    {"SettlementsView",
     [] {
         add_invoice_rows();
         return std::make_unique<gui::SettlementsView>();
     },
     12},
    {"ManualEntryDialog", [] { return std::make_unique<gui::ManualEntryDialog>(); }, 8},
    {"BankStatementDialog", [] { return std::make_unique<gui::BankStatementDialog>(); }, 2},
    {"GroupPaymentDialog",
     [] {
         // The invoices must be in the database before the dialog is constructed, since nothing
         // here asks it to reload afterwards.
         add_invoice_rows();
         return std::make_unique<gui::GroupPaymentDialog>(1, 0.0);
     },
     4},
    {"TransferDataDialog",
     [] {
         add_invoice_rows();
         return std::make_unique<gui::TransferDataDialog>(1);
     },
     8},
    {"ContractorView",
     [] {
         add_records();
         return std::make_unique<gui::ContractorView>();
     },
     3},
    {"InvoiceViewPurchase",
     [] {
         add_invoice_rows();
         auto view = std::make_unique<gui::InvoiceView>(InvoiceCategory::PURCHASE);
         // The view stands alone here, with no main window to log anyone in, so the permissions
         // are handed over directly from a freshly stored user.
         view->set_permissions(add_user(QStringLiteral("anna")));
         return view;
     },
     4},
    {"DeclarationsViewLumpSumExempt",
     [] {
         // Leaves taxation_form at its default and turns VAT off; the next case does the reverse,
         // setting the form to SCALE and leaving VAT at its default. Together they walk the screen
         // in two different make-ups.
         Session s = get_db();
         CompanyConfig config;
         config.company_name = QStringLiteral("Firma");
         config.nip = QStringLiteral("5260250274");
         config.is_vat_payer = false;
         s.insert(config);
         s.commit();
         return std::make_unique<gui::DeclarationsView>();
     },
     3},
    {"DeclarationsViewScaleVatPayer",
     [] {
         Session s = get_db();
         CompanyConfig config;
         config.company_name = QStringLiteral("Firma");
         config.nip = QStringLiteral("5260250274");
         config.taxation_form = TaxationForm::SCALE;
         s.insert(config);
         s.commit();
         return std::make_unique<gui::DeclarationsView>();
     },
     3},
    {"ContractorDialogCompany", [] { return std::make_unique<gui::ContractorDialog>(); }, 16},
    {"ContractorDialogPerson",
     [] {
         // The prefilled values put the dialog in its person form from the start; the floor is 17,
         // one more than for a company.
         return std::make_unique<gui::ContractorDialog>(
             nullptr, QVariantMap{{"is_person", true}, {"name", QStringLiteral("Jan Kowalski")}});
     },
     17},
    {"WarehouseView",
     [] {
         add_records();
         return std::make_unique<gui::WarehouseView>();
     },
     2},
    {"ProductDialogNew", [] { return std::make_unique<gui::ProductDialog>(); }, 14},
    {"ProductDialogEditNotVatPayer",
     [] {
         Session s = get_db();
         CompanyConfig config;
         config.company_name = QStringLiteral("Firma");
         config.nip = QStringLiteral("5260250274");
         config.is_vat_payer = false;
         s.insert(config);
         s.commit();
         Product p;
         // This product is not inserted, so it gets an id by hand to pass for an existing record
         // and open the dialog for editing.
         p.id = 1;
         p.name = QStringLiteral("Śruba");
         p.is_gross_mode = true;
         return std::make_unique<gui::ProductDialog>(nullptr, p);
     },
     13},
    {"InvoiceDialogMainTab", [] { return invoice_dialog(InvoiceCategory::SALES, 0); }, 20},
    {"InvoiceDialogPurchase", [] { return invoice_dialog(InvoiceCategory::PURCHASE, 0); }, 20},
    {"InvoiceDialogForeignCurrency",  // rate, NBP button, rate date and table in view
     [] {
         auto d = invoice_dialog(InvoiceCategory::SALES, 0);
         // Picking a currency in the combo, and not presetting it, lets the dialog itself bring
         // the rate fields into view. They account for the step from 20 to 24 controls.
         d->findChild<QComboBox *>(QStringLiteral("currencyCombo"))->setCurrentText(QStringLiteral("EUR"));
         return d;
     },
     24},
    {"InvoiceDialogPayments", [] { return invoice_dialog(InvoiceCategory::SALES, 1); }, 16},
    {"InvoiceDialogOptions", [] { return invoice_dialog(InvoiceCategory::SALES, 2); }, 12},
    {"InvoiceDialogNewVehicle",  // the vehicle's fields in view
     [] {
         auto d = invoice_dialog(InvoiceCategory::SALES, 2);
         // Ticking the box reveals the vehicle's fields, which lifts the floor for this tab from
         // 12 to 20.
         d->findChild<QCheckBox *>(QStringLiteral("newVehicleCheck"))->setChecked(true);
         return d;
     },
     20},
    {"NipEntryDialog", [] { return std::make_unique<gui::NipEntryDialog>(); }, 4},
    {"LineDescriptionDialog",
     [] { return std::make_unique<gui::LineDescriptionDialog>(nullptr, QStringLiteral("Kolor"), QString()); },
     4},
    {"InvoiceDialogCorrection",
     [] {
         add_records();
         Session s = get_db();
         Invoice corrected = Invoice::new_record();
         corrected.number = QStringLiteral("F/1/2026");
         // insert writes the new row's id back into the object, which is why corrected.id can be
         // passed to the dialog below.
         s.insert(corrected);
         s.commit();
         return std::make_unique<gui::InvoiceDialog>(nullptr, InvoiceCategory::SALES, std::nullopt, std::nullopt,
                                                     corrected.id);
     },
     20},
    {"InvoicePreviewDialog",
     [] {
         Session s = get_db();
         const FixtureSet set = insert_fixture_set(s);
         // at() throws when the set has no Mixed invoice, so a changed fixture set fails this case
         // at once and does not open a preview of some other record.
         return std::make_unique<gui::InvoicePreviewDialog>(set.invoices.at(InvoiceKind::Mixed).id);
     },
     6},
    {"InvoicePreviewDialogKsefTab",
     [] {
         Session s = get_db();
         const FixtureSet set = insert_fixture_set(s);
         return std::make_unique<gui::InvoicePreviewDialog>(set.invoices.at(InvoiceKind::Mixed).id, nullptr, 1);
     },
     2},
    {"ProductSelector",
     [] {
         add_records();
         return std::make_unique<gui::ProductSelector>();
     },
     5},
    {"KsefSettingsTabCertificate", [] { return std::make_unique<gui::KsefSettingsTab>(); }, 15},
    {"KsefSettingsTabToken",
     [] {
         auto tab = std::make_unique<gui::KsefSettingsTab>();
         CompanyConfig c;
         c.ksef_auth_mode = QStringLiteral("TOKEN");
         // The configuration is loaded straight into the tab without being stored. Token mode
         // shows fewer controls than the certificate mode above: 12 against 15.
         tab->load(c);
         return tab;
     },
     12},
    {"KsefSyncRangeDialog",
     [] {
         // Fixed dates keep the case independent of the day on which the tests run.
         return std::make_unique<gui::KsefSyncRangeDialog>(nullptr, QDate(2026, 1, 1), QDate(2026, 1, 31),
                                                           QStringLiteral("dd.MM.yyyy"), QDate(2026, 1, 15));
     },
     3},
    {"KsefBusyDialog",
     [] { return std::make_unique<gui::KsefBusyDialog>(nullptr, QStringLiteral("Pobieranie UPO...")); }, 1},
    {"RegisterBusyDialog",
     [] {
         return std::make_unique<gui::BusyDialog>(nullptr, QStringLiteral("Sprawdzanie kontrahenta"),
                                                  QStringLiteral("Sprawdzanie NIP 5260250274 w rejestrach MF i VIES…"));
     },
     1},
};

// GoogleTest finds this overload through Screen's namespace and prints the name for a failing
// parameter; without it the message would show the struct as raw bytes.
void PrintTo(const Screen &screen, std::ostream *os) { *os << screen.name; }

// ShellTest supplies the environment and prompts_, which records message boxes that would
// otherwise wait for an answer; WithParamInterface supplies GetParam().
class Accessibility : public ShellTest, public ::testing::WithParamInterface<Screen> {};

TEST_P(Accessibility, EveryControlIsNamedAndReachedOnceByTabInReadingOrder) {
    // Called here, after the fixture's set-up, so that what the function stores belongs to this
    // test alone.
    std::unique_ptr<QWidget> window = GetParam().make();
    const A11yResult r = check_accessibility(window.get());
    // All faults of a screen are joined into one message, so a single run shows the whole list for
    // it.
    EXPECT_TRUE(r.problems.isEmpty()) << r.problems.join(QLatin1Char('\n')).toStdString();
    // A floor and not an exact count: adding a control keeps the test green, while losing a group
    // of them fails it. Without it an empty screen would pass, having no control to find fault
    // with.
    EXPECT_GE(r.controls.size(), GetParam().min_controls);
    // A prompt here means that the screen complained while it was being built or walked. The
    // streamed text is evaluated only when the expectation fails, which is when last() has an
    // entry to return.
    EXPECT_TRUE(prompts_.shown.isEmpty()) << prompts_.last()->text.toStdString();
}

// English words that once stood on the screens; every text a person sees is Polish.
TEST_P(Accessibility, NoTextIsInEnglish) {
    // Qt's own texts as the program shows them, translated.
    struct Translation {
        QTranslator *t = install_qt_translation(*qApp);
        // Takes the translator out of the application before deleting it, also when an assertion
        // leaves the test early, so that the next test starts without it.
        ~Translation() {
            if (t) QCoreApplication::removeTranslator(t);
            delete t;
        }
    } translation;
    // Without the translation Qt's standard buttons would stay English and every dialog using them
    // would be reported, so the test stops here with the real cause.
    ASSERT_NE(translation.t, nullptr);
    // Declared after the translation, so the window is destroyed first and no longer exists when
    // the translator is removed.
    std::unique_ptr<QWidget> window = GetParam().make();
    window->show();
    // Lets pending show and layout events run, so that texts set in response to them are collected
    // too.
    QApplication::processEvents();
    QStringList texts = all_texts(window.get());
    // Message boxes raised on the way are recorded and not displayed, so their titles and texts
    // are not part of the window and have to be added separately.
    for (const auto &shown : prompts_.shown) texts << shown.title << shown.text;
    // The match is case-sensitive and takes whole words, so "Info" is caught while the Polish
    // "Informacja" passes, and "Net" does not hit "Netto". "Brak Test" stands outside the group
    // and has no word boundaries, so "Brak Testu" matches as well.
    static const QRegularExpression english(
        QStringLiteral(R"(\b(Info|Demo|Reset|Backup|Public|Net|Files|Error|Server|Cancel|Warning|Loading)\b|Brak Test)"));
    QStringList found;
    for (const QString &text : texts) {
        if (english.match(text).hasMatch()) found << text;
    }
    EXPECT_TRUE(found.isEmpty()) << found.join(QStringLiteral(" || ")).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Screens, Accessibility, ::testing::ValuesIn(kScreens),
                         [](const ::testing::TestParamInfo<Screen> &info) { return std::string(info.param.name); });

// The checker itself: a window with one fault of each kind it looks for.
TEST(A11yChecker, ReportsEachKindOfFault) {
    // Declared before the window, so the temporary settings outlast it. The widgets created below
    // with new are owned by the window once the form layout takes them in.
    TempSettings settings;
    QWidget window;
    auto *form = new QFormLayout(&window);
    auto *first = new QLineEdit;
    first->setObjectName(QStringLiteral("firstEdit"));
    // addRow with a text creates a label and makes the field its buddy, which is where this
    // field's accessible name comes from.
    form->addRow(QStringLiteral("Pierwsze:"), first);
    auto *second = new QLineEdit;
    second->setObjectName(QStringLiteral("secondEdit"));
    form->addRow(QStringLiteral("Drugie:"), second);
    auto *unlabelled = new QLineEdit;
    unlabelled->setObjectName(QStringLiteral("unlabelledEdit"));
    // A row without a text has no label, so this field has nothing to take a name from.
    form->addRow(unlabelled);
    auto *icon_only = new QToolButton;
    icon_only->setObjectName(QStringLiteral("iconButton"));
    // StrongFocus includes Tab, so the button counts as a control; it has neither text nor
    // accessible name and must be reported.
    icon_only->setFocusPolicy(Qt::StrongFocus);
    form->addRow(icon_only);
    auto *values = new QComboBox;  // its current text is a value, not a name
    values->setObjectName(QStringLiteral("valuesCombo"));
    values->addItem(QStringLiteral("23%"));
    form->addRow(values);
    auto *table = new QTableWidget(2, 2);
    table->setObjectName(QStringLiteral("grid"));
    // Named on purpose, so that the fault expected of the table is the focus trap alone: by
    // default a QTableWidget uses Tab to move between its cells.
    table->setAccessibleName(QStringLiteral("Siatka"));
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 2; ++c) table->setItem(r, c, new QTableWidgetItem(QStringLiteral("x")));
    form->addRow(table);
    auto *bar = new QToolBar;
    bar->addAction(QStringLiteral("Drukuj"));  // a tool bar button takes no focus by itself
    form->addRow(bar);
    // Placed after the rows are added, because setTabOrder needs both widgets in the same window.
    // The chain then leads from the lower field up to the upper one.
    QWidget::setTabOrder(second, first);  // the second field before the first

    const A11yResult r = check_accessibility(&window);
    const QString all = r.problems.join(QLatin1Char('\n'));
    EXPECT_TRUE(all.contains(QStringLiteral("no accessible name: QLineEdit 'unlabelledEdit'"))) << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("no accessible name: QToolButton 'iconButton'"))) << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("no accessible name: QComboBox 'valuesCombo'"))) << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("tab order goes up"))) << all.toStdString();
    // firstEdit has a name, as checked below, so its label gets into the list through another
    // fault, which shows that problems quote the nearest label.
    EXPECT_TRUE(all.contains(QStringLiteral("(label 'Pierwsze:')"))) << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("Tab never leaves QTableWidget 'grid'"))) << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("tool bar button Tab never reaches: QToolButton text 'Drukuj'"))) << all.toStdString();
    // The counter-check: a field with a proper label must not be reported as nameless.
    EXPECT_FALSE(all.contains(QStringLiteral("no accessible name: QLineEdit 'firstEdit'"))) << all.toStdString();
    EXPECT_EQ(accessible_name(first), QStringLiteral("Pierwsze:"));
}

}  // namespace
}  // namespace tarvalo::test
