/*
 * Drives a LoginView through its own widgets and attempt_login(), then checks the outcome in three
 * places: the users handed to the success callback, the prompts recorded by the fixture and the
 * rows of the users table. Users are added before the view is built, because it loads its list on
 * construction and again on reset(). With an empty table the view starts in first-run mode and
 * creates the user itself; otherwise it checks the typed password against the stored hash.
 */
#include "gui_qt/login_view.h"
#include "logic/password_hash.h"
#include "shell_fixture.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>

namespace tarvalo::test {
namespace {

using Kind = gui::ScriptedPrompts::Kind;

// A successful login is seen only through logged_in_, so an empty vector means the callback did
// not run. It grows over repeated attempts on one view: a test either clears it between rounds or
// expects the running total.
class LoginViewTest : public ShellTest {
protected:
    // The callback captures this, so the view must not outlive the fixture. The tests keep it in a
    // local variable, which is destroyed before the fixture is.
    std::unique_ptr<gui::LoginView> make_view() {
        return std::make_unique<gui::LoginView>([this](const User &u) { logged_in_.push_back(u); },
                                                QStringLiteral("1.0.7"));
    }
    // The name must already be in the view's list: findText() returns -1 for an unknown one, and
    // that index clears the selection instead of failing.
    void select_user(gui::LoginView &view, const QString &name) {
        view.user_combo()->setCurrentIndex(view.user_combo()->findText(name));
    }
    std::vector<User> logged_in_;
};

TEST_F(LoginViewTest, FirstRunCreatesTheFirstUserWithEveryPermission) {
    auto view = make_view();
    ASSERT_TRUE(view->first_run_mode());
    // The view is not shown in this test, so isVisible() would be false for all its widgets.
    // isHidden() still tells which children were hidden on purpose.
    EXPECT_TRUE(view->user_combo()->isHidden());
    EXPECT_FALSE(view->username_input()->isHidden());
    EXPECT_FALSE(view->first_run_notice()->isHidden());
    EXPECT_EQ(view->first_run_notice()->text(), QStringLiteral("Pierwsze uruchomienie\nWprowadź nazwę użytkownika i hasło:"));
    // The label names the field that is shown, not the hidden list.
    EXPECT_EQ(view->user_label()->buddy(), view->username_input());

    // A name of blanks only is refused and nothing is created.
    view->username_input()->setText(QStringLiteral("   "));
    view->attempt_login();
    EXPECT_TRUE(prompts_.saw(Kind::Warning, QStringLiteral("Błąd"), QStringLiteral("Podaj nazwę użytkownika.")));
    EXPECT_TRUE(logged_in_.empty());
    EXPECT_EQ(get_db().scalar(QStringLiteral("SELECT COUNT(*) FROM users")).toInt(), 0);

    // The name is trimmed and the password is not: "  anna  " is stored as "anna", while " Sekret
    // 1" keeps its leading blank and counts nine characters, enough for the minimum of eight.
    view->username_input()->setText(QStringLiteral("  anna  "));
    view->password_input()->setText(QStringLiteral(" Sekret 1"));
    view->attempt_login();
    EXPECT_TRUE(prompts_.saw(Kind::Information, QStringLiteral("Informacja"), QStringLiteral("Utworzono użytkownika anna.")));
    ASSERT_EQ(logged_in_.size(), 1u);
    const auto stored = stored_user(logged_in_[0].id);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->username, QStringLiteral("anna"));
    EXPECT_TRUE(stored->perm_send_ksef && stored->perm_receive_ksef && stored->perm_settlements &&
                stored->perm_declarations && stored->perm_settings);
    // Salted and slow, never the old bare digest; the password is kept as typed (leading blank too).
    EXPECT_NE(stored->password_hash, legacy_sha1_hex(QStringLiteral(" Sekret 1")));
    EXPECT_TRUE(verify_password(QStringLiteral(" Sekret 1"), stored->password_hash, nullptr));
    EXPECT_FALSE(verify_password(QStringLiteral("Sekret 1"), stored->password_hash, nullptr));

    // After a reset the new user is listed and first-run mode is over.
    view->reset();
    EXPECT_FALSE(view->first_run_mode());
    EXPECT_EQ(view->user_combo()->currentText(), QStringLiteral("anna"));
    EXPECT_TRUE(view->username_input()->isHidden());
    EXPECT_TRUE(view->first_run_notice()->isHidden());
    EXPECT_EQ(view->user_label()->buddy(), view->user_combo());
}

TEST_F(LoginViewTest, FirstUserMayConfigureEverythingSoNeedsAPasswordOfEightCharacters) {
    auto view = make_view();
    // Lengths 0, 1 and 7 are refused here and 8 is accepted after the loop, which fixes the limit
    // from both sides.
    for (const char *weak : {"", "x", "1234567"}) {
        SCOPED_TRACE(weak);
        // Without this, a warning left over from the previous round would satisfy last() even if
        // the current round showed none.
        prompts_.clear();
        view->username_input()->setText(QStringLiteral("jan"));
        view->password_input()->setText(QString::fromUtf8(weak));
        view->attempt_login();
        EXPECT_TRUE(logged_in_.empty());
        ASSERT_NE(prompts_.last(), nullptr);
        EXPECT_EQ(prompts_.last()->kind, Kind::Warning);
        EXPECT_EQ(prompts_.last()->text,
                  QStringLiteral("Użytkownik z dostępem do konfiguracji musi mieć hasło o długości co najmniej 8 znaków."));
        EXPECT_EQ(view->username_input()->text(), QStringLiteral("jan"));  // kept as typed
        EXPECT_EQ(get_db().scalar(QStringLiteral("SELECT COUNT(*) FROM users")).toInt(), 0);
    }
    // The name field still holds "jan" from the last refused round, so only the password has to be
    // typed again.
    view->password_input()->setText(QStringLiteral("12345678"));
    view->attempt_login();
    ASSERT_EQ(logged_in_.size(), 1u);
    EXPECT_TRUE(verify_password(QStringLiteral("12345678"), stored_user(logged_in_[0].id)->password_hash, nullptr));
}

TEST_F(LoginViewTest, AUserWithoutPasswordFromAnOlderFileLogsInWithAnything) {
    // The second argument is the stored hash, not a password. An empty one means that the user has
    // no password, and any typed text is then accepted.
    const User jan = add_user(QStringLiteral("jan"), QString());
    auto view = make_view();
    ASSERT_FALSE(view->first_run_mode());
    select_user(*view, QStringLiteral("jan"));
    view->password_input()->setText(QStringLiteral("cokolwiek"));
    view->attempt_login();
    ASSERT_EQ(logged_in_.size(), 1u);
    EXPECT_EQ(logged_in_[0].id, jan.id);
}

TEST_F(LoginViewTest, OnlyTheExactPasswordIsAccepted) {
    // adam is the current entry of a fresh view and has no password, so a round that forgot to
    // pick ewa would log in even with a wrong one.
    add_user(QStringLiteral("adam"), QString());
    const User ewa = add_user(QStringLiteral("ewa"), hash_password(QStringLiteral("Tajne-Hasło"), 1000));
    auto view = make_view();
    ASSERT_FALSE(view->first_run_mode());
    EXPECT_EQ(view->user_combo()->currentText(), QStringLiteral("adam"));

    struct Case {
        const char *typed;
        bool accepted;
    };
    const Case cases[] = {
        {"", false},
        {"zle", false},
        {"tajne-hasło", false},   // letter case matters
        {"TAJNE-HASŁO", false},
        {"Tajne-Hasło ", false},  // typed as is, not trimmed
        {"Tajne-Hasło", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        prompts_.clear();
        logged_in_.clear();
        // The user is picked before the password is typed, because a change of user empties the
        // password field and would lose the text.
        select_user(*view, QStringLiteral("ewa"));
        view->password_input()->setText(QString::fromUtf8(c.typed));
        view->attempt_login();
        if (c.accepted) {
            ASSERT_EQ(logged_in_.size(), 1u);
            EXPECT_EQ(logged_in_[0].id, ewa.id);
            EXPECT_TRUE(prompts_.shown.isEmpty());
        } else {
            EXPECT_TRUE(logged_in_.empty());
            ASSERT_EQ(prompts_.shown.size(), 1);
            EXPECT_TRUE(prompts_.saw(Kind::Warning, QStringLiteral("Błąd"), QStringLiteral("Nieprawidłowe hasło")));
            // The fields keep what was typed.
            EXPECT_EQ(view->password_input()->text(), QString::fromUtf8(c.typed));
            EXPECT_EQ(view->user_combo()->currentText(), QStringLiteral("ewa"));
        }
    }
}

TEST_F(LoginViewTest, LegacyDigestLogsInAndIsReplacedBySaltedHash) {
    // SHA-1 of "haslo123" as older databases hold it (computed independently).
    const QString legacy = QStringLiteral("04c72343945e2a6ef09221862164ac3a9e914373");
    // Ties the helper to the independent value first. If both merely shared a mistake, the login
    // below would say nothing about real older databases.
    ASSERT_EQ(legacy_sha1_hex(QStringLiteral("haslo123")), legacy);
    const User old = add_user(QStringLiteral("stary"), legacy);
    auto view = make_view();

    // stary is the only user and therefore already selected. The typed text differs from the right
    // password only in the case of its first letter.
    view->password_input()->setText(QStringLiteral("Haslo123"));
    view->attempt_login();
    EXPECT_TRUE(logged_in_.empty());
    EXPECT_EQ(stored_user(old.id)->password_hash, legacy);  // a failed attempt changes nothing

    view->password_input()->setText(QStringLiteral("haslo123"));
    view->attempt_login();
    ASSERT_EQ(logged_in_.size(), 1u);
    // The new hash can be made only during a successful login, when the plain password is at hand;
    // the digest alone does not give it back. It is read from the database, to show that the
    // change was saved.
    const QString upgraded = stored_user(old.id)->password_hash;
    EXPECT_NE(upgraded, legacy);
    // Starts as true, so the check below also fails if verify_password() leaves the flag
    // untouched.
    bool needs_upgrade = true;
    EXPECT_TRUE(verify_password(QStringLiteral("haslo123"), upgraded, &needs_upgrade));
    EXPECT_FALSE(needs_upgrade);

    // The upgraded hash keeps working and is not rewritten again.
    view->attempt_login();
    // Two, because the first login is still counted. Nothing was retyped: the fields keep their
    // content after a successful login as well.
    EXPECT_EQ(logged_in_.size(), 2u);
    EXPECT_EQ(stored_user(old.id)->password_hash, upgraded);
}

TEST_F(LoginViewTest, PickingAnotherUserEmptiesThePassword) {
    add_user(QStringLiteral("a"), QString());
    add_user(QStringLiteral("b"), QString());
    auto view = make_view();
    view->password_input()->setText(QStringLiteral("x"));
    select_user(*view, QStringLiteral("b"));
    EXPECT_TRUE(view->password_input()->text().isEmpty());
}

TEST_F(LoginViewTest, AUserDeletedMeanwhileIsNotFound) {
    const User u = add_user(QStringLiteral("znikam"), QString());
    auto view = make_view();
    {
        // The row goes away after the view has loaded its list, so the entry can still be
        // selected. The login has to look the user up again and finds nothing.
        Session s = get_db();
        s.remove<User>(u.id);
        s.commit();
    }
    view->attempt_login();
    EXPECT_TRUE(prompts_.saw(Kind::Critical, QStringLiteral("Błąd"), QStringLiteral("Nie znaleziono użytkownika.")));
    EXPECT_TRUE(logged_in_.empty());
}

TEST_F(LoginViewTest, UnreadableDatabaseIsReportedAndLoginDoesNothing) {
    const QString junk = data_->file(QStringLiteral("junk.db"));
    {
        // Leaving the block closes the file, so its bytes are written out before the view tries to
        // read them as a database.
        QFile f(junk);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4096, 'x'));
    }
    // The path is switched before the view is built, since loading the users, and reporting that
    // this failed, happens during construction.
    configure_database_path(junk);
    auto view = make_view();
    ASSERT_EQ(prompts_.shown.size(), 1);
    EXPECT_EQ(prompts_.shown[0].kind, Kind::Critical);
    EXPECT_EQ(prompts_.shown[0].title, QStringLiteral("Błąd"));
    EXPECT_TRUE(prompts_.shown[0].text.startsWith(QStringLiteral("Błąd ładowania użytkowników: "))) << prompts_.shown[0].text.toStdString();
    // Text beyond the fixed prefix means that a cause was appended to the message.
    EXPECT_GT(prompts_.shown[0].text.size(), QStringLiteral("Błąd ładowania użytkowników: ").size());

    view->username_input()->setText(QStringLiteral("ktos"));
    view->attempt_login();
    // The count stays at the one prompt from construction: the attempt is ignored silently, even
    // with a name typed in.
    EXPECT_EQ(prompts_.shown.size(), 1);
    EXPECT_TRUE(logged_in_.empty());
}

}  // namespace
}  // namespace tarvalo::test
