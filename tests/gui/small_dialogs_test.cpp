/*
 * Builds the user dialog, the welcome screen and the about box directly and checks the texts and
 * values they expose. No database is set up: the user record is filled in by hand and handed to
 * the dialog. The dialog's input is read back through get_data() without being saved. Only the
 * window geometry reaches the settings store, which is why that test redirects the store first.
 */
#include "gui_qt/about_dialog.h"
#include "gui_qt/user_dialog.h"
#include "gui_qt/welcome_view.h"
#include "shell_fixture.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QTextBrowser>

namespace tarvalo::test {
namespace {

TEST(UserDialogForm, NewAndExistingUsersAndTheDataAsTyped) {
    // Must exist before the first dialog and outlive the last, since closing a dialog writes its
    // geometry to the settings.
    TempSettings settings;
    {
        gui::UserDialog d;
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Użytkownik"));
        EXPECT_TRUE(d.username_input()->text().isEmpty());
        EXPECT_EQ(d.password_input()->echoMode(), QLineEdit::Password);
        // A new user starts without any permission.
        const auto data = d.get_data();
        EXPECT_FALSE(data.perm_send_ksef || data.perm_receive_ksef || data.perm_settlements || data.perm_declarations ||
                     data.perm_settings);
    }
    User u;
    u.id = 4;
    u.username = QStringLiteral("ola");
    u.password_hash = QStringLiteral("cokolwiek");
    u.perm_receive_ksef = true;
    u.perm_declarations = true;
    gui::UserDialog d(u);
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Edycja ola"));
    EXPECT_EQ(d.username_input()->text(), QStringLiteral("ola"));
    EXPECT_TRUE(d.password_input()->text().isEmpty());  // the stored hash is never shown
    EXPECT_EQ(d.check_send_ksef()->text(), QStringLiteral("Wysyłanie do KSeF"));
    EXPECT_EQ(d.check_settings()->text(), QStringLiteral("Dostęp do Konfiguracji"));

    // The surrounding spaces are there on purpose: get_data() returns name and password exactly as
    // typed, so trimming is left to the caller.
    d.username_input()->setText(QStringLiteral(" ola 2 "));
    d.password_input()->setText(QStringLiteral(" nowe "));
    d.check_settings()->setChecked(true);
    // One permission is switched on and one off, while the untouched perm_declarations must keep
    // the value it was loaded with.
    d.check_receive_ksef()->setChecked(false);
    const auto data = d.get_data();
    EXPECT_EQ(data.username, QStringLiteral(" ola 2 "));
    EXPECT_EQ(data.password, QStringLiteral(" nowe "));
    EXPECT_FALSE(data.perm_send_ksef);
    EXPECT_FALSE(data.perm_receive_ksef);
    EXPECT_FALSE(data.perm_settlements);
    EXPECT_TRUE(data.perm_declarations);
    EXPECT_TRUE(data.perm_settings);

    // Cancelling stores the geometry too, not just accepting.
    d.reject();
    EXPECT_FALSE(QSettings(QStringLiteral("Tarvalo"), QStringLiteral("Tarvalo"))
                     .value(QStringLiteral("userDialogGeometry"))
                     .toByteArray()
                     .isEmpty());
}

TEST(WelcomeScreen, VersionLine) {
    EXPECT_EQ(gui::WelcomeView(QStringLiteral("1.0.7")).version_label()->text(), QStringLiteral("v1.0.7"));
    // Without an argument the screen falls back to a built-in version text.
    EXPECT_EQ(gui::WelcomeView().version_label()->text(), QStringLiteral("v1.0.0 (Beta)"));
}

TEST(AboutBox, TitleAndTerms) {
    gui::AboutDialog d(QStringLiteral("1.0.7"));
    EXPECT_EQ(d.windowTitle(), QStringLiteral("O mnie - Tarvalo v1.0.7"));
    EXPECT_EQ(d.size(), QSize(500, 600));
    const QString text = d.browser()->toPlainText();
    for (const char *section : {"1. Status programu", "2. Brak gwarancji", "3. Ograniczenie odpowiedzialności",
                                "4. Obowiązek weryfikacji", "5. Biblioteki i licencje"}) {
        EXPECT_TRUE(text.contains(QString::fromUtf8(section))) << section;
    }
}

}  // namespace
}  // namespace tarvalo::test
