#pragma once
// The main window: the login page first; after a login a navigation bar above
// a stack of screens at fixed places, built anew for each user who logs in.
// A login builds only the screen it shows; each other screen is built when it
// is first shown (or asked for), so it reads the data as it is then.
#include "database/models.h"

#include <QMainWindow>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QPushButton;
class QStackedWidget;

namespace tarvalo {

class DeferredUpgrade;

namespace gui {
class LoginView;
class UpdateCheckerThread;
}  // namespace gui

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    static const QString APP_VERSION;

    // Fixed places of the screens in the content stack.
    enum ContentIndex {
        kWelcome = 0,
        kSalesInvoices = 1,
        kPurchaseInvoices = 2,
        kContractors = 3,
        kProducts = 4,
        kSettings = 5,
        kSettlements = 6,
        kDeclarations = 7,
        kScreenCount = 8,
    };

    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    void on_login_success(const User &user);
    void logout();
    void switch_content(int index);
    void show_update_dialog(const QString &new_version, const QString &download_url);
    void show_about_dialog();

    const std::optional<User> &current_user() const { return current_user_; }
    gui::LoginView *login_view() const { return login_view_; }
    QStackedWidget *central_stack() const { return central_stack_; }
    // The application page's parts; null while nobody is logged in.
    QWidget *app_page() const { return app_page_; }
    QStackedWidget *content_stack() const { return content_stack_; }
    // The screen at a fixed place, built now if it was not yet (a list then reads
    // its rows when it is first shown); null while nobody is logged in.
    QWidget *screen(int index);
    // The screen at a fixed place if it has been built, else null.
    QWidget *built_screen(int index) const;
    QPushButton *nav_button(const QString &text) const;
    QLabel *user_label() const { return user_label_; }
    gui::UpdateCheckerThread *update_checker() const { return update_checker_; }

    // Opens the download page; the system browser unless replaced (tests).
    void set_url_opener(std::function<void(const QUrl &)> opener) { url_opener_ = std::move(opener); }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void start_update_check();
    void prepare_database();
    QWidget *build_app_page(const User &user);
    QWidget *build_nav_bar(const User &user);
    void add_screens();
    QWidget *make_screen(int index) const;

    std::optional<User> current_user_;
    QStackedWidget *central_stack_ = nullptr;
    gui::LoginView *login_view_ = nullptr;
    QWidget *app_page_ = nullptr;
    QStackedWidget *content_stack_ = nullptr;
    QLabel *user_label_ = nullptr;
    gui::UpdateCheckerThread *update_checker_ = nullptr;
    std::function<void(const QUrl &)> url_opener_;
    // An older file's back-fill, run while the window is already up.
    std::unique_ptr<DeferredUpgrade> deferred_upgrade_;
};

}  // namespace tarvalo
