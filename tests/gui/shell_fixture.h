#pragma once
// Shared set-up of the shell's widget tests: a private settings store and a
// private database for each test, and answered message boxes.
#include "database/database.h"
#include "database/models.h"
#include "gui_qt/utils/prompts.h"
#include "support/test_env.h"

#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace tarvalo::test {

// Points the settings store at a temporary directory for the life of the object.
class TempSettings {
public:
    TempSettings() {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir_.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir_.path());
    }
    QString path() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
};

class ShellTest : public ::testing::Test {
protected:
    void SetUp() override { data_ = fresh_database(); }

    // A user written straight to the database.
    User add_user(const QString &name, const QString &password_hash, bool all_permissions = true) {
        User u;
        u.username = name;
        u.password_hash = password_hash;
        u.perm_send_ksef = u.perm_receive_ksef = u.perm_settlements = u.perm_declarations = u.perm_settings =
            all_permissions;
        Session s = get_db();
        s.insert(u);
        s.commit();
        return u;
    }

    std::optional<User> stored_user(qint64 id) {
        Session s = get_db();
        return s.get<User>(id);
    }

    TempSettings settings_;
    std::unique_ptr<TempDataDir> data_;
    gui::ScriptedPrompts prompts_;
};

}  // namespace tarvalo::test
