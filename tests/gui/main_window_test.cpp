/*
 * Takes a MainWindow from login to logout and checks which page is shown, which buttons the
 * permissions leave, when screens are built and filled, and what a close saves. Two stacks are
 * involved: the central one switches between the login page and the page of the logged-in user,
 * and that page holds the content stack with a fixed place for each screen. Logins go through the
 * login form, or straight to on_login_success() with a hand-made user where only the name or the
 * permissions matter. Several tests depend on the order in which data is saved, the window is
 * built and a screen is opened.
 */
#include "database/database.h"
#include "logic/clock.h"
#include "gui_qt/invoice_table_model.h"
#include "gui_qt/invoice_view.h"
#include "gui_qt/login_view.h"
#include "gui_qt/settlements/settlements_model.h"
#include "gui_qt/settlements/settlements_view.h"
#include "logic/password_hash.h"
#include "main_window.h"
#include "shell_fixture.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTest>
#include <tuple>

namespace tarvalo::test {
namespace {

using Kind = gui::ScriptedPrompts::Kind;

// The buttons that do not depend on permissions. The other three are added to this list case by
// case.
const QStringList kAlwaysShown = {QStringLiteral("Faktury Sprzedaży"), QStringLiteral("Faktury Zakupu"),
                                  QStringLiteral("Kontrahenci"), QStringLiteral("Towary"), QStringLiteral("Wyloguj"),
                                  QStringLiteral("O mnie")};

class MainWindowTest : public ShellTest {
protected:
    // A button counts as shown if it exists and was not hidden on purpose, so this also works on a
    // window that was not shown. The result is sorted and must be compared with a list sorted the
    // same way.
    QStringList shown_buttons(const MainWindow &w) {
        QStringList out;
        for (const QString &text : kAlwaysShown + QStringList{QStringLiteral("Rozrachunki"), QStringLiteral("Deklaracje"),
                                                              QStringLiteral("Konfiguracja")}) {
            QPushButton *b = w.nav_button(text);
            if (b && !b->isHidden()) out << text;
        }
        out.sort();
        return out;
    }
    // Picks the user first, because changing the user empties the password field. The name must
    // have been saved before the login page last loaded its list; the empty default password suits
    // users stored without a hash.
    void log_in(MainWindow &w, const QString &name, const QString &password = {}) {
        gui::LoginView *v = w.login_view();
        v->user_combo()->setCurrentIndex(v->user_combo()->findText(name));
        v->password_input()->setText(password);
        v->attempt_login();
    }
};

TEST_F(MainWindowTest, StartsOnTheLoginPageWithTitleAndNobodyLoggedIn) {
    MainWindow w;
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Tarvalo v1.0.7"));
    EXPECT_EQ(w.central_stack()->currentWidget(), w.login_view());
    EXPECT_FALSE(w.current_user());
    // The page with the navigation bar is made by a login, so there is none yet and the pointer is
    // null.
    EXPECT_EQ(w.app_page(), nullptr);
    EXPECT_TRUE(prompts_.shown.isEmpty());
}

TEST_F(MainWindowTest, PermissionsDecideTheNavigationButtons) {
    struct Case {
        bool settlements, declarations, settings;
        QStringList extra;
    };
    // Each flag is tried alone as well as with none and all set, so a button tied to the wrong
    // flag shows up as a difference in a single-flag row.
    const Case cases[] = {
        {false, false, false, {}},
        {true, false, false, {QStringLiteral("Rozrachunki")}},
        {false, true, false, {QStringLiteral("Deklaracje")}},
        {false, false, true, {QStringLiteral("Konfiguracja")}},
        {true, true, true, {QStringLiteral("Rozrachunki"), QStringLiteral("Deklaracje"), QStringLiteral("Konfiguracja")}},
    };
    // One window serves all the cases. The logout at the end of each round ends that user's
    // session before the next one begins.
    MainWindow w;
    for (const Case &c : cases) {
        User u;
        u.id = 1;
        u.username = QStringLiteral("u");
        u.perm_settlements = c.settlements;
        u.perm_declarations = c.declarations;
        u.perm_settings = c.settings;
        // The KSeF permissions never hide a navigation button.
        u.perm_send_ksef = u.perm_receive_ksef = true;
        w.on_login_success(u);
        QStringList expected = kAlwaysShown + c.extra;
        expected.sort();
        EXPECT_EQ(shown_buttons(w), expected) << c.settlements << c.declarations << c.settings;
        w.logout();
    }
}

TEST_F(MainWindowTest, TheUserNameIsShownAsTypedNotAsMarkup) {
    MainWindow w;
    User u;
    u.id = 1;
    u.username = QStringLiteral("<b>Ola</b> & <i>syn</i>");
    w.on_login_success(u);
    EXPECT_EQ(w.user_label()->text(), QStringLiteral("Zalogowany: <b>Ola</b> & <i>syn</i>"));
    // QLabel's default AutoText format would take this name for rich text and swallow the tags.
    // text() returns the raw string in either format, so the format needs its own check.
    EXPECT_EQ(w.user_label()->textFormat(), Qt::PlainText);
}

TEST_F(MainWindowTest, ScreensSitAtTheirFixedPlacesAndButtonsShowThem) {
    // Added before the window, whose login page reads the users while it is built. Without a third
    // argument the user gets the permissions behind all seven buttons clicked below.
    add_user(QStringLiteral("szef"), QString());
    MainWindow w;
    log_in(w, QStringLiteral("szef"));
    ASSERT_TRUE(w.app_page());
    EXPECT_EQ(w.central_stack()->currentWidget(), w.app_page());
    QStackedWidget *stack = w.content_stack();
    // All eight places exist right after the login, although the screens are built later, so that
    // an index means the same screen from the start.
    ASSERT_EQ(stack->count(), 8);
    EXPECT_EQ(stack->currentIndex(), 0);
    EXPECT_STREQ(stack->widget(0)->metaObject()->className(), "tarvalo::gui::WelcomeView");

    // In the bar's order, so that screens are built out of the order of their places.
    const std::tuple<const char *, int, const char *> buttons[] = {
        {"Faktury Sprzedaży", 1, "InvoiceView_SALES"}, {"Faktury Zakupu", 2, "InvoiceView_PURCHASE"},
        {"Kontrahenci", 3, "ContractorView"},          {"Towary", 4, "WarehouseView"},
        {"Rozrachunki", 6, "SettlementsView"},         {"Deklaracje", 7, "DeclarationsView"},
        {"Konfiguracja", 5, "SettingsView"}};
    // Rozrachunki (6) and Deklaracje (7) are opened before Konfiguracja (5). If building a screen
    // added a place instead of filling its own, those two would move up by one when Konfiguracja
    // is built; the second loop checks the places again once everything exists.
    for (const auto &[text, index, name] : buttons) {
        w.nav_button(QString::fromUtf8(text))->click();
        EXPECT_EQ(stack->currentIndex(), index) << text;
        EXPECT_EQ(stack->currentWidget()->objectName(), QLatin1String(name)) << text;
        EXPECT_EQ(w.built_screen(index), stack->currentWidget()) << text;
    }
    ASSERT_EQ(stack->count(), 8);
    for (const auto &[text, index, name] : buttons) EXPECT_EQ(stack->widget(index)->objectName(), QLatin1String(name));
}

// A login builds the screen it shows and no other; each other screen is built
// when it is first shown, once.
TEST_F(MainWindowTest, ALoginBuildsOnlyTheScreenItShows) {
    add_user(QStringLiteral("szef"), QString());
    MainWindow w;
    w.show();
    log_in(w, QStringLiteral("szef"));
    ASSERT_EQ(w.content_stack()->count(), int(MainWindow::kScreenCount));
    ASSERT_TRUE(w.built_screen(MainWindow::kWelcome));
    EXPECT_EQ(w.content_stack()->currentWidget(), w.built_screen(MainWindow::kWelcome));
    // Index 0 is the welcome screen checked above. The stack already counts every place, so only
    // built_screen() tells a built screen from an empty place.
    for (int i = 1; i < MainWindow::kScreenCount; ++i) EXPECT_FALSE(w.built_screen(i)) << i;
    // Searching the widget tree also finds a screen that was created but not recorded by the
    // window.
    EXPECT_TRUE(w.app_page()->findChildren<gui::InvoiceView *>().isEmpty());
    EXPECT_TRUE(w.app_page()->findChildren<gui::SettlementsView *>().isEmpty());
    EXPECT_TRUE(w.app_page()->findChildren<QTableWidget *>().isEmpty());

    w.switch_content(MainWindow::kSalesInvoices);
    // A QPointer becomes null when its widget is destroyed, so the comparison after the trip to
    // the welcome screen proves that the same object was kept, not that a new one took its
    // address.
    QPointer<QWidget> sales = w.built_screen(MainWindow::kSalesInvoices);
    ASSERT_TRUE(sales);
    EXPECT_EQ(w.content_stack()->currentWidget(), sales.data());
    for (int i = 2; i < MainWindow::kScreenCount; ++i) EXPECT_FALSE(w.built_screen(i)) << i;
    w.switch_content(MainWindow::kWelcome);
    w.switch_content(MainWindow::kSalesInvoices);
    EXPECT_EQ(w.built_screen(MainWindow::kSalesInvoices), sales.data());
    EXPECT_EQ(w.app_page()->findChildren<gui::InvoiceView *>().size(), 1);
}

// A screen built without being shown (as tests and tools ask for one) leaves its
// rows to its first showing, and reads them then.
TEST_F(MainWindowTest, ListsReadTheirRowsWhenFirstShown) {
    add_user(QStringLiteral("szef"), QString());
    {
        Session s = get_db();
        // One invoice of each category: the sales list must end with 1 row and the settlements
        // with 2, as they take both. Until they are shown, both models stay at 0 although the rows
        // are saved.
        for (const InvoiceCategory category : {InvoiceCategory::SALES, InvoiceCategory::PURCHASE}) {
            Invoice inv;
            inv.category = category;
            inv.number = QStringLiteral("FV/1");
            inv.date_issue = QDateTime(tarvalo::clock::today(), QTime(9, 0));
            inv.total_gross = 123.0;
            s.insert(inv);
        }
        s.commit();
    }
    MainWindow w;
    // The window must be visible, or switching to a screen would not really show it and its rows
    // would not be read.
    w.show();
    log_in(w, QStringLiteral("szef"));
    // screen() builds the screen if it is missing and leaves the current one in place, while
    // built_screen() only reports what already exists.
    auto *sales = qobject_cast<gui::InvoiceView *>(w.screen(MainWindow::kSalesInvoices));
    auto *settlements = qobject_cast<gui::SettlementsView *>(w.screen(MainWindow::kSettlements));
    ASSERT_TRUE(sales && settlements);
    EXPECT_EQ(sales->model()->rowCount(), 0);
    EXPECT_EQ(settlements->model()->rowCount(), 0);

    w.switch_content(MainWindow::kSalesInvoices);
    EXPECT_EQ(sales->model()->rowCount(), 1);
    w.switch_content(MainWindow::kSettlements);
    EXPECT_EQ(settlements->model()->rowCount(), 2);
}

// What was saved after the login, before a screen was first opened, is on it
// when it opens.
TEST_F(MainWindowTest, AScreenBuiltLaterShowsWhatWasSavedBeforeItOpened) {
    add_user(QStringLiteral("szef"), QString());
    MainWindow w;
    w.show();
    log_in(w, QStringLiteral("szef"));
    {
        Session s = get_db();
        Contractor c;
        c.name = QStringLiteral("Dopisany po zalogowaniu");
        // Inserted before the invoice, which needs the id that this gives the contractor.
        s.insert(c);
        Invoice inv = Invoice::new_record();
        inv.category = InvoiceCategory::PURCHASE;
        inv.number = QStringLiteral("FZ/7");
        inv.contractor_id = c.id;
        inv.total_gross = 50.0;
        s.insert(inv);
        s.commit();
    }
    w.nav_button(QStringLiteral("Faktury Zakupu"))->click();
    auto *purchases = qobject_cast<gui::InvoiceView *>(w.built_screen(MainWindow::kPurchaseInvoices));
    ASSERT_TRUE(purchases);
    ASSERT_EQ(purchases->model()->rowCount(), 1);
    // The invoice was given only contractor_id, so the name in this column must come from the
    // contractor saved after the login.
    EXPECT_EQ(gui::InvoiceTableModel::display_text(*purchases->model()->entry(0), gui::InvoiceTableModel::kCounterparty),
              QStringLiteral("Dopisany po zalogowaniu"));
    w.nav_button(QStringLiteral("Kontrahenci"))->click();
    auto *contractors = w.built_screen(MainWindow::kContractors);
    ASSERT_TRUE(contractors);
    EXPECT_FALSE(contractors->findChild<QTableWidget *>()->findItems(QStringLiteral("Dopisany po zalogowaniu"),
                                                                     Qt::MatchExactly).isEmpty());
}

TEST_F(MainWindowTest, LogoutAndAnotherLoginRebuildTheScreensForTheNewUser) {
    add_user(QStringLiteral("szef"), hash_password(QStringLiteral("s"), 1000));
    // The false takes the permissions away, so this user is left with the buttons of kAlwaysShown,
    // as the last check confirms.
    add_user(QStringLiteral("pomocnik"), QString(), false);
    MainWindow w;
    log_in(w, QStringLiteral("szef"), QStringLiteral("s"));
    ASSERT_TRUE(w.current_user());
    EXPECT_EQ(w.user_label()->text(), QStringLiteral("Zalogowany: szef"));
    w.nav_button(QStringLiteral("Towary"))->click();
    // QPointers, so that the deletion of the page and of a screen inside it can be observed; plain
    // pointers would be left dangling.
    QPointer<QWidget> old_page = w.app_page();
    QPointer<QWidget> old_screen = w.built_screen(MainWindow::kProducts);
    ASSERT_TRUE(old_screen);

    // A user added while logged in appears in the list after logging out.
    add_user(QStringLiteral("nowy"), QString());
    // Leaves text in the login form behind the open page, so that the empty field below has to be
    // the work of the logout.
    w.login_view()->password_input()->setText(QStringLiteral("resztka"));
    w.nav_button(QStringLiteral("Wyloguj"))->click();
    EXPECT_FALSE(w.current_user());
    EXPECT_EQ(w.central_stack()->currentWidget(), w.login_view());
    EXPECT_TRUE(w.login_view()->password_input()->text().isEmpty());
    // szef, pomocnik and nowy: the logout loads the list again, otherwise it would still hold two.
    EXPECT_EQ(w.login_view()->user_combo()->count(), 3);
    // A deferred delete waits for an event loop, which this test does not enter. Sending those
    // events by hand carries the deletion out before the pointers are checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(old_page.isNull());
    EXPECT_TRUE(old_screen.isNull());

    log_in(w, QStringLiteral("pomocnik"));
    ASSERT_TRUE(w.current_user());
    EXPECT_EQ(w.current_user()->username, QStringLiteral("pomocnik"));
    EXPECT_EQ(w.user_label()->text(), QStringLiteral("Zalogowany: pomocnik"));
    EXPECT_EQ(w.content_stack()->currentIndex(), 0);  // a fresh page starts at the welcome screen
    QStringList expected = kAlwaysShown;
    expected.sort();
    EXPECT_EQ(shown_buttons(w), expected);
}

TEST_F(MainWindowTest, DatabaseThatCannotBeOpenedIsReportedBeforeTheLoginPage) {
    const QString junk = data_->file(QStringLiteral("junk.db"));
    {
        QFile f(junk);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Plain text has no SQLite header, so the file can be opened but is not accepted as a
        // database. A missing file would not do, since SQLite creates one by default.
        f.write("to nie jest baza SQLite, tylko zwykły tekst, dość długi, żeby wyglądał jak plik. " + QByteArray(200, '#'));
    }
    configure_database_path(junk);
    MainWindow w;
    // Only makes shown[0] valid to read; the exact count is checked further down.
    ASSERT_GE(prompts_.shown.size(), 1);
    const auto &first = prompts_.shown[0];
    EXPECT_EQ(first.kind, Kind::Critical);
    EXPECT_EQ(first.title, QStringLiteral("Błąd Bazy"));
    EXPECT_TRUE(first.text.startsWith(QStringLiteral("Nie można połączyć z bazą danych: "))) << first.text.toStdString();
    // Start-up goes on: the login page is there and reports its own failure.
    EXPECT_EQ(w.central_stack()->currentWidget(), w.login_view());
    // Exactly two prompts, in this order: the window's own about the connection, then the login
    // page's about loading the users.
    ASSERT_EQ(prompts_.shown.size(), 2);
    EXPECT_TRUE(prompts_.shown[1].text.startsWith(QStringLiteral("Błąd ładowania użytkowników: ")));
}

TEST_F(MainWindowTest, UpdateQuestionOpensTheDownloadPageOnlyOnYes) {
    MainWindow w;
    QList<QUrl> opened;
    // Replaces the real opener, so a Yes records the address instead of starting a browser.
    w.set_url_opener([&opened](const QUrl &u) { opened << u; });
    // Answers are used up in order: No for the first dialog, Yes for the second.
    prompts_.answers = {false, true};
    w.show_update_dialog(QStringLiteral("1.0.8 (Beta)"), QStringLiteral("https://example.test/KSEF"));
    EXPECT_TRUE(opened.isEmpty());
    w.show_update_dialog(QStringLiteral("1.0.8 (Beta)"), QStringLiteral("https://example.test/KSEF"));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0], QUrl(QStringLiteral("https://example.test/KSEF")));
    ASSERT_EQ(prompts_.shown.size(), 2);
    EXPECT_EQ(prompts_.shown[0].kind, Kind::Question);
    EXPECT_EQ(prompts_.shown[0].title, QStringLiteral("Dostępna aktualizacja"));
    EXPECT_EQ(prompts_.shown[0].text,
              QStringLiteral("Dostępna jest nowa wersja programu: 1.0.8 (Beta)\n\nCzy chcesz pobrać aktualizację teraz?"));
}

TEST_F(MainWindowTest, ClosingKeepsTheGeometryForTheNextStart) {
    QByteArray saved;
    {
        MainWindow w;
        // Larger than the window's minimum of 800 by 600, so the size is taken as given and can be
        // told from a clamped one.
        w.resize(900, 650);
        w.move(20, 10);
        w.close();
        saved = QSettings(QStringLiteral("Tarvalo"), QStringLiteral("Tarvalo")).value(QStringLiteral("windowGeometry")).toByteArray();
        // Without a saved value the comparison below would only test the default size of a new
        // window.
        ASSERT_FALSE(saved.isEmpty());
    }
    MainWindow again;
    EXPECT_EQ(again.size(), QSize(900, 650));
}

// On one core the background upgrade of an older file would compete with the
// first picture: it waits until the login page has been painted.
TEST_F(MainWindowTest, AnOlderFilesBackFillStartsOnceTheLoginPageIsPainted) {
    {
        Session s = get_db();
        // Only the stored version number is lowered. That is enough for the file to count as an
        // older one with data steps still to do.
        s.exec(QStringLiteral("PRAGMA user_version = 1"));
        s.commit();
    }
    MainWindow w;
    // Runs the event loop for a while with the window not shown, giving steps that start too early
    // the time to finish and be noticed.
    QTest::qWait(200);
    EXPECT_TRUE(data_steps_pending());
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    // Returns as soon as the steps are done, so the limit of 15000 ms is only spent in full when
    // they do not finish.
    EXPECT_TRUE(QTest::qWaitFor([] { return !data_steps_pending(); }, 15000));
}

}  // namespace
}  // namespace tarvalo::test
