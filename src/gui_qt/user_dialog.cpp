/*
 * Builds the form for adding or editing a user and hands back what was typed. The constructor
 * fills the widgets from the optional user, get_data() reads them into a plain struct, and
 * accept() shows that struct to the caller's check, if one is set, before the dialog may close. A
 * permitted accept and a reject both end in done(), which stores the geometry under the key the
 * constructor restores it from.
 */
#include "gui_qt/user_dialog.h"

#include "gui_qt/utils/geometry.h"
#include "gui_qt/utils/prompts.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tarvalo::gui {

namespace {
const QString kGeometryKey = QStringLiteral("userDialogGeometry");
}

UserDialog::UserDialog(const std::optional<User> &user, QWidget *parent) : QDialog(parent) {
    setWindowTitle(user ? QStringLiteral("Edycja %1").arg(user->username) : QStringLiteral("Użytkownik"));
    // With nothing stored the dialog takes 40% by 50% of the primary screen, but at least 400 by
    // 400: an available area of 1920x1040 gives 768x520.
    safe_restore_geometry(this, kGeometryKey, 0.4, 0.5, 400, 400);

    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout();
    username_ = new QLineEdit(this);
    // Only the name is filled in. The password field starts empty for an existing user too, so
    // get_data() gives an empty password unless one is typed.
    if (user) username_->setText(user->username);
    password_ = new QLineEdit(this);
    password_->setEchoMode(QLineEdit::Password);
    password_->setPlaceholderText(QStringLiteral("Pozostaw puste, aby nie zmieniać/nie ustawiać"));
    form->addRow(QStringLiteral("Nazwa:"), username_);
    form->addRow(QStringLiteral("Hasło:"), password_);
    layout->addLayout(form);

    layout->addWidget(new QLabel(QStringLiteral("Uprawnienia:"), this));
    // Appends to the layout at once, so the order of the calls below is the order on screen.
    const auto add_check = [&](const QString &label, bool on) {
        auto *c = new QCheckBox(label, this);
        c->setChecked(on);
        layout->addWidget(c);
        return c;
    };
    // Testing `user` first keeps an empty optional from being dereferenced; a new user starts with
    // every box unticked.
    send_ksef_ = add_check(QStringLiteral("Wysyłanie do KSeF"), user && user->perm_send_ksef);
    receive_ksef_ = add_check(QStringLiteral("Odbieranie z KSeF"), user && user->perm_receive_ksef);
    settlements_ = add_check(QStringLiteral("Dostęp do Rozliczeń"), user && user->perm_settlements);
    declarations_ = add_check(QStringLiteral("Dostęp do Deklaracji"), user && user->perm_declarations);
    settings_ = add_check(QStringLiteral("Dostęp do Konfiguracji"), user && user->perm_settings);
    layout->addStretch();

    auto *buttons = new QHBoxLayout();
    buttons->addStretch();
    auto *save = new QPushButton(QStringLiteral("Zapisz"), this);
    save->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("Anuluj"), this);
    buttons->addWidget(save);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    // accept() is virtual, so this runs UserDialog::accept() and its check, although the base
    // class is named.
    connect(save, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

UserFormData UserDialog::get_data() const {
    UserFormData d;
    d.username = username_->text();
    d.password = password_->text();
    d.perm_send_ksef = send_ksef_->isChecked();
    d.perm_receive_ksef = receive_ksef_->isChecked();
    d.perm_settlements = settlements_->isChecked();
    d.perm_declarations = declarations_->isChecked();
    d.perm_settings = settings_->isChecked();
    return d;
}

void UserDialog::accept() {
    if (check_) {
        if (const std::optional<UserFormRefusal> refusal = check_(get_data())) {
            if (refusal->critical) prompts().critical(this, QStringLiteral("Błąd"), refusal->text);
            else prompts().warning(this, QStringLiteral("Błąd"), refusal->text);
            // The cast gives the branches one common pointer type. A refusal about neither the
            // name nor the password puts the focus on the settings tick box.
            QWidget *at = refusal->field == UserFormRefusal::Field::Name       ? static_cast<QWidget *>(username_)
                          : refusal->field == UserFormRefusal::Field::Password ? static_cast<QWidget *>(password_)
                                                                               : settings_;
            at->setFocus();
            // Leaving without QDialog::accept() is what keeps the dialog open with its contents.
            return;
        }
    }
    QDialog::accept();
}

void UserDialog::done(int result) {
    // Accepted, cancelled or closed: the size is kept either way.
    save_geometry(this, kGeometryKey);
    QDialog::done(result);
}

}  // namespace tarvalo::gui
