#include "main_window.h"

#include "database/database.h"
#include "database/deferred_upgrade.h"
#include "gui_qt/utils/first_paint.h"
#include "gui_qt/contractor_view.h"
#include "gui_qt/declarations_view.h"
#include "gui_qt/invoice_view.h"
#include "gui_qt/warehouse_view.h"
#include "gui_qt/about_dialog.h"
#include "gui_qt/login_view.h"
#include "gui_qt/placeholder_view.h"
#include "gui_qt/settings_view.h"
#include "gui_qt/settlements/settlements_view.h"
#include "gui_qt/update_checker.h"
#include "gui_qt/utils/deferred_loads.h"
#include "gui_qt/utils/flow_layout.h"
#include "gui_qt/utils/geometry.h"
#include "gui_qt/utils/prompts.h"
#include "gui_qt/welcome_view.h"
#include "logic/logging.h"
#include "logic/resources.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <cstdio>

namespace tarvalo {

const QString MainWindow::APP_VERSION = QStringLiteral("1.0.7");

namespace {
// The constructor restores and closeEvent() saves under this one key; the two must agree.
const QString kGeometryKey = QStringLiteral("windowGeometry");

// Navigation buttons, left to right, with the screen each one shows.
struct NavEntry {
    const char *text;
    int index;
};
const NavEntry kNavEntries[] = {
    {"Faktury Sprzedaży", MainWindow::kSalesInvoices}, {"Faktury Zakupu", MainWindow::kPurchaseInvoices},
    {"Kontrahenci", MainWindow::kContractors},         {"Towary", MainWindow::kProducts},
    {"Rozrachunki", MainWindow::kSettlements},         {"Deklaracje", MainWindow::kDeclarations},
    {"Konfiguracja", MainWindow::kSettings},
};

bool nav_allowed(int index, const User &user) {
    switch (index) {
    case MainWindow::kSettlements: return user.perm_settlements;
    case MainWindow::kDeclarations: return user.perm_declarations;
    case MainWindow::kSettings: return user.perm_settings;
    // Screens without a permission of their own have their button shown to every user.
    default: return true;
    }
}
}  // namespace

MainWindow::MainWindow(QWidget *parent) : QMainWindow(parent) {
    setWindowTitle(QStringLiteral("Tarvalo v%1").arg(APP_VERSION));
    setWindowIcon(QIcon(resource_path(QStringLiteral("logo.ico"))));
    // The smallest window in which every screen stays usable.
    setMinimumSize(800, 600);
    gui::safe_restore_geometry(this, kGeometryKey);
    install_log_handler();
    url_opener_ = [](const QUrl &url) { QDesktopServices::openUrl(url); };

    start_update_check();
    prepare_database();

    central_stack_ = new QStackedWidget(this);
    setCentralWidget(central_stack_);
    login_view_ = new gui::LoginView([this](const User &u) { on_login_success(u); }, APP_VERSION, central_stack_);
    central_stack_->addWidget(login_view_);
    central_stack_->setCurrentWidget(login_view_);
    // Once the login page is on the screen: its rows need not wait for the back-fill, and on one core the
    // back-fill must not delay the first picture.
    gui::after_first_paint(this, [this] {
        // Nothing may be thrown out of a callback that runs from Qt's event handling, so the
        // exception ends here.
        try {
            if (data_steps_pending()) deferred_upgrade_ = std::make_unique<DeferredUpgrade>();
        } catch (const std::exception &) {
            // The file could not even be read; prepare_database() has said so.
        }
    });
}

MainWindow::~MainWindow() {
    // The check ends by itself within its time-out; it must not outlive the window it reports to.
    if (update_checker_) update_checker_->wait();
}

void MainWindow::start_update_check() {
    try {
        update_checker_ = new gui::UpdateCheckerThread(APP_VERSION, this);
        // Connected before the start, so that a quick answer is not lost, and queued, so that the
        // dialog opens in the window's thread and not in the checker's.
        connect(update_checker_, &gui::UpdateCheckerThread::update_available, this, &MainWindow::show_update_dialog,
                Qt::QueuedConnection);
        update_checker_->start();
    } catch (const std::exception &e) {
        const QByteArray line = QStringLiteral("Błąd inicjalizacji aktualizacji: %1\n").arg(QString::fromUtf8(e.what())).toUtf8();
        std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stdout);
        std::fflush(stdout);
    }
}

void MainWindow::prepare_database() {
    try {
        init_db();
        // Puts the data steps off; the callback set in the constructor takes them up after the
        // first paint if any are pending.
        check_and_migrate_db(DataSteps::Later);
    } catch (const std::exception &e) {
        // The failure is reported but does not stop the constructor: the login page still appears.
        gui::prompts().critical(this, QStringLiteral("Błąd Bazy"),
                                QStringLiteral("Nie można połączyć z bazą danych: %1").arg(QString::fromUtf8(e.what())));
    }
}

void MainWindow::on_login_success(const User &user) {
    // Must be set before a screen is built, because make_screen() hands this user's permissions to
    // the invoice lists.
    current_user_ = user;
    QWidget *page = build_app_page(user);
    central_stack_->addWidget(page);
    central_stack_->setCurrentWidget(page);
}

QWidget *MainWindow::build_app_page(const User &user) {
    // Covers a login while an app page still exists: the old page is taken out and replaced.
    // removeWidget() does not delete, so that is done separately.
    if (app_page_) {
        central_stack_->removeWidget(app_page_);
        app_page_->deleteLater();
    }
    app_page_ = new QWidget(central_stack_);
    auto *layout = new QVBoxLayout(app_page_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(build_nav_bar(user));
    auto *rule = new QFrame(app_page_);
    rule->setFrameShape(QFrame::HLine);
    rule->setFrameShadow(QFrame::Sunken);
    layout->addWidget(rule);
    content_stack_ = new QStackedWidget(app_page_);
    layout->addWidget(content_stack_, 1);
    add_screens();
    switch_content(kWelcome);
    return app_page_;
}

// app_page_ must be set already: the bar becomes its child, and nav_button() finds the buttons by
// searching below that page.
QWidget *MainWindow::build_nav_bar(const User &user) {
    auto *bar = new QWidget(app_page_);
    bar->setObjectName(QStringLiteral("navBar"));
    auto *rows = new QVBoxLayout(bar);
    rows->setContentsMargins(8, 6, 8, 6);

    // First row: who is logged in; second: the screens, wrapping in a narrow window.
    auto *top = new QHBoxLayout;
    auto *brand = new QLabel(QStringLiteral("Tarvalo"), bar);
    brand->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 16px; margin-right: 12px;"));
    top->addWidget(brand);
    top->addStretch();
    user_label_ = new QLabel(QStringLiteral("Zalogowany: %1").arg(user.username), bar);
    // A name is shown as typed, never read as markup.
    user_label_->setTextFormat(Qt::PlainText);
    top->addWidget(user_label_);
    auto *about = new QPushButton(QIcon(resource_path(QStringLiteral("logo.ico"))), QStringLiteral("O mnie"), bar);
    connect(about, &QPushButton::clicked, this, &MainWindow::show_about_dialog);
    top->addWidget(about);
    rows->addLayout(top);

    auto *buttons = new gui::FlowLayout;
    for (const NavEntry &entry : kNavEntries) {
        auto *button = new QPushButton(QString::fromUtf8(entry.text), bar);
        // A button that is not allowed is hidden, not left out, so nav_button() still finds it.
        button->setVisible(nav_allowed(entry.index, user));
        const int index = entry.index;
        connect(button, &QPushButton::clicked, this, [this, index] { switch_content(index); });
        buttons->addWidget(button);
    }
    auto *logout_button = new QPushButton(QStringLiteral("Wyloguj"), bar);
    connect(logout_button, &QPushButton::clicked, this, &MainWindow::logout);
    buttons->addWidget(logout_button);
    rows->addLayout(buttons);
    return bar;
}

namespace {
// Marks the empty stand-in that holds a screen's place until the screen is built.
const char *const kUnbuiltScreen = "tarvaloUnbuiltScreen";
}  // namespace

void MainWindow::add_screens() {
    for (int index = 0; index < kScreenCount; ++index) {
        auto *stand_in = new QWidget;
        stand_in->setProperty(kUnbuiltScreen, true);
        content_stack_->insertWidget(index, stand_in);
    }
}

QWidget *MainWindow::make_screen(int index) const {
    // A screen built here is shown next (or never): its lists read at their first showing, once.
    const gui::DeferredLoads deferred;
    switch (index) {
    case kWelcome: return new gui::WelcomeView(APP_VERSION);
    case kSalesInvoices:
    case kPurchaseInvoices: {
        // Sales and purchases share one view class and differ in the category given here, but each
        // has its own instance and place in the stack.
        auto *list = new gui::InvoiceView(index == kSalesInvoices ? InvoiceCategory::SALES : InvoiceCategory::PURCHASE);
        if (current_user_) list->set_permissions(*current_user_);
        return list;
    }
    case kContractors: return new gui::ContractorView;
    case kProducts: return new gui::WarehouseView;
    case kSettings: return new gui::SettingsView;
    case kSettlements: return new gui::SettlementsView;
    case kDeclarations: return new gui::DeclarationsView;
    default: return nullptr;
    }
}

QWidget *MainWindow::built_screen(int index) const {
    if (!content_stack_ || index < 0 || index >= content_stack_->count()) return nullptr;
    QWidget *w = content_stack_->widget(index);
    return w->property(kUnbuiltScreen).toBool() ? nullptr : w;
}

QWidget *MainWindow::screen(int index) {
    if (!content_stack_ || index < 0 || index >= content_stack_->count()) return nullptr;
    QWidget *stand_in = content_stack_->widget(index);
    if (!stand_in->property(kUnbuiltScreen).toBool()) return stand_in;
    QWidget *built = make_screen(index);
    if (!built) return nullptr;
    const bool was_current = content_stack_->currentWidget() == stand_in;
    content_stack_->insertWidget(index, built);  // the stand-in moves one place on
    if (was_current) content_stack_->setCurrentWidget(built);
    content_stack_->removeWidget(stand_in);
    delete stand_in;
    return built;
}

QPushButton *MainWindow::nav_button(const QString &text) const {
    if (!app_page_) return nullptr;
    // The search goes through all levels, so it also covers buttons inside screens already built;
    // the first with exactly this text is returned.
    for (QPushButton *b : app_page_->findChildren<QPushButton *>()) {
        if (b->text() == text) return b;
    }
    return nullptr;
}

void MainWindow::switch_content(int index) {
    // Without a screen for the index, or with no app page after a logout, the display stays as it
    // is.
    if (QWidget *shown = screen(index)) content_stack_->setCurrentWidget(shown);
}

void MainWindow::logout() {
    current_user_.reset();
    login_view_->reset();
    // The login page is made current before the app page is removed, so the stack never has to
    // pick a page itself.
    central_stack_->setCurrentWidget(login_view_);
    if (app_page_) {
        central_stack_->removeWidget(app_page_);
        // The click that led here may come from the logout button on this very page, so deletion
        // waits until control is back in the event loop.
        app_page_->deleteLater();
        app_page_ = nullptr;
        // The content stack and the user label go with the page. The pointers are cleared at once
        // because built_screen(), screen() and nav_button() test them for null.
        content_stack_ = nullptr;
        user_label_ = nullptr;
    }
}

void MainWindow::show_update_dialog(const QString &new_version, const QString &download_url) {
    const bool yes = gui::prompts().question(this, QStringLiteral("Dostępna aktualizacja"),
                                             QStringLiteral("Dostępna jest nowa wersja programu: %1\n\n"
                                                            "Czy chcesz pobrać aktualizację teraz?")
                                                 .arg(new_version),
                                             true);
    // Goes through the stored callable and not straight to QDesktopServices, so the way of opening
    // can be replaced; an empty one opens nothing.
    if (yes && url_opener_) url_opener_(QUrl(download_url));
}

void MainWindow::show_about_dialog() {
    gui::AboutDialog dialog(APP_VERSION, this);
    dialog.exec();
}

void MainWindow::closeEvent(QCloseEvent *event) {
    // Saved before the base class handles the event, while the window still has the size and place
    // the user left.
    gui::save_geometry(this, kGeometryKey);
    QMainWindow::closeEvent(event);
}

}  // namespace tarvalo
