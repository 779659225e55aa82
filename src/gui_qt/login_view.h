#pragma once
// The login page: pick a user and type the password. With no user in the
// database (first run) it asks for a name instead and creates the first user
// with every permission.
#include "database/models.h"

#include <QWidget>
#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tarvalo::gui {

class LoginView : public QWidget {
    Q_OBJECT
public:
    using SuccessAction = std::function<void(const User &)>;

    LoginView(SuccessAction on_success, const QString &version = {}, QWidget *parent = nullptr);

    void load_users();
    // Clears the name and password, then reloads the users.
    void reset();
    void attempt_login();

    bool first_run_mode() const { return first_run_mode_; }
    QComboBox *user_combo() const { return user_combo_; }
    QLineEdit *username_input() const { return username_input_; }
    QLineEdit *password_input() const { return password_input_; }
    QLabel *first_run_notice() const { return notice_; }
    QLabel *user_label() const { return user_label_; }
    QPushButton *login_button() const { return login_button_; }

private:
    void build_ui(const QString &version);
    void create_first_user();

    SuccessAction on_success_;
    bool first_run_mode_ = false;
    bool users_loaded_ = false;
    QComboBox *user_combo_ = nullptr;
    QLineEdit *username_input_ = nullptr;
    QLineEdit *password_input_ = nullptr;
    QLabel *notice_ = nullptr;
    QLabel *user_label_ = nullptr;
    QPushButton *login_button_ = nullptr;
};

}  // namespace tarvalo::gui
