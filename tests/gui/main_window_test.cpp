#include "database/database.h"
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

namespace tarvalo::test {
namespace {

using Kind = gui::ScriptedPrompts::Kind;

const QStringList kAlwaysShown = {QStringLiteral("Faktury Sprzedaży"), QStringLiteral("Faktury Zakupu"),
                                  QStringLiteral("Kontrahenci"), QStringLiteral("Towary"), QStringLiteral("Wyloguj"),
                                  QStringLiteral("O mnie")};

class MainWindowTest : public ShellTest {
protected:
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
    EXPECT_EQ(w.app_page(), nullptr);
    EXPECT_TRUE(prompts_.shown.isEmpty());
}

TEST_F(MainWindowTest, PermissionsDecideTheNavigationButtons) {
    struct Case {
        bool settlements, declarations, settings;
        QStringList extra;
    };
    const Case cases[] = {
        {false, false, false, {}},
        {true, false, false, {QStringLiteral("Rozrachunki")}},
        {false, true, false, {QStringLiteral("Deklaracje")}},
        {false, false, true, {QStringLiteral("Konfiguracja")}},
        {true, true, true, {QStringLiteral("Rozrachunki"), QStringLiteral("Deklaracje"), QStringLiteral("Konfiguracja")}},
    };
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
    EXPECT_EQ(w.user_label()->textFormat(), Qt::PlainText);
}

TEST_F(MainWindowTest, ScreensSitAtTheirFixedPlacesAndButtonsShowThem) {
    add_user(QStringLiteral("szef"), QString());
    MainWindow w;
    log_in(w, QStringLiteral("szef"));
    ASSERT_TRUE(w.app_page());
    EXPECT_EQ(w.central_stack()->currentWidget(), w.app_page());
    QStackedWidget *stack = w.content_stack();
    ASSERT_EQ(stack->count(), 8);
    EXPECT_EQ(stack->currentIndex(), 0);
    EXPECT_STREQ(stack->widget(0)->metaObject()->className(), "tarvalo::gui::WelcomeView");
    const QStringList names = {QStringLiteral("InvoiceView_SALES"), QStringLiteral("InvoiceView_PURCHASE"),
                               QStringLiteral("ContractorView"),    QStringLiteral("WarehouseView"),
                               QStringLiteral("SettingsView"),      QStringLiteral("SettlementsView"),
                               QStringLiteral("DeclarationsView")};
    for (int i = 1; i < 8; ++i) EXPECT_EQ(stack->widget(i)->objectName(), names[i - 1]) << i;

    const std::pair<const char *, int> buttons[] = {{"Faktury Sprzedaży", 1}, {"Faktury Zakupu", 2}, {"Kontrahenci", 3},
                                                    {"Towary", 4},            {"Konfiguracja", 5},   {"Rozrachunki", 6},
                                                    {"Deklaracje", 7}};
    for (const auto &[text, index] : buttons) {
        w.nav_button(QString::fromUtf8(text))->click();
        EXPECT_EQ(stack->currentIndex(), index) << text;
    }
}

// A login builds every screen but shows one: the lists read their rows when
// they are first shown, not all at once at the login.
TEST_F(MainWindowTest, ListsReadTheirRowsWhenFirstShown) {
    add_user(QStringLiteral("szef"), QString());
    {
        Session s = get_db();
        for (const InvoiceCategory category : {InvoiceCategory::SALES, InvoiceCategory::PURCHASE}) {
            Invoice inv;
            inv.category = category;
            inv.number = QStringLiteral("FV/1");
            inv.date_issue = QDateTime(QDate::currentDate(), QTime(9, 0));
            inv.total_gross = 123.0;
            s.insert(inv);
        }
        s.commit();
    }
    MainWindow w;
    w.show();
    log_in(w, QStringLiteral("szef"));
    auto *sales = qobject_cast<gui::InvoiceView *>(w.content_stack()->widget(MainWindow::kSalesInvoices));
    auto *settlements = qobject_cast<gui::SettlementsView *>(w.content_stack()->widget(MainWindow::kSettlements));
    ASSERT_TRUE(sales && settlements);
    EXPECT_EQ(sales->model()->rowCount(), 0);
    EXPECT_EQ(settlements->model()->rowCount(), 0);

    w.switch_content(MainWindow::kSalesInvoices);
    EXPECT_EQ(sales->model()->rowCount(), 1);
    w.switch_content(MainWindow::kSettlements);
    EXPECT_EQ(settlements->model()->rowCount(), 2);
}

TEST_F(MainWindowTest, LogoutAndAnotherLoginRebuildTheScreensForTheNewUser) {
    add_user(QStringLiteral("szef"), hash_password(QStringLiteral("s"), 1000));
    add_user(QStringLiteral("pomocnik"), QString(), false);
    MainWindow w;
    log_in(w, QStringLiteral("szef"), QStringLiteral("s"));
    ASSERT_TRUE(w.current_user());
    EXPECT_EQ(w.user_label()->text(), QStringLiteral("Zalogowany: szef"));
    w.nav_button(QStringLiteral("Towary"))->click();
    QPointer<QWidget> old_page = w.app_page();
    QPointer<QWidget> old_screen = w.content_stack()->widget(1);

    // A user added while logged in appears in the list after logging out.
    add_user(QStringLiteral("nowy"), QString());
    w.login_view()->password_input()->setText(QStringLiteral("resztka"));
    w.nav_button(QStringLiteral("Wyloguj"))->click();
    EXPECT_FALSE(w.current_user());
    EXPECT_EQ(w.central_stack()->currentWidget(), w.login_view());
    EXPECT_TRUE(w.login_view()->password_input()->text().isEmpty());
    EXPECT_EQ(w.login_view()->user_combo()->count(), 3);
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
        f.write("to nie jest baza SQLite, tylko zwykły tekst, dość długi, żeby wyglądał jak plik. " + QByteArray(200, '#'));
    }
    configure_database_path(junk);
    MainWindow w;
    ASSERT_GE(prompts_.shown.size(), 1);
    const auto &first = prompts_.shown[0];
    EXPECT_EQ(first.kind, Kind::Critical);
    EXPECT_EQ(first.title, QStringLiteral("Błąd Bazy"));
    EXPECT_TRUE(first.text.startsWith(QStringLiteral("Nie można połączyć z bazą danych: "))) << first.text.toStdString();
    // Start-up goes on: the login page is there and reports its own failure.
    EXPECT_EQ(w.central_stack()->currentWidget(), w.login_view());
    ASSERT_EQ(prompts_.shown.size(), 2);
    EXPECT_TRUE(prompts_.shown[1].text.startsWith(QStringLiteral("Błąd ładowania użytkowników: ")));
}

TEST_F(MainWindowTest, UpdateQuestionOpensTheDownloadPageOnlyOnYes) {
    MainWindow w;
    QList<QUrl> opened;
    w.set_url_opener([&opened](const QUrl &u) { opened << u; });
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
        w.resize(900, 650);
        w.move(20, 10);
        w.close();
        saved = QSettings(QStringLiteral("Tarvalo"), QStringLiteral("Tarvalo")).value(QStringLiteral("windowGeometry")).toByteArray();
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
        s.exec(QStringLiteral("PRAGMA user_version = 1"));
        s.commit();
    }
    MainWindow w;
    QTest::qWait(200);
    EXPECT_TRUE(data_steps_pending());
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    EXPECT_TRUE(QTest::qWaitFor([] { return !data_steps_pending(); }, 15000));
}

}  // namespace
}  // namespace tarvalo::test
