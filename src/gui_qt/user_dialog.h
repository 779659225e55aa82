#pragma once
// The form in which a user is added or edited: name, password and the five
// permissions. It validates nothing itself: the caller may hand it a check that
// runs on "Zapisz" (a refusal keeps the dialog open with everything typed and
// the focus on the field at fault), keeps the old hash when the password is
// left empty, and hashes a new one.
#include "database/models.h"
#include "logic/user_rules.h"

#include <QDialog>
#include <functional>
#include <optional>

class QCheckBox;
class QLineEdit;

namespace tarvalo::gui {

// What the dialog returns, exactly as typed (not trimmed).
struct UserFormData {
    QString username;
    QString password;
    bool perm_send_ksef = false;
    bool perm_receive_ksef = false;
    bool perm_settlements = false;
    bool perm_declarations = false;
    bool perm_settings = false;
};

// Why the typed data cannot be saved, and where (the core's user rules).
using UserFormRefusal = tarvalo::UserRefusal;
using UserFormCheck = std::function<std::optional<UserFormRefusal>(const UserFormData &)>;

class UserDialog : public QDialog {
    Q_OBJECT
public:
    explicit UserDialog(const std::optional<User> &user = std::nullopt, QWidget *parent = nullptr);

    UserFormData get_data() const;

    QLineEdit *username_input() const { return username_; }
    QLineEdit *password_input() const { return password_; }
    QCheckBox *check_send_ksef() const { return send_ksef_; }
    QCheckBox *check_receive_ksef() const { return receive_ksef_; }
    QCheckBox *check_settlements() const { return settlements_; }
    QCheckBox *check_declarations() const { return declarations_; }
    QCheckBox *check_settings() const { return settings_; }

    void set_check(UserFormCheck check) { check_ = std::move(check); }
    void accept() override;
    void done(int result) override;

private:
    QLineEdit *username_ = nullptr;
    QLineEdit *password_ = nullptr;
    QCheckBox *send_ksef_ = nullptr;
    QCheckBox *receive_ksef_ = nullptr;
    QCheckBox *settlements_ = nullptr;
    QCheckBox *declarations_ = nullptr;
    QCheckBox *settings_ = nullptr;
    UserFormCheck check_;
};

}  // namespace tarvalo::gui
