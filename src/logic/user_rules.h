#pragma once
// The rules of the program's user accounts, for the login's first user, the
// users tab and the command line alike: a name is stored trimmed and is unique
// ignoring letter case ("Admin" and " admin" are "admin"), and a user with
// access to the configuration has a password of at least
// kSettingsPasswordMinimum characters (whoever has it can change everything,
// the other users' passwords included).
#include "database/models.h"
#include "database/session.h"

#include <optional>

namespace tarvalo {

inline constexpr int kSettingsPasswordMinimum = 8;

// Why `password` is too weak for a user with access to the configuration, or
// the empty text.
QString settings_password_problem(const QString &password);

// The name as it is stored: the typed one without surrounding blanks.
QString user_name_to_store(const QString &typed);

struct UserChange {
    qint64 id = 0;         // the user edited; 0: a new one
    QString username;      // as typed
    QString password;      // as typed; empty: none for a new user, the old one kept for an edit
    bool perm_settings = false;
};

struct UserRefusal {
    enum class Field { Name, Password, Settings };
    Field field;
    bool critical;  // shown in a critical box instead of a warning
    QString text;
};

// Why the change may not be stored, or nothing. Reads the users through `s`;
// call it again inside the write that stores the change.
std::optional<UserRefusal> check_user_change(Session &s, const UserChange &change);

// True when a user other than `except_id` keeps access to the configuration.
bool someone_keeps_settings(Session &s, qint64 except_id = 0);

}  // namespace tarvalo
