/*
 * Decides whether a new or edited user account may be stored, and gives the text and field of the
 * first rule it breaks. check_user_change tests the empty name, then the loss of the last
 * configuration access, then a duplicate name, then the password. It only reads through the
 * session; storing is left to the caller.
 */
#include "logic/user_rules.h"

namespace tarvalo {

namespace {
const QString kNameRequired = QStringLiteral("Nazwa jest wymagana");
const QString kUserExists = QStringLiteral("Użytkownik istnieje");
const QString kNameTaken = QStringLiteral("Nazwa zajęta.");
const QString kKeepSettings =
    QStringLiteral("Nie można odebrać uprawnień. Przynajmniej jeden użytkownik musi mieć dostęp do konfiguracji.");


// Users are few; Polish letters are compared ignoring case too, which SQLite's NOCASE does not do.
bool name_taken(Session &s, const QString &name, qint64 except_id) {
    for (const User &u : s.select<User>(QStringLiteral("id <> ?"), {except_id})) {
        // The stored name is trimmed as well, so a row saved with surrounding blanks still
        // collides.
        if (user_name_to_store(u.username).compare(name, Qt::CaseInsensitive) == 0) return true;
    }
    return false;
}
}  // namespace

QString user_name_to_store(const QString &typed) { return typed.trimmed(); }

QString settings_password_problem(const QString &password) {
    // The length counts UTF-16 units of the untrimmed text, so blanks count too.
    if (password.size() >= kSettingsPasswordMinimum) return {};
    return QStringLiteral("Użytkownik z dostępem do konfiguracji musi mieć hasło o długości co najmniej %1 znaków.")
        .arg(kSettingsPasswordMinimum);
}

bool someone_keeps_settings(Session &s, qint64 except_id) {
    return s.scalar(QStringLiteral("SELECT COUNT(*) FROM users WHERE perm_settings = 1 AND id <> ?"), {except_id})
               .toLongLong() > 0;
}

std::optional<UserRefusal> check_user_change(Session &s, const UserChange &c) {
    using Field = UserRefusal::Field;
    const QString name = user_name_to_store(c.username);
    if (name.isEmpty()) return UserRefusal{Field::Name, false, kNameRequired};
    std::optional<User> before;
    // An id without a row leaves this empty, and the change is then judged as a new user's.
    if (c.id > 0) before = s.get<User>(c.id);
    // The edited user is left out of the count because the stored row still has the permission
    // being taken away.
    if (before && before->perm_settings && !c.perm_settings && !someone_keeps_settings(s, before->id))
        return UserRefusal{Field::Settings, true, kKeepSettings};
    if (name_taken(s, name, c.id)) return UserRefusal{Field::Name, false, before ? kNameTaken : kUserExists};
    if (c.perm_settings) {
        // An empty field keeps the stored password of an edited user; a user without one must set it now.
        const bool keeps_stored = c.password.isEmpty() && before && !before->password_hash.isEmpty();
        // A password that was typed is measured even if one is stored: seven characters are
        // refused, an empty field passes.
        if (const QString problem = settings_password_problem(c.password); !keeps_stored && !problem.isEmpty())
            return UserRefusal{Field::Password, false, problem};
    }
    return std::nullopt;
}

}  // namespace tarvalo
