// The rules of user accounts shared by the first login, the users tab and the
// command line, and the log line of the command line's data changes.
#include "database/database.h"
#include "logic/password_hash.h"
#include "logic/user_rules.h"
#include "support/test_env.h"

#include <QFile>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace tarvalo;
using Field = UserRefusal::Field;

namespace {

// A new fixture object is built for each test, so the users one test adds are not there for the
// next. get_db() takes no path here, so SetUp() has to run before a test opens a session.
class UserRulesTest : public ::testing::Test {
protected:
    void SetUp() override { dir_ = test::fresh_database(); }
    // Works in a session of its own and commits before returning, so sessions opened later see the
    // user. Callers use the id of the returned object to describe edits.
    User add(const QString &name, const QString &password, bool settings) {
        Session s = get_db();
        User u;
        u.username = name;
        // An empty password skips hashing and leaves password_hash at its default, which is how
        // the tests get an account without a password.
        if (!password.isEmpty()) u.password_hash = hash_password(password, 1000);
        u.perm_settings = settings;
        s.insert(u);
        s.commit();
        return u;
    }
    // Held for the whole test: the command line test passes its db_path() to the program it runs.
    std::unique_ptr<test::TempDataDir> dir_;
};

TEST_F(UserRulesTest, NamesTrimmedAndUniqueIgnoringCasePasswordsLongForConfiguration) {
    const User admin = add(QStringLiteral("admin"), QStringLiteral("Dlugie-Haslo"), true);
    const User old_admin = add(QStringLiteral("Łucja"), QString(), true);  // from an older file
    const User clerk = add(QStringLiteral("ola"), QString(), false);
    // Each change lists id, name, password and the configuration right. Id 0 stands for a new
    // user; another id is an edit, where the user's own name is no duplicate: " OLA " passes for
    // the clerk, while "Admin" is refused. The length limit is tried on both sides, seven
    // characters refused and eight accepted.
    const struct {
        const char *what;
        UserChange change;
        std::optional<Field> field;  // nothing: accepted
        const char *text;
    } cases[] = {
        {"new clerk without password", {0, "jan", "", false}, std::nullopt, ""},
        {"blank name", {0, "   ", "Dlugie-Haslo", false}, Field::Name, "Nazwa jest wymagana"},
        {"leading space beside admin", {0, " admin", "Dlugie-Haslo", false}, Field::Name, "Użytkownik istnieje"},
        {"other case", {0, "ADMIN", "Dlugie-Haslo", false}, Field::Name, "Użytkownik istnieje"},
        {"Polish letter in other case", {0, "łUCJA ", "", false}, Field::Name, "Użytkownik istnieje"},
        {"configuration without password", {0, "jan", "", true}, Field::Password, "co najmniej 8 znaków"},
        {"configuration with one character", {0, "jan", "x", true}, Field::Password, "co najmniej 8 znaków"},
        {"configuration with seven", {0, "jan", "1234567", true}, Field::Password, "co najmniej 8 znaków"},
        {"configuration with eight", {0, "jan", "12345678", true}, std::nullopt, ""},
        {"edit keeps its stored password", {admin.id, "admin", "", true}, std::nullopt, ""},
        {"edit to a shorter password", {admin.id, "admin", "krotkie", true}, Field::Password, "co najmniej 8 znaków"},
        {"rename to another's name in other case", {clerk.id, "Admin", "", false}, Field::Name, "Nazwa zajęta."},
        {"own name in other case", {clerk.id, " OLA ", "", false}, std::nullopt, ""},
        {"clerk given configuration without password", {clerk.id, "ola", "", true}, Field::Password, "co najmniej 8"},
        {"old admin without password must set one", {old_admin.id, "Łucja", "", true}, Field::Password, "co najmniej 8"},
    };
    Session s = get_db();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<UserRefusal> r = check_user_change(s, c.change);
        // Must be ASSERT: once both sides agree, the check for an empty r below also protects the
        // reading of c.field.
        ASSERT_EQ(r.has_value(), c.field.has_value()) << (r ? r->text.toStdString() : "");
        if (!r) continue;
        EXPECT_EQ(r->field, *c.field);
        // Matched as a part of the message, so a row may give only its telling words, such as "co
        // najmniej 8".
        EXPECT_TRUE(r->text.contains(QString::fromUtf8(c.text))) << r->text.toStdString();
    }
    EXPECT_EQ(user_name_to_store(QStringLiteral(" admin\t")), QStringLiteral("admin"));
}

TEST_F(UserRulesTest, TheLastConfigurationUserKeepsAccess) {
    const User admin = add(QStringLiteral("admin"), QStringLiteral("Dlugie-Haslo"), true);
    Session s = get_db();
    // Name and password stay as they are; only the configuration right is taken away, so the
    // refusal can come from nothing else.
    std::optional<UserRefusal> r = check_user_change(s, {admin.id, QStringLiteral("admin"), QString(), false});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->field, Field::Settings);
    EXPECT_TRUE(r->critical);
    // Closed before add() writes through its own session; the same change is then checked again in
    // a new session, with two configuration users present.
    s.close();
    add(QStringLiteral("druga"), QStringLiteral("Inne-Dlugie"), true);
    Session again = get_db();
    EXPECT_FALSE(check_user_change(again, {admin.id, QStringLiteral("admin"), QString(), false}));
}

TEST_F(UserRulesTest, CommandLineRefusesAShortAdminPasswordAndLogsWhoChangedData) {
    test::ProcessResult r = test::run_cli(dir_->db_path(), {"demo-data", "--invoices", "5", "--admin-password", "krotkie"});
    // "krotkie" has seven characters, one below the limit.
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_TRUE(r.err_text().contains(QStringLiteral("co najmniej 8 znaków"))) << r.err_text().toStdString();

    // A reading command leaves no line; a writing one names the OS user, never the values typed.
    r = test::run_cli(dir_->db_path(), {"settlements"});
    ASSERT_EQ(r.exit_code, 0) << r.err_text().toStdString();
    EXPECT_FALSE(r.err_text().contains(QStringLiteral("Polecenie zmieniające dane"))) << r.err_text().toStdString();
    r = test::run_cli(dir_->db_path(), {"demo-data", "--invoices", "5", "--admin-user", " szef ", "--admin-password",
                                        "Tajne-Haslo-9"});
    ASSERT_EQ(r.exit_code, 0) << r.err_text().toStdString();
    // Holds because the command is run under the same user as the test.
    const QString expected_user = QStringLiteral("(uid %1)").arg(getuid());
    // Takes what follows the first marker, up to the end of that line. Without the marker the
    // result is empty and the checks below fail.
    const QString line = r.err_text().section(QStringLiteral("Polecenie zmieniające dane: demo-data"), 1).section(QLatin1Char('\n'), 0, 0);
    EXPECT_TRUE(line.contains(QStringLiteral("użytkownik systemu: "))) << r.err_text().toStdString();
    EXPECT_TRUE(line.contains(expected_user)) << line.toStdString();
    EXPECT_TRUE(line.contains(dir_->db_path())) << line.toStdString();
    // An empty text would pass here, so this check counts only together with those above that
    // require the line.
    EXPECT_FALSE(r.err_text().section(QStringLiteral("Polecenie"), 1).section(QLatin1Char('\n'), 0, 0).contains(
        QStringLiteral("Tajne-Haslo-9")));
    Session s = get_db();
    // The test adds no user itself, so the one found comes from the command, given as " szef ".
    const std::optional<User> boss = s.first<User>();
    ASSERT_TRUE(boss);
    EXPECT_EQ(boss->username, QStringLiteral("szef"));  // stored trimmed
}

}  // namespace
