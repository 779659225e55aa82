/*
 * Lists the program's users with a mark for each permission, and adds, edits and deletes them
 * directly in the database. Adding and editing check the form twice: through a callback while the
 * dialog is open, and again in the writing transaction, because the stored users may have changed
 * in between. Editing and deleting make their change first, then test whether someone still has
 * access to the settings, and roll back if nobody has. After a write attempt that is not refused,
 * load_users rebuilds the table.
 */
#include "gui_qt/settings/users_tab.h"

#include "gui_qt/status_colors.h"
#include "database/database.h"
#include "database/models.h"
#include "gui_qt/user_dialog.h"
#include "gui_qt/utils/prompts.h"
#include "gui_qt/utils/record_table.h"
#include "logic/password_hash.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace tarvalo::gui {

namespace {
// The order must match the cells built in load_users.
const QStringList kHeaders{QStringLiteral("ID"),      QStringLiteral("Użytkownik"), QStringLiteral("KSeF(W)"),
                           QStringLiteral("KSeF(O)"), QStringLiteral("Rozl."),      QStringLiteral("Dekl."),
                           QStringLiteral("Konf.")};
// Every column from this one on holds a mark and is centred and coloured by load_users; a new
// column that is not a permission has to go before it.
constexpr int kFirstPermissionColumn = 2;

QString mark(bool on) { return on ? QStringLiteral("✓") : QStringLiteral("✗"); }

// Leaves the name and password to the callers, because an empty password means different things to
// them: no password for a new user, the old one kept for an edited user.
void apply_permissions(User &u, const UserFormData &d) {
    u.perm_send_ksef = d.perm_send_ksef;
    u.perm_receive_ksef = d.perm_receive_ksef;
    u.perm_settlements = d.perm_settlements;
    u.perm_declarations = d.perm_declarations;
    u.perm_settings = d.perm_settings;
}

const QString kKeepSettings =
    QStringLiteral("Nie można odebrać uprawnień. Przynajmniej jeden użytkownik musi mieć dostęp do konfiguracji.");
using Field = UserFormRefusal::Field;

// The id is 0 for a user who is not stored yet, as add_user passes it.
UserChange change_of(qint64 id, const UserFormData &d) { return {id, d.username, d.password, d.perm_settings}; }

// What the dialog checks before it closes, so a refusal keeps what was typed.
std::optional<UserFormRefusal> check_typed(qint64 id, const UserFormData &d) {
    // Opened for each check and closed on return, so no session stays open while the user is
    // typing.
    Session s = get_db();
    return check_user_change(s, change_of(id, d));
}

// Runs the dialog and returns its data, or nullopt when it is not accepted. A null user opens it
// for a new one.
std::optional<UserFormData> ask(QWidget *parent, const std::optional<User> &user, UserFormCheck check) {
    UserDialog dialog(user, parent);
    // The check is called from inside the dialog's event loop, and Qt does not support exceptions
    // passing through event handlers. A database error is therefore turned into a refusal.
    dialog.set_check([check](const UserFormData &d) -> std::optional<UserFormRefusal> {
        try {
            return check(d);
        } catch (const DatabaseError &e) {
            return UserFormRefusal{Field::Name, true, e.message()};
        }
    });
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.get_data();
}
}  // namespace

UsersTab::UsersTab(QWidget *parent) : QWidget(parent) {
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Zarządzanie Użytkownikami")));
    table_ = make_record_table(kHeaders, QStringLiteral("userTable"), QStringLiteral("Użytkownicy"), this);
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Must follow the call above, which sets the mode of all columns: the user name then takes the
    // spare width and the others fit their contents.
    table_->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    layout->addWidget(table_);
    auto *buttons = new QHBoxLayout;
    auto *add = new QPushButton(QStringLiteral("Dodaj"));
    auto *edit = new QPushButton(QStringLiteral("Edytuj"));
    auto *remove = new QPushButton(QStringLiteral("Usuń"));
    buttons->addWidget(add);
    buttons->addWidget(edit);
    buttons->addWidget(remove);
    layout->addLayout(buttons);
    connect(add, &QPushButton::clicked, this, &UsersTab::add_user);
    connect(edit, &QPushButton::clicked, this, &UsersTab::edit_user);
    connect(remove, &QPushButton::clicked, this, &UsersTab::delete_user);
    // The signal's row and column are dropped; edit_user works on the selected row.
    connect(table_, &QTableWidget::cellDoubleClicked, this, &UsersTab::edit_user);
}

// Reads all users before touching the table, so a database error leaves the earlier rows in place.
void UsersTab::load_users() {
    std::vector<User> users;
    try {
        Session s = get_db();
        users = s.select<User>();
    } catch (const DatabaseError &e) {
        prompts().critical(this, QStringLiteral("Błąd"), e.message());
        return;
    }
    std::vector<RecordRow> rows;
    for (const User &u : users) {
        rows.push_back({u.id,
                        {QString::number(u.id), u.username, mark(u.perm_send_ksef), mark(u.perm_receive_ksef),
                         mark(u.perm_settlements), mark(u.perm_declarations), mark(u.perm_settings)}});
    }
    fill_record_table(table_, rows);
    // Comes after fill_record_table, which creates the items styled here.
    for (int row = 0; row < table_->rowCount(); ++row) {
        for (int col = kFirstPermissionColumn; col < table_->columnCount(); ++col) {
            QTableWidgetItem *item = table_->item(row, col);
            item->setTextAlignment(Qt::AlignCenter);
            // The colour is chosen from the cell's text, so this comparison and the cells must
            // both use mark().
            item->setForeground(
                text_colour_on(item->text() == mark(true) ? QColor(Qt::darkGreen) : QColor(Qt::red), table_->palette()));
        }
    }
}

// Returns 0 when no row is selected; callers treat an id of 0 or less as nothing to do. The
// selection is tested too because a current row can remain without one.
qint64 UsersTab::selected_id() const {
    const int row = table_->currentRow();
    if (row < 0 || table_->selectionModel()->selectedRows().isEmpty()) return 0;
    return record_id_at(table_, row);
}

void UsersTab::add_user() {
    const std::optional<UserFormData> d =
        ask(this, std::nullopt, [](const UserFormData &data) { return check_typed(0, data); });
    if (!d) return;
    try {
        Session s = get_db();
        // Begun before the check, so that the check and the insert belong to one transaction.
        s.begin_write();
        if (const std::optional<UserRefusal> refusal = check_user_change(s, change_of(0, *d))) {  // changed meanwhile
            prompts().warning(this, QStringLiteral("Błąd"), refusal->text);
            return;
        }
        User u;
        u.username = user_name_to_store(d->username);
        if (!d->password.isEmpty()) u.password_hash = hash_password(d->password);  // none for no password
        apply_permissions(u, *d);
        s.insert(u);
        s.commit();
    } catch (const std::exception &e) {
        prompts().critical(this, QStringLiteral("Błąd"), QString::fromUtf8(e.what()));
    }
    load_users();
}

void UsersTab::edit_user() {
    const qint64 id = selected_id();
    if (id <= 0) return;
    try {
        std::optional<User> user;
        {
            // The inner block closes this session before the dialog opens, so the database is not
            // held while the user types.
            Session s = get_db();
            user = s.get<User>(id);
        }
        if (!user) return;
        const std::optional<UserFormData> d =
            ask(this, user, [id](const UserFormData &data) { return check_typed(id, data); });
        if (!d) return;

        Session s = get_db();
        s.begin_write();
        // Read again rather than reusing the copy from before the dialog: whatever the form does
        // not carry then keeps its latest stored value. If the user was deleted meanwhile, nothing
        // is written.
        std::optional<User> u = s.get<User>(id);
        if (!u) return;
        if (const std::optional<UserRefusal> refusal = check_user_change(s, change_of(id, *d))) {  // changed meanwhile
            if (refusal->critical) prompts().critical(this, QStringLiteral("Błąd"), refusal->text);
            else prompts().warning(this, QStringLiteral("Błąd"), refusal->text);
            return;
        }
        // Must be read before apply_permissions overwrites it. An edit of a user who never had the
        // permission cannot take it away, so the test below is skipped.
        const bool had_settings = u->perm_settings;
        u->username = user_name_to_store(d->username);
        if (!d->password.isEmpty()) u->password_hash = hash_password(d->password);
        apply_permissions(*u, *d);
        s.update(*u);
        // Asked after the update, in the same session, so that it sees the new permissions. If the
        // only user with access unticks it, nobody is left and the update is undone. The rollback
        // comes before the message, so the transaction does not wait for the user to close it.
        if (had_settings && !someone_keeps_settings(s)) {
            s.rollback();
            prompts().critical(this, QStringLiteral("Błąd"), kKeepSettings);
            return;
        }
        s.commit();
    } catch (const std::exception &e) {
        prompts().critical(this, QStringLiteral("Błąd"), QString::fromUtf8(e.what()));
    }
    load_users();
}

void UsersTab::delete_user() {
    const qint64 id = selected_id();
    if (id <= 0) return;
    if (!prompts().question(this, QStringLiteral("Potwierdź"), QStringLiteral("Usunąć użytkownika?"))) return;
    try {
        Session s = get_db();
        const std::optional<User> u = s.get<User>(id);
        if (!u) return;
        // Removed first so that the test below counts only the remaining users; u is a copy read
        // earlier and still tells whether the deleted user had the permission.
        s.remove<User>(id);
        if (u->perm_settings && !someone_keeps_settings(s)) {
            s.rollback();
            prompts().critical(this, QStringLiteral("Błąd"),
                               QStringLiteral("Nie można usunąć ostatniego użytkownika z dostępem do konfiguracji."));
            return;
        }
        s.commit();
    } catch (const std::exception &e) {
        prompts().critical(this, QStringLiteral("Błąd"), QString::fromUtf8(e.what()));
    }
    load_users();
}

}  // namespace tarvalo::gui
