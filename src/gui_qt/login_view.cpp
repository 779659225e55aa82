/*
 * Builds the login page and takes a user through it. The constructor creates the widgets and then
 * load_users() reads the user table, which decides the mode: a list to choose from, or a name
 * field when the table is empty. The button and the Return key in the password field both lead to
 * attempt_login(), which checks the chosen user or, in first-run mode, passes on to
 * create_first_user(). Either way a success ends in on_success_ with the user. users_loaded_
 * blocks logging in until a load has succeeded.
 */
#include "gui_qt/login_view.h"

#include "database/database.h"
#include "gui_qt/utils/prompts.h"
#include "logic/password_hash.h"
#include "logic/user_rules.h"
#include "logic/resources.h"

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcLogin, "login_view")

namespace tarvalo::gui {

namespace {
// A user without a password has no hash at all.
QString password_hash_for(const QString &password) { return password.isEmpty() ? QString() : hash_password(password); }
}  // namespace

LoginView::LoginView(SuccessAction on_success, const QString &version, QWidget *parent)
    : QWidget(parent), on_success_(std::move(on_success)) {
    // The order matters: load_users() fills and shows widgets that build_ui() creates.
    build_ui(version);
    load_users();
}

void LoginView::build_ui(const QString &version) {
    auto *outer = new QVBoxLayout(this);
    outer->setAlignment(Qt::AlignCenter);

    auto *panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("loginPanel"));
    panel->setFrameShape(QFrame::StyledPanel);
    panel->setFixedWidth(400);
    outer->addWidget(panel, 0, Qt::AlignCenter);

    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(30, 30, 30, 30);

    const QPixmap logo(resource_path(QStringLiteral("logo.ico")));
    // A logo that cannot be loaded gives a null pixmap, and the panel is then laid out without an
    // icon.
    if (!logo.isNull()) {
        auto *icon = new QLabel(panel);
        icon->setPixmap(logo.scaled(128, 128, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        icon->setAlignment(Qt::AlignCenter);
        layout->addWidget(icon);
    }

    auto *title = new QLabel(QStringLiteral("Tarvalo Polska"), panel);
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(QStringLiteral("font-size: 32px; font-weight: bold; color: #1976D2;"));
    layout->addWidget(title);

    if (!version.isEmpty()) {
        auto *version_label = new QLabel(QStringLiteral("Wersja: %1").arg(version), panel);
        version_label->setAlignment(Qt::AlignCenter);
        version_label->setStyleSheet(QStringLiteral("font-size: 14px; color: #666;"));
        layout->addWidget(version_label);
    } else {
        layout->addSpacing(20);
    }

    auto *heading = new QLabel(QStringLiteral("Logowanie"), panel);
    heading->setAlignment(Qt::AlignCenter);
    heading->setStyleSheet(QStringLiteral("font-size: 24px; font-weight: bold;"));
    layout->addWidget(heading);

    notice_ = new QLabel(panel);
    notice_->setAlignment(Qt::AlignCenter);
    notice_->setStyleSheet(QStringLiteral("font-weight: bold; color: #2E7D32;"));
    notice_->hide();
    layout->addWidget(notice_);

    user_label_ = new QLabel(QStringLiteral("Użytkownik:"), panel);
    layout->addWidget(user_label_);
    user_combo_ = new QComboBox(panel);
    user_combo_->setPlaceholderText(QStringLiteral("Wybierz użytkownika"));
    user_combo_->setAccessibleName(QStringLiteral("Użytkownik"));
    layout->addWidget(user_combo_);
    username_input_ = new QLineEdit(panel);
    username_input_->setPlaceholderText(QStringLiteral("Wprowadź nazwę użytkownika"));
    username_input_->setAccessibleName(QStringLiteral("Nazwa użytkownika"));
    // Both the list and this field are created up front; load_users() shows the one that fits the
    // mode and hides the other.
    username_input_->hide();
    layout->addWidget(username_input_);
    user_label_->setBuddy(user_combo_);

    auto *password_label = new QLabel(QStringLiteral("Hasło:"), panel);
    layout->addWidget(password_label);
    password_input_ = new QLineEdit(panel);
    password_input_->setEchoMode(QLineEdit::Password);
    password_input_->setPlaceholderText(QStringLiteral("Hasło (opcjonalne)"));
    password_input_->setAccessibleName(QStringLiteral("Hasło"));
    password_label->setBuddy(password_input_);
    layout->addWidget(password_input_);

    layout->addSpacing(20);

    login_button_ = new QPushButton(QStringLiteral("Zaloguj"), panel);
    login_button_->setStyleSheet(QStringLiteral(
        "QPushButton { background-color: #2196F3; color: white; font-weight: bold; padding: 10px; "
        "border: none; border-radius: 4px; }"
        "QPushButton:hover { background-color: #1E88E5; }"
        "QPushButton:pressed { background-color: #1976D2; }"));
    login_button_->setDefault(true);
    layout->addWidget(login_button_);

    // One chain serves both modes, because Tab passes over whichever of the two user fields is
    // hidden.
    setTabOrder(user_combo_, username_input_);
    setTabOrder(username_input_, password_input_);
    setTabOrder(password_input_, login_button_);

    connect(login_button_, &QPushButton::clicked, this, &LoginView::attempt_login);
    connect(password_input_, &QLineEdit::returnPressed, this, &LoginView::attempt_login);
    // A password typed for one user must not stay in the field when another is picked.
    connect(user_combo_, &QComboBox::currentIndexChanged, password_input_, &QLineEdit::clear);
}

void LoginView::load_users() {
    // Lowered first and raised only at the end of the try block, so a failed reload also blocks
    // attempt_login(), even if an earlier load had worked.
    users_loaded_ = false;
    try {
        Session s = get_db();
        const std::vector<User> users = s.select<User>();
        // The rows are already copied into the vector, so the session is closed before any widget
        // is touched.
        s.close();
        if (users.empty()) {
            user_combo_->hide();
            user_combo_->clear();
            username_input_->show();
            notice_->setText(QStringLiteral("Pierwsze uruchomienie\nWprowadź nazwę użytkownika i hasło:"));
            notice_->show();
            first_run_mode_ = true;
            user_label_->setBuddy(username_input_);  // the label names the field that is shown
            username_input_->setFocus();  // the one thing to do first
        } else {
            // Clearing and refilling would otherwise emit currentIndexChanged, which is connected
            // to clearing the password field.
            user_combo_->blockSignals(true);
            user_combo_->clear();
            // The id travels as item data, and attempt_login() looks the user up by it, not by the
            // displayed name.
            for (const User &u : users) user_combo_->addItem(u.username, u.id);
            user_combo_->blockSignals(false);
            user_combo_->show();
            username_input_->hide();
            notice_->hide();
            first_run_mode_ = false;
            user_label_->setBuddy(user_combo_);
            user_combo_->setCurrentIndex(0);
            password_input_->setFocus();
        }
        users_loaded_ = true;
    } catch (const std::exception &e) {
        const QString cause = QString::fromUtf8(e.what());
        qCCritical(lcLogin).noquote() << QStringLiteral("Błąd ładowania użytkowników: %1").arg(cause);
        prompts().critical(this, QStringLiteral("Błąd"), QStringLiteral("Błąd ładowania użytkowników: %1").arg(cause));
    }
}

// Reloading also picks the mode again, so the page follows users added or removed since the last
// load.
void LoginView::reset() {
    username_input_->clear();
    password_input_->clear();
    load_users();
}

// Reads the user afresh from the database, checks the password, stores a newer hash if needed and
// calls on_success_. Every refusal shows a message and returns with the page still open for
// another try.
void LoginView::attempt_login() {
    // Without a user list there is nothing to log in to.
    if (!users_loaded_) return;
    if (first_run_mode_) {
        create_first_user();
        return;
    }
    const QVariant id = user_combo_->currentData();
    const QString password = password_input_->text();
    std::optional<User> user;
    try {
        Session s = get_db();
        // With nothing selected currentData() is invalid, so user stays empty and the case ends in
        // the same message as a user deleted since the list was loaded.
        if (id.isValid()) user = s.get<User>(id.toLongLong());
        if (!user) {
            prompts().critical(this, QStringLiteral("Błąd"), QStringLiteral("Nie znaleziono użytkownika."));
            return;
        }
        // An empty hash marks an account without a password; the check is skipped and the typed
        // text is not looked at.
        if (!user->password_hash.isEmpty()) {
            // Set by verify_password() when the password matches but its stored hash is of an
            // outdated kind.
            bool needs_upgrade = false;
            if (!verify_password(password, user->password_hash, &needs_upgrade)) {
                prompts().warning(this, QStringLiteral("Błąd"), QStringLiteral("Nieprawidłowe hasło"));
                return;
            }
            if (needs_upgrade) {
                // An old unsalted digest is replaced now that the password is known.
                try {
                    user->password_hash = hash_password(password);
                    s.update(*user);
                    s.commit();
                } catch (const std::exception &e) {
                    // The password was already accepted, so a failed upgrade is undone and logged
                    // but does not stop the login. The old hash stays stored and the upgrade is
                    // tried again next time.
                    s.rollback();
                    qCWarning(lcLogin).noquote()
                        << QStringLiteral("Nie udało się zaktualizować skrótu hasła: %1").arg(QString::fromUtf8(e.what()));
                }
            }
        }
        s.close();
    } catch (const std::exception &e) {
        const QString cause = QString::fromUtf8(e.what());
        qCCritical(lcLogin).noquote() << QStringLiteral("Błąd logowania: %1").arg(cause);
        prompts().critical(this, QStringLiteral("Błąd"), QStringLiteral("Błąd logowania: %1").arg(cause));
        return;
    }
    // Called after the try block, so an exception from the callback is not reported as a login
    // error, and the session is closed by then. user is set here, because the empty case returned
    // above.
    if (on_success_) on_success_(*user);
}

// Creates the account that opens an empty database and logs it in at once, with no second password
// prompt. Any refusal or error returns before on_success_ is called.
void LoginView::create_first_user() {
    // Blanks around the name are dropped, so a name of blanks alone counts as empty; the password
    // is taken exactly as typed.
    const QString username = username_input_->text().trimmed();
    const QString password = password_input_->text();
    if (username.isEmpty()) {
        prompts().warning(this, QStringLiteral("Błąd"), QStringLiteral("Podaj nazwę użytkownika."));
        return;
    }
    // Declared outside the try block because on_success_ needs it after the session has gone.
    User user;
    try {
        Session s = get_db();
        // The first user may configure everything: the same password rule as for any such user.
        if (const std::optional<UserRefusal> refusal = check_user_change(s, {0, username, password, true})) {
            prompts().warning(this, QStringLiteral("Błąd"), refusal->text);
            password_input_->setFocus(Qt::OtherFocusReason);
            return;
        }
        user.username = username;
        // An empty password is stored as an empty hash, which attempt_login() reads as an account
        // without a password.
        user.password_hash = password_hash_for(password);
        user.perm_send_ksef = true;
        user.perm_receive_ksef = true;
        user.perm_settlements = true;
        user.perm_declarations = true;
        user.perm_settings = true;
        s.insert(user);
        // The success message and the login come only after this; if the insert or the commit
        // throws, the error is shown and the page stays.
        s.commit();
    } catch (const std::exception &e) {
        prompts().critical(this, QStringLiteral("Błąd"),
                           QStringLiteral("Błąd tworzenia użytkownika: %1").arg(QString::fromUtf8(e.what())));
        return;
    }
    prompts().information(this, QStringLiteral("Informacja"), QStringLiteral("Utworzono użytkownika %1.").arg(username));
    if (on_success_) on_success_(user);
}

}  // namespace tarvalo::gui
