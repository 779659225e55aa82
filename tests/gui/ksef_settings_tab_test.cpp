// The KSeF tab of the configuration screen without any network: credentials
// kept per environment while switching, a loaded file saved into the
// environment it was loaded for, "Wyczyść", the checks of the connection test
// and the four outcomes of the signing-key password test.
#include "gui/shell_fixture.h"
#include "gui_qt/ksef_settings_tab.h"
#include "gui_qt/settings/company_tab.h"
#include "gui_qt/settings/ksef_section.h"
#include "gui_qt/settings_view.h"
#include "support/fixtures.h"
#include "ksef/self_signed.h"
#include "logic/security.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTemporaryDir>

using namespace tarvalo;
using namespace tarvalo::gui;
using Kind = ScriptedPrompts::Kind;

namespace {

QString enc(const QString &s) { return *SecurityManager::encrypt(s); }
QString dec(const QString &s) { return SecurityManager::decrypt(s).value_or(QStringLiteral("<nieczytelne>")); }

class KsefSettingsTabTest : public test::ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        stored_.nip = QStringLiteral("5265877635");
        stored_.ksef_environment = QStringLiteral("prod");
        stored_.ksef_auth_mode = QStringLiteral("TOKEN");
        stored_.ksef_token = enc(QStringLiteral("token-prod"));
        stored_.ksef_token_test = enc(QStringLiteral("token-test"));
        stored_.ksef_cert_content = "CERT-PROD";
        stored_.ksef_signing_cert_content = "SIGN-PROD";
        stored_.ksef_signing_cert_content_test = "SIGN-TEST";
    }

    // A file for the next open dialog.
    QString file_with(const QByteArray &content) {
        const QString path = dir_.filePath(QStringLiteral("plik%1.pem").arg(++files_));
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(content);
        prompts_.files << path;
        return path;
    }

    void select(KsefSettingsTab &tab, const char *env) { tab.env_combo()->setCurrentIndex(tab.env_combo()->findData(QString::fromLatin1(env))); }

    CompanyConfig stored_;
    QTemporaryDir dir_;
    int files_ = 0;
};

TEST_F(KsefSettingsTabTest, TypedCredentialsOfEachEnvironmentSurviveSwitching) {
    KsefSettingsTab tab;
    tab.load(stored_);
    EXPECT_EQ(tab.selected_env(), QStringLiteral("prod"));
    EXPECT_TRUE(tab.token_choice()->isChecked());
    EXPECT_EQ(tab.token_edit()->text(), QStringLiteral("token-prod"));
    EXPECT_EQ(tab.token_edit()->echoMode(), QLineEdit::Password);
    tab.token_edit()->setText(QStringLiteral("nowy-prod"));

    tab.show();
    select(tab, "test");
    EXPECT_EQ(tab.token_edit()->text(), QStringLiteral("token-test"));
    ASSERT_NE(prompts_.last(), nullptr);
    EXPECT_EQ(prompts_.last()->kind, Kind::Information);
    EXPECT_EQ(prompts_.last()->title, QStringLiteral("Środowisko testowe KSeF"));
    EXPECT_TRUE(prompts_.last()->text.startsWith(QStringLiteral("Wybrałeś środowisko testowe.\n\nTokeny oraz certyfikaty")));
    tab.token_edit()->setText(QStringLiteral("nowy-test"));
    tab.key_password_edit()->setText(QStringLiteral("haslo-test"));

    select(tab, "prod");
    EXPECT_EQ(tab.token_edit()->text(), QStringLiteral("nowy-prod"));  // typed, never saved
    EXPECT_TRUE(tab.key_password_edit()->text().isEmpty());

    CompanyConfig row = stored_;
    tab.save_into(row);
    EXPECT_EQ(row.ksef_environment, QStringLiteral("prod"));
    EXPECT_EQ(row.ksef_auth_mode, QStringLiteral("TOKEN"));
    EXPECT_EQ(dec(row.ksef_token), QStringLiteral("nowy-prod"));
    EXPECT_EQ(dec(row.ksef_token_test), QStringLiteral("nowy-test"));
    EXPECT_EQ(dec(row.ksef_private_key_pass_test), QStringLiteral("haslo-test"));
    EXPECT_TRUE(row.ksef_private_key_pass.isEmpty());
}

TEST_F(KsefSettingsTabTest, LoadedFileIsSavedIntoTheEnvironmentItWasLoadedFor) {
    KsefSettingsTab tab;
    stored_.ksef_auth_mode = QStringLiteral("CERT");
    tab.load(stored_);
    EXPECT_TRUE(tab.cert_choice()->isChecked());
    EXPECT_EQ(tab.cert_status()->text(), QStringLiteral("Zapisany w bazie"));
    EXPECT_EQ(tab.key_status()->text(), QStringLiteral("[Brak]"));

    select(tab, "test");
    EXPECT_EQ(tab.cert_status()->text(), QStringLiteral("[Brak – środowisko testowe]"));
    file_with("CERT-TEST");
    tab.load_cert_file();
    file_with("KEY-TEST");
    tab.load_key_file();
    EXPECT_EQ(tab.cert_status()->text(), QStringLiteral("Wczytano (Do zapisania)"));
    EXPECT_EQ(tab.key_status()->text(), QStringLiteral("Wczytano (Do zapisania)"));
    EXPECT_EQ(prompts_.shown.last().title, QStringLiteral("Wybierz klucz prywatny (PEM/KEY)"));

    // Back to production before saving: production keeps its own certificate.
    select(tab, "prod");
    EXPECT_EQ(tab.cert_status()->text(), QStringLiteral("Zapisany w bazie"));
    CompanyConfig row = stored_;
    tab.save_into(row);
    EXPECT_EQ(row.ksef_environment, QStringLiteral("prod"));
    EXPECT_EQ(row.ksef_cert_content, QByteArray("CERT-PROD"));
    EXPECT_TRUE(row.ksef_private_key_content.isEmpty());
    EXPECT_EQ(row.ksef_cert_content_test, QByteArray("CERT-TEST"));
    EXPECT_NE(row.ksef_private_key_content_test, QByteArray("KEY-TEST"));  // never in clear
    EXPECT_EQ(SecurityManager::decrypt_binary(row.ksef_private_key_content_test).value_or(QByteArray()), QByteArray("KEY-TEST"));

    // Saving drops the pending files: a second save changes nothing more.
    CompanyConfig again = row;
    tab.save_into(again);
    EXPECT_EQ(again.ksef_cert_content_test, row.ksef_cert_content_test);
    select(tab, "test");
    EXPECT_EQ(tab.cert_status()->text(), QStringLiteral("Zapisany w bazie (środowisko testowe)"));
}

TEST_F(KsefSettingsTabTest, ClearingTheSigningCertificateTakesEffectOnlyWhenSaved) {
    KsefSettingsTab tab;
    stored_.ksef_environment = QStringLiteral("test");
    tab.load(stored_);
    EXPECT_EQ(tab.signing_cert_status()->text(), QStringLiteral("Zapisany w bazie"));
    EXPECT_EQ(tab.signing_key_status()->text(), QStringLiteral("[Brak]"));
    tab.clear_signing_file(true);
    EXPECT_EQ(tab.signing_cert_status()->text(), QStringLiteral("[Wyczyszczono - Zapisz aby usunąć]"));
    file_with("SIGN-KEY");
    tab.load_signing_key_file();
    EXPECT_EQ(tab.signing_key_status()->text(), QStringLiteral("Wczytano (Do zapisu)"));

    // Loading the screen again (leaving without saving) forgets the clearing.
    KsefSettingsTab fresh;
    fresh.load(stored_);
    EXPECT_EQ(fresh.signing_cert_status()->text(), QStringLiteral("Zapisany w bazie"));

    CompanyConfig row = stored_;
    tab.save_into(row);
    EXPECT_TRUE(row.ksef_signing_cert_content_test.isEmpty());
    EXPECT_EQ(row.ksef_signing_cert_content, QByteArray("SIGN-PROD"));
    EXPECT_EQ(SecurityManager::decrypt_binary(row.ksef_signing_private_key_content_test).value_or(QByteArray()), QByteArray("SIGN-KEY"));
    EXPECT_EQ(tab.signing_cert_status()->text(), QStringLiteral("[Brak]"));
}

TEST_F(KsefSettingsTabTest, ConnectionTestNamesWhatIsMissingFirst) {
    KsefSettingsTab tab;
    QString nip = QStringLiteral("526-587-76-35");
    tab.set_nip_source([&] { return nip; });
    stored_.ksef_environment = QStringLiteral("test");
    stored_.ksef_token_test.clear();
    tab.load(stored_);

    tab.test_ksef_connection();
    EXPECT_TRUE(prompts_.saw(Kind::Warning, QStringLiteral("Brak danych"), QStringLiteral("Wprowadź Token autoryzacyjny przed testem.")));
    tab.cert_choice()->setChecked(true);
    tab.test_ksef_connection();
    EXPECT_TRUE(prompts_.saw(Kind::Warning, QStringLiteral("Brak danych"),
                             QStringLiteral("Brak wczytania certyfikatu dla środowiska test.")));
    file_with("CERT");
    tab.load_cert_file();
    tab.test_ksef_connection();
    EXPECT_TRUE(prompts_.saw(Kind::Warning, QStringLiteral("Brak danych"),
                             QStringLiteral("Brak wczytania klucza prywatnego dla środowiska test.")));
    select(tab, "prod");  // production has a stored certificate, but no key either
    tab.test_ksef_connection();
    EXPECT_TRUE(prompts_.saw(Kind::Warning, QStringLiteral("Brak danych"),
                             QStringLiteral("Brak wczytania klucza prywatnego dla środowiska prod.")));
    tab.token_choice()->setChecked(true);
    nip.clear();
    tab.test_ksef_connection();
    EXPECT_TRUE(prompts_.saw(Kind::Warning, QStringLiteral("Błąd"), QStringLiteral("Podaj NIP w danych firmy aby przetestować połączenie.")));
    tab.refresh_public_keys();
    EXPECT_TRUE(prompts_.saw(Kind::Warning, QStringLiteral("Błąd"),
                             QStringLiteral("Wprowadź i zapisz najpierw NIP firmy (w zakładce Dane Firmy).")));
}

TEST_F(KsefSettingsTabTest, SigningKeyPasswordTestHasFourOutcomes) {
    const ksef::SelfSignedIdentity locked =
        ksef::generate_self_signed(ksef::KeyKind::EcP256, QStringLiteral("Podpis"), {}, 30, "tajne");
    const ksef::SelfSignedIdentity open = ksef::generate_self_signed(ksef::KeyKind::EcP256, QStringLiteral("Podpis"));
    stored_.ksef_environment = QStringLiteral("test");
    stored_.ksef_signing_private_key_content_test = *SecurityManager::encrypt_binary(locked.private_key_pem);
    stored_.ksef_signing_private_key_pass_test = enc(QStringLiteral("tajne"));
    const QString ok = QStringLiteral("Hasło jest poprawne! Klucz prywatny został pomyślnie odszyfrowany.");
    const QString no_password = QStringLiteral("Klucz jest zaszyfrowany, a nie podano hasła.");
    const QString wrong = QStringLiteral("Nieprawidłowe hasło lub uszkodzony plik klucza.");

    const struct {
        const char *what;
        QByteArray pending;  // a key loaded from a file, else the stored one
        QString typed;
        Kind kind;
        QString title, text;
    } cases[] = {
        {"stored key, empty field: the stored password", {}, {}, Kind::Information, QStringLiteral("Sukces"),
         ok + QStringLiteral("\n(Użyto zapisanego hasła z bazy danych)")},
        {"stored key, typed password", {}, QStringLiteral("tajne"), Kind::Information, QStringLiteral("Sukces"), ok},
        {"stored key, wrong password", {}, QStringLiteral("zle"), Kind::Critical, QStringLiteral("Błąd"), wrong},
        {"loaded locked key, no password", locked.private_key_pem, {}, Kind::Warning, QStringLiteral("Błąd"), no_password},
        {"loaded open key, a password", open.private_key_pem, QStringLiteral("x"), Kind::Warning, QStringLiteral("Błąd"), no_password},
        {"loaded open key", open.private_key_pem, {}, Kind::Information, QStringLiteral("Sukces"), ok},
        {"damaged file", QByteArray("-----BEGIN ENCRYPTED PRIVATE KEY-----\nAAAA\n-----END ENCRYPTED PRIVATE KEY-----\n"),
         QStringLiteral("tajne"), Kind::Critical, QStringLiteral("Błąd"), wrong},
    };
    for (const auto &c : cases) {
        KsefSettingsTab tab;
        tab.load(stored_);
        if (!c.pending.isEmpty()) {
            file_with(c.pending);
            tab.load_signing_key_file();
        }
        tab.signing_password_edit()->setText(c.typed);
        prompts_.clear();
        tab.test_signing_cert_password();
        ASSERT_NE(prompts_.last(), nullptr) << c.what;
        EXPECT_EQ(prompts_.last()->kind, c.kind) << c.what;
        EXPECT_EQ(prompts_.last()->title, c.title) << c.what;
        EXPECT_EQ(prompts_.last()->text, c.text) << c.what;
    }

    KsefSettingsTab without;
    CompanyConfig none = stored_;
    none.ksef_signing_private_key_content_test.clear();
    without.load(none);
    without.test_signing_cert_password();
    EXPECT_TRUE(prompts_.saw(Kind::Warning, QStringLiteral("Brak klucza"),
                             QStringLiteral("Nie wczytano klucza prywatnego do przetestowania (ani z pliku, ani z bazy).")));
}

TEST_F(KsefSettingsTabTest, ConfigurationScreenSavesTheTabWithTheCompanyRow) {
    {
        Session s = get_db();
        CompanyConfig c = test::sample_company();
        c.ksef_environment = QStringLiteral("prod");
        c.ksef_cert_content = "CERT-PROD";
        s.insert(c);
        s.commit();
    }
    SettingsView view;
    KsefSettingsTab *tab = static_cast<KsefSection *>(view.ksef())->tab();
    EXPECT_EQ(tab->selected_env(), QStringLiteral("prod"));
    EXPECT_EQ(tab->cert_status()->text(), QStringLiteral("Zapisany w bazie"));
    select(*tab, "test");
    file_with("CERT-TEST");
    tab->load_cert_file();
    tab->token_edit()->setText(QStringLiteral("token-z-ekranu"));
    view.save_all();
    ASSERT_TRUE(prompts_.saw(Kind::Information, QStringLiteral("Sukces"), QStringLiteral("Zapisano ustawienia.")))
        << (prompts_.last() ? prompts_.last()->text.toStdString() : std::string());
    Session s = get_db();
    const CompanyConfig saved = *s.first<CompanyConfig>();
    EXPECT_EQ(saved.ksef_environment, QStringLiteral("test"));
    EXPECT_EQ(saved.ksef_cert_content, QByteArray("CERT-PROD"));
    EXPECT_EQ(saved.ksef_cert_content_test, QByteArray("CERT-TEST"));
    EXPECT_EQ(dec(saved.ksef_token_test), QStringLiteral("token-z-ekranu"));
    EXPECT_EQ(saved.company_name, test::sample_company().company_name);  // the other tabs' fields kept

    // The key download takes the NIP as typed on the company tab.
    view.findChild<CompanyTab *>()->line(QStringLiteral("nip"))->clear();
    tab->refresh_public_keys();
    EXPECT_TRUE(prompts_.saw(Kind::Warning, QStringLiteral("Błąd"),
                             QStringLiteral("Wprowadź i zapisz najpierw NIP firmy (w zakładce Dane Firmy).")));
}

}  // namespace
