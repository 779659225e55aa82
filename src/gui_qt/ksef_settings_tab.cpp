/*
 * Edits the KSeF login and signing credentials, which are held separately for the production and
 * the test environment. load() takes a configuration row as the in-memory copy; switching the
 * environment writes the text fields back into that copy before showing the other set. Files
 * picked by the user wait in pending_ under their environment until save_into() moves them into
 * the caller's row. The connection and password tests work on what is on screen, including unsaved
 * files, and fall back to stored values. last_env_ names the environment whose values the fields
 * currently show.
 */
#include "gui_qt/ksef_settings_tab.h"

#include "gui_qt/ksef_notice.h"
#include "gui_qt/utils/prompts.h"
#include "gui_qt/utils/wait_cursor.h"
#include "ksef/client.h"
#include "ksef/key_password.h"
#include "logic/security.h"
#include "gui_qt/status_colors.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFile>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>

namespace tarvalo::gui {

namespace {

// The credential fields of one environment in the configuration row.
struct EnvFields {
    // These are pointers to members, so the same code can serve either environment: row.*f.token
    // is ksef_token for "prod" and ksef_token_test for "test".
    QString CompanyConfig::*token;
    QString CompanyConfig::*key_pass;
    QString CompanyConfig::*signing_pass;
    QByteArray CompanyConfig::*cert;
    QByteArray CompanyConfig::*key;
    QByteArray CompanyConfig::*signing_cert;
    QByteArray CompanyConfig::*signing_key;
};

// Any name other than "prod" gets the test columns. The values must follow the order of the
// members in EnvFields: several share a type, so two swapped entries would still compile and mix
// up the credentials.
EnvFields fields(const QString &env) {
    if (env == QLatin1String("prod")) {
        return {&CompanyConfig::ksef_token,
                &CompanyConfig::ksef_private_key_pass,
                &CompanyConfig::ksef_signing_private_key_pass,
                &CompanyConfig::ksef_cert_content,
                &CompanyConfig::ksef_private_key_content,
                &CompanyConfig::ksef_signing_cert_content,
                &CompanyConfig::ksef_signing_private_key_content};
    }
    return {&CompanyConfig::ksef_token_test,
            &CompanyConfig::ksef_private_key_pass_test,
            &CompanyConfig::ksef_signing_private_key_pass_test,
            &CompanyConfig::ksef_cert_content_test,
            &CompanyConfig::ksef_private_key_content_test,
            &CompanyConfig::ksef_signing_cert_content_test,
            &CompanyConfig::ksef_signing_private_key_content_test};
}

// Empty text stays empty and is not encrypted, so an empty column keeps meaning that nothing is
// stored.
QString encrypted(const QString &plain) {
    if (plain.isEmpty()) return {};
    return SecurityManager::encrypt(plain).value_or(QString());
}

// A value that cannot be decrypted shows as an empty field, just like one that was never stored.
QString decrypted(const QString &stored) {
    if (stored.isEmpty()) return {};
    return SecurityManager::decrypt(stored).value_or(QString());
}

QByteArray encrypted_key(const QByteArray &pem) {
    // Failure is an exception here, unlike in encrypted() above, and it passes through save_into()
    // to its caller.
    const auto token = SecurityManager::encrypt_binary(pem);
    // A private key is never stored in clear: the save fails instead.
    if (!token) throw std::runtime_error("Nie udało się zaszyfrować klucza prywatnego.");
    return *token;
}

// A stored key: encrypted, or (from older files) the PEM as it is.
QByteArray stored_key(const QByteArray &stored) {
    if (stored.isEmpty()) return {};
    const auto plain = SecurityManager::decrypt_binary(stored);
    // When decryption fails or yields nothing, the stored bytes themselves are returned, which is
    // how a key kept as plain PEM still works.
    return plain && !plain->isEmpty() ? *plain : stored;
}

// The colour is worked out against the label's own palette, so the label has to exist with its
// palette before this call.
void set_status(QLabel *label, const QString &text, const char *colour) {
    label->setText(text);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(text_colour_css(QLatin1String(colour), label->palette())));
}

QLabel *bold(const QString &text, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    QFont f = label->font();
    f.setBold(true);
    label->setFont(f);
    return label;
}

// Several buttons show the same short text, such as "Sprawdź", so the accessible name is what
// tells them apart for a screen reader. A width of 0 leaves the size to the layout.
QPushButton *small_button(const QString &text, const QString &accessible, QWidget *parent, int width = 0) {
    auto *b = new QPushButton(text, parent);
    b->setAccessibleName(accessible);
    if (width) b->setFixedWidth(width);
    return b;
}

QWidget *row(QWidget *parent, std::initializer_list<QWidget *> widgets) {
    auto *w = new QWidget(parent);
    auto *h = new QHBoxLayout(w);
    h->setContentsMargins(0, 0, 0, 0);
    for (QWidget *c : widgets) {
        // Widgets are often created without a parent and get their owner here. The closing stretch
        // keeps them together at the left edge.
        c->setParent(w);
        h->addWidget(c);
    }
    h->addStretch();
    return w;
}

// Plain text for a message box; build() has its own rich-text wording with a clickable link.
QString hint_text() {
    return QStringLiteral("Tokeny oraz certyfikaty dla tego środowiska możesz wygenerować na stronie:\n%1 "
                          "(Wymagane logowanie profilem zaufanym lub podpisem)")
        .arg(kKsefTestWebApp);
}

}  // namespace

KsefSettingsTab::KsefSettingsTab(QWidget *parent) : QWidget(parent) { build(); }

void KsefSettingsTab::build() {
    auto *form = new QFormLayout(this);
    form->addRow(bold(QStringLiteral("Konfiguracja KSeF:"), this));

    env_ = new QComboBox(this);
    // The second argument is the item's data, the code that is stored and compared. The visible
    // label can change without affecting saved configurations.
    env_->addItem(QStringLiteral("Produkcyjne"), QStringLiteral("prod"));
    env_->addItem(QStringLiteral("Testowe"), QStringLiteral("test"));
    form->addRow(QStringLiteral("Środowisko:"), env_);
    // Connected only after both items are added. The first addItem moves the index from -1 to 0
    // and emits this signal, which would run on_env_change() before the text fields exist.
    connect(env_, &QComboBox::currentIndexChanged, this, [this] { on_env_change(); });

    public_key_button_ = new QPushButton(QStringLiteral("Pobierz/Odśwież klucz publiczny MF"), this);
    public_key_button_->setToolTip(QStringLiteral(
        "Pobierz aktualny klucz publiczny Ministerstwa Finansów dla wybranego środowiska i zapisz w bazie"));
    connect(public_key_button_, &QPushButton::clicked, this, &KsefSettingsTab::refresh_public_keys);
    form->addRow(public_key_button_);

    token_mode_ = new QRadioButton(QStringLiteral("Token Autoryzacyjny"));
    cert_mode_ = new QRadioButton(QStringLiteral("Certyfikat (Klucze)"));
    auto *modes = new QButtonGroup(this);
    modes->addButton(token_mode_);
    modes->addButton(cert_mode_);
    cert_mode_->setChecked(true);
    QWidget *mode_row = row(this, {token_mode_, cert_mode_});
    form->addRow(QStringLiteral("Metoda logowania:"), mode_row);
    pages_ = new QStackedWidget(this);
    pages_->addWidget(build_token_page());
    pages_->addWidget(build_cert_page());
    // The certificate mode was checked before the handler below is connected, so its page has to
    // be selected by hand. Page 0 is the token and page 1 the certificate, in the order they were
    // added.
    pages_->setCurrentIndex(1);
    form->addRow(pages_);
    // One connection covers both buttons. The group is exclusive, so checking the certificate
    // button unchecks the token button, which arrives here as false and selects page 1.
    connect(token_mode_, &QRadioButton::toggled, this, [this](bool on) { pages_->setCurrentIndex(on ? 0 : 1); });

    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    form->addRow(line);
    form->addRow(bold(QStringLiteral("Dodatkowy Certyfikat do podpisu linku weryfikacyjnego (QR Offline)"), this));
    auto *about = new QLabel(this);
    about->setTextFormat(Qt::RichText);
    about->setWordWrap(true);
    about->setText(QStringLiteral("Certyfikat używany do wygenerowania linku na fakturach wystawianych w trybie offline w "
                                  "celu umożliwienia weryfikacji wystawcy faktury w KSeF przez kontrahenta.<br>"
                                  "<i style=\"color: grey;\">Jeśli certyfikat, klucz i hasło są podane - zostaną użyte do "
                                  "podpisu Offline. Jeśli nie - system użyje powyższego certyfikatu autoryzacyjnego.</i>"));
    form->addRow(about);
    build_signing_rows(form);

    auto *hint = new QLabel(this);
    hint->setTextFormat(Qt::RichText);
    hint->setStyleSheet(QStringLiteral("color: %1;").arg(text_colour_css(QStringLiteral("blue"), hint->palette())));
    hint->setText(QStringLiteral("Tokeny oraz certyfikaty dla tego środowiska możesz wygenerować na stronie:<br>"
                                 "<a href=\"%1\">%1</a> (Wymagane logowanie profilem zaufanym lub podpisem)")
                      .arg(kKsefTestWebApp));
    hint->setOpenExternalLinks(true);
    hint->setTextInteractionFlags(Qt::TextBrowserInteraction);
    hint->setAccessibleName(QStringLiteral("Aplikacja KSeF środowiska testowego"));
    form->addRow(hint);
    // Gives the four status labels their first text, so it must come after the certificate page
    // and the signing rows have created them.
    show_statuses();
}

QWidget *KsefSettingsTab::build_token_page() {
    auto *page = new QWidget(this);
    auto *form = new QFormLayout(page);
    form->setContentsMargins(0, 0, 0, 0);
    token_ = new QLineEdit;
    token_->setEchoMode(QLineEdit::Password);
    token_->setAccessibleName(QStringLiteral("Token"));
    QPushButton *test = small_button(QStringLiteral("Sprawdź"), QStringLiteral("Test połączenia tokenem"), nullptr, 60);
    // Both pages' test buttons share this slot; it learns from the selected login mode which
    // credentials to use.
    connect(test, &QPushButton::clicked, this, &KsefSettingsTab::test_ksef_connection);
    form->addRow(QStringLiteral("Token:"), row(page, {token_, test}));
    return page;
}

QWidget *KsefSettingsTab::build_cert_page() {
    auto *page = new QWidget(this);
    auto *form = new QFormLayout(page);
    form->setContentsMargins(0, 0, 0, 0);
    cert_status_ = new QLabel;
    QPushButton *cert = small_button(QStringLiteral("Wczytaj z pliku..."), QStringLiteral("Wczytaj certyfikat z pliku"), nullptr);
    connect(cert, &QPushButton::clicked, this, &KsefSettingsTab::load_cert_file);
    form->addRow(QStringLiteral("Certyfikat publiczny:"), row(page, {cert_status_, cert}));
    key_status_ = new QLabel;
    QPushButton *key = small_button(QStringLiteral("Wczytaj z pliku..."), QStringLiteral("Wczytaj klucz prywatny z pliku"), nullptr);
    connect(key, &QPushButton::clicked, this, &KsefSettingsTab::load_key_file);
    form->addRow(QStringLiteral("Klucz Prywatny:"), row(page, {key_status_, key}));
    key_pass_ = new QLineEdit;
    key_pass_->setEchoMode(QLineEdit::Password);
    key_pass_->setFixedWidth(150);
    key_pass_->setPlaceholderText(QStringLiteral("Pozostaw puste jeśli brak hasła"));
    key_pass_->setAccessibleName(QStringLiteral("Hasło klucza"));
    QPushButton *test = small_button(QStringLiteral("Sprawdź"), QStringLiteral("Test połączenia certyfikatem"), nullptr, 60);
    connect(test, &QPushButton::clicked, this, &KsefSettingsTab::test_ksef_connection);
    form->addRow(QStringLiteral("Hasło klucza:"), row(page, {key_pass_, test}));
    return page;
}

void KsefSettingsTab::build_signing_rows(QFormLayout *form) {
    signing_cert_status_ = new QLabel;
    QPushButton *load_cert = small_button(QStringLiteral("Wczytaj..."), QStringLiteral("Wczytaj certyfikat podpisu"), nullptr);
    QPushButton *clear_cert = small_button(QStringLiteral("Wyczyść"), QStringLiteral("Wyczyść certyfikat podpisu"), nullptr);
    connect(load_cert, &QPushButton::clicked, this, &KsefSettingsTab::load_signing_cert_file);
    // The flag picks the file to clear: true for the signing certificate, false for the signing
    // key.
    connect(clear_cert, &QPushButton::clicked, this, [this] { clear_signing_file(true); });
    form->addRow(QStringLiteral("Certyfikat (Podpis):"), row(this, {signing_cert_status_, load_cert, clear_cert}));
    signing_key_status_ = new QLabel;
    QPushButton *load_key = small_button(QStringLiteral("Wczytaj..."), QStringLiteral("Wczytaj klucz podpisu"), nullptr);
    QPushButton *clear_key = small_button(QStringLiteral("Wyczyść"), QStringLiteral("Wyczyść klucz podpisu"), nullptr);
    connect(load_key, &QPushButton::clicked, this, &KsefSettingsTab::load_signing_key_file);
    connect(clear_key, &QPushButton::clicked, this, [this] { clear_signing_file(false); });
    form->addRow(QStringLiteral("Klucz Prywatny (Podpis):"), row(this, {signing_key_status_, load_key, clear_key}));
    signing_pass_ = new QLineEdit;
    signing_pass_->setEchoMode(QLineEdit::Password);
    signing_pass_->setFixedWidth(150);
    signing_pass_->setPlaceholderText(QStringLiteral("Hasło do klucza (Opcjonalne)"));
    signing_pass_->setAccessibleName(QStringLiteral("Hasło klucza (Podpis)"));
    QPushButton *test = small_button(QStringLiteral("Sprawdź"), QStringLiteral("Sprawdź hasło klucza podpisu"), nullptr, 60);
    test->setToolTip(QStringLiteral("Sprawdź poprawność hasła do klucza prywatnego"));
    connect(test, &QPushButton::clicked, this, &KsefSettingsTab::test_signing_cert_password);
    form->addRow(QStringLiteral("Hasło klucza (Podpis):"), row(this, {signing_pass_, test}));
}

QString KsefSettingsTab::selected_env() const {
    // Anything but "test", including no selection at all, counts as production.
    return env_->currentData().toString() == QLatin1String("test") ? QStringLiteral("test") : QStringLiteral("prod");
}

QString KsefSettingsTab::nip() const {
    // The callback, when set, wins over the loaded configuration, so a NIP not yet saved can be
    // used. Dashes and outer spaces are dropped: " 123-456-32-18 " becomes "1234563218".
    const QString raw = nip_source_ ? nip_source_() : (current_config_ ? current_config_->nip : QString());
    return QString(raw).remove(QLatin1Char('-')).trimmed();
}

// Starts afresh from the given row: files picked but not saved are dropped for both environments.
// Without a configuration the tab falls back to production and certificate login.
void KsefSettingsTab::load(const std::optional<CompanyConfig> &config) {
    current_config_ = config;
    pending_.clear();
    const QString env = config && config->ksef_environment == QLatin1String("test") ? QStringLiteral("test") : QStringLiteral("prod");
    {
        // Without the blocker a changed index would run on_env_change(), which would write the
        // text left in the fields into the configuration that was just loaded.
        const QSignalBlocker block(env_);
        env_->setCurrentIndex(env_->findData(env));
    }
    // Must be set before the two calls below, since both choose their columns by last_env_.
    last_env_ = env;
    // Only the exact value "TOKEN" selects token login; any other stored value selects the
    // certificate.
    if (config && config->ksef_auth_mode == QLatin1String("TOKEN")) token_mode_->setChecked(true);
    else cert_mode_->setChecked(true);
    load_ksef_credentials_to_ui();
    show_statuses();
}

void KsefSettingsTab::load_ksef_credentials_to_ui() {
    // With no configuration there is nothing to show, and the fields keep the text they have, also
    // across a change of environment.
    if (!current_config_) return;
    const EnvFields f = fields(last_env_);
    token_->setText(decrypted((*current_config_).*f.token));
    key_pass_->setText(decrypted((*current_config_).*f.key_pass));
    signing_pass_->setText(decrypted((*current_config_).*f.signing_pass));
}

// Has to run while last_env_ still names the environment whose values are in the fields; otherwise
// one environment's secrets would land in the other's columns.
void KsefSettingsTab::save_ui_credentials_to_mem_config() {
    if (!current_config_) return;
    const EnvFields f = fields(last_env_);
    (*current_config_).*f.token = encrypted(token_->text());
    (*current_config_).*f.key_pass = encrypted(key_pass_->text());
    (*current_config_).*f.signing_pass = encrypted(signing_pass_->text());
}

void KsefSettingsTab::show_statuses() {
    const bool prod = last_env_ == QLatin1String("prod");
    const EnvFields f = fields(last_env_);
    // value() returns an empty Pending for an environment with no picked files and does not add an
    // entry to pending_.
    const Pending pending = pending_.value(last_env_);
    // A picked file wins over a stored one, because it is what the next save will write. A stored
    // file comes next, and only then is the file reported as missing.
    auto auth = [&](QLabel *label, const std::optional<PendingFile> &p, QByteArray CompanyConfig::*stored) {
        if (p) set_status(label, QStringLiteral("Wczytano (Do zapisania)"), "blue");
        else if (current_config_ && !((*current_config_).*stored).isEmpty())
            set_status(label, prod ? QStringLiteral("Zapisany w bazie") : QStringLiteral("Zapisany w bazie (środowisko testowe)"), "green");
        else set_status(label, prod ? QStringLiteral("[Brak]") : QStringLiteral("[Brak – środowisko testowe]"), "red");
    };
    auto signing = [&](QLabel *label, const std::optional<PendingFile> &p, QByteArray CompanyConfig::*stored) {
        // A cleared file is also a set optional, so this test must come before the plain one;
        // otherwise a file marked for removal would be shown as loaded.
        if (p && p->cleared) set_status(label, QStringLiteral("[Wyczyszczono - Zapisz aby usunąć]"), "orange");
        else if (p) set_status(label, QStringLiteral("Wczytano (Do zapisu)"), "orange");
        else if (current_config_ && !((*current_config_).*stored).isEmpty())
            set_status(label, QStringLiteral("Zapisany w bazie"), "green");
        else set_status(label, QStringLiteral("[Brak]"), "grey");
    };
    auth(cert_status_, pending.cert, f.cert);
    auth(key_status_, pending.key, f.key);
    signing(signing_cert_status_, pending.signing_cert, f.signing_cert);
    signing(signing_key_status_, pending.signing_key, f.signing_key);
}

void KsefSettingsTab::on_env_change() {
    // The order matters. On a switch from "prod" to "test" last_env_ is still "prod" here, so the
    // typed text goes into the production columns; only then does last_env_ become "test" and the
    // fields are filled from the test columns.
    save_ui_credentials_to_mem_config();
    last_env_ = selected_env();
    load_ksef_credentials_to_ui();
    show_statuses();
    // The notice is for a user making the choice, so it is skipped while the tab is not visible.
    if (isVisible() && last_env_ == QLatin1String("test")) {
        prompts().information(this, QStringLiteral("Środowisko testowe KSeF"), QStringLiteral("Wybrałeś środowisko testowe.\n\n") + hint_text());
    }
}

// The slot is a pointer to one of the optional files in Pending, which lets the four load methods
// share this code. Nothing is written to the configuration yet, and an empty path or a failed read
// leaves an earlier pick in place.
void KsefSettingsTab::load_file(std::optional<PendingFile> Pending::*slot, const QString &title, const QString &filter,
                                bool signing) {
    const QString path = prompts().open_file(this, title, QString(), filter);
    if (path.isEmpty()) return;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (signing) prompts().warning(this, QStringLiteral("Błąd"), f.errorString());
        else prompts().critical(this, QStringLiteral("Błąd"), QStringLiteral("Błąd odczytu pliku: ") + f.errorString());
        return;
    }
    // Kept for the environment shown now, whatever is selected when saving.
    pending_[last_env_].*slot = PendingFile{false, f.readAll()};
    show_statuses();
}

void KsefSettingsTab::load_cert_file() {
    load_file(&Pending::cert, QStringLiteral("Wybierz certyfikat (PEM/CRT)"),
              QStringLiteral("Certyfikaty (*.pem *.crt *.cer);;Wszystkie pliki (*.*)"), false);
}

void KsefSettingsTab::load_key_file() {
    load_file(&Pending::key, QStringLiteral("Wybierz klucz prywatny (PEM/KEY)"),
              QStringLiteral("Klucze (*.pem *.key);;Wszystkie pliki (*.*)"), false);
}

void KsefSettingsTab::load_signing_cert_file() {
    load_file(&Pending::signing_cert, QStringLiteral("Wybierz certyfikat podpisu (PEM/CRT)"),
              QStringLiteral("Certificate (*.pem *.crt *.cer)"), true);
}

void KsefSettingsTab::load_signing_key_file() {
    load_file(&Pending::signing_key, QStringLiteral("Wybierz klucz podpisu (PEM/KEY)"), QStringLiteral("Key (*.pem *.key)"), true);
}

// Clearing is itself a pending change: the entry is set, marked as cleared and has no content. The
// stored file stays until save_into() empties its column.
void KsefSettingsTab::clear_signing_file(bool certificate) {
    (certificate ? pending_[last_env_].signing_cert : pending_[last_env_].signing_key) = PendingFile{true, {}};
    show_statuses();
}

// Fills the caller's row and does no database work itself. An exception from encrypted_key()
// leaves the method early, with the row possibly half filled and the picked files still pending.
void KsefSettingsTab::save_into(CompanyConfig &row) {
    save_ui_credentials_to_mem_config();
    row.ksef_environment = selected_env();
    row.ksef_auth_mode = cert_mode_->isChecked() ? QStringLiteral("CERT") : QStringLiteral("TOKEN");
    // Goes through the files of both environments, not just the selected one. A certificate picked
    // under "test" still reaches ksef_cert_content_test when the user has since switched to
    // "prod", because the columns follow the entry's key.
    for (auto it = pending_.cbegin(); it != pending_.cend(); ++it) {
        const EnvFields f = fields(it.key());
        const Pending &p = it.value();
        // An unset optional means the file was not touched, so the row keeps what it has.
        // Certificates are stored as read, while private keys go through encryption.
        if (p.cert) row.*f.cert = p.cert->content;
        if (p.key) row.*f.key = encrypted_key(p.key->content);
        // Here a set optional has two meanings: a cleared entry empties the column, any other
        // replaces its content.
        if (p.signing_cert) row.*f.signing_cert = p.signing_cert->cleared ? QByteArray() : p.signing_cert->content;
        if (p.signing_key) row.*f.signing_key = p.signing_key->cleared ? QByteArray() : encrypted_key(p.signing_key->content);
    }
    if (current_config_) {
        // The in-memory copy holds the text of both environments: the shown one was written back
        // at the top of this method, the other when the user switched away from it. Both are
        // copied so that edits made before a switch are not lost.
        for (const QString &env : {QStringLiteral("prod"), QStringLiteral("test")}) {
            const EnvFields f = fields(env);
            row.*f.token = (*current_config_).*f.token;
            row.*f.key_pass = (*current_config_).*f.key_pass;
            row.*f.signing_pass = (*current_config_).*f.signing_pass;
        }
    } else {
        // With no configuration loaded there is no in-memory copy, so only the text now in the
        // fields is saved, under the selected environment.
        const EnvFields f = fields(row.ksef_environment);
        row.*f.token = encrypted(token_->text());
        row.*f.key_pass = encrypted(key_pass_->text());
        row.*f.signing_pass = encrypted(signing_pass_->text());
    }
    // Cleared only after each key has been encrypted, so the user need not pick the files again
    // when a save fails.
    pending_.clear();
    // The filled row becomes the new base, so the labels now report the files as stored.
    current_config_ = row;
    show_statuses();
}

// Puts together a throwaway configuration from the screen, so a connection can be tried before
// anything is saved. Only the selected environment's login columns are filled; the signing
// certificate, its key and its password play no part.
CompanyConfig KsefSettingsTab::connection_config() const {
    CompanyConfig c;
    c.ksef_environment = selected_env();
    c.ksef_auth_mode = cert_mode_->isChecked() ? QStringLiteral("CERT") : QStringLiteral("TOKEN");
    c.nip = nip();
    const EnvFields f = fields(c.ksef_environment);
    c.*f.token = encrypted(token_->text());
    c.*f.key_pass = encrypted(key_pass_->text());
    // For the certificate and the key alike, a picked file comes first, then the stored one; if
    // neither exists the column stays empty, which test_ksef_connection() reports.
    const Pending pending = pending_.value(c.ksef_environment);
    if (pending.cert) c.*f.cert = pending.cert->content;
    else if (current_config_) c.*f.cert = (*current_config_).*f.cert;
    if (pending.key) c.*f.key = pending.key->content;
    else if (current_config_) c.*f.key = (*current_config_).*f.key;
    return c;
}

void KsefSettingsTab::refresh_public_keys() {
    const QString company_nip = nip();
    if (company_nip.isEmpty()) {
        prompts().warning(this, QStringLiteral("Błąd"), QStringLiteral("Wprowadź i zapisz najpierw NIP firmy (w zakładce Dane Firmy)."));
        return;
    }
    // The client gets only the NIP, the environment and the login mode, with no token or
    // certificate filled in, so the keys can be refreshed before any credentials are entered.
    CompanyConfig c;
    c.nip = company_nip;
    c.ksef_auth_mode = QStringLiteral("TOKEN");
    c.ksef_environment = selected_env();
    QByteArray pem;
    try {
        // Scoped to the try block, so it is gone before a message box opens, also when an
        // exception leaves the block.
        WaitCursor wait;
        ksef::KsefClient client(c, {}, gui_ksef_options());
        pem = client.fetch_public_key();
    } catch (const std::exception &e) {
        // KsefError carries its own message as a QString; for other exceptions the cast gives null
        // and what() is read as UTF-8.
        const auto *k = dynamic_cast<const ksef::KsefError *>(&e);
        const QString text = k ? k->message() : QString::fromUtf8(e.what());
        ksef::log_error(QStringLiteral("Error fetching public key: ") + text);
        prompts().critical(this, QStringLiteral("Błąd"),
                           QStringLiteral("Nie udało się pobrać klucza: %1\nSprawdź połączenie z internetem.").arg(text));
        return;
    }
    // An empty answer without an exception is treated as a warning, not as success.
    if (pem.isEmpty()) {
        prompts().warning(this, QStringLiteral("Ostrzeżenie"), QStringLiteral("Operacja zakończona, ale nie zwrócono klucza."));
        return;
    }
    prompts().information(this, QStringLiteral("Sukces"),
                          QStringLiteral("Pomyślnie pobrano i zapisano klucz publiczny dla środowiska %1.").arg(c.ksef_environment));
}

// Checks for missing input first, each with its own message, so the client is created only when
// the chosen login mode has its credentials and there is a NIP.
void KsefSettingsTab::test_ksef_connection() {
    const CompanyConfig c = connection_config();
    const EnvFields f = fields(c.ksef_environment);
    const bool cert_mode = c.ksef_auth_mode == QLatin1String("CERT");
    // Looks at the typed text and not at the configuration's token, which holds the encrypted
    // form.
    if (!cert_mode && token_->text().isEmpty()) {
        prompts().warning(this, QStringLiteral("Brak danych"), QStringLiteral("Wprowadź Token autoryzacyjny przed testem."));
        return;
    }
    if (cert_mode && (c.*f.cert).isEmpty()) {
        prompts().warning(this, QStringLiteral("Brak danych"),
                          QStringLiteral("Brak wczytania certyfikatu dla środowiska %1.").arg(c.ksef_environment));
        return;
    }
    if (cert_mode && (c.*f.key).isEmpty()) {
        prompts().warning(this, QStringLiteral("Brak danych"),
                          QStringLiteral("Brak wczytania klucza prywatnego dla środowiska %1.").arg(c.ksef_environment));
        return;
    }
    if (c.nip.isEmpty()) {
        prompts().warning(this, QStringLiteral("Błąd"), QStringLiteral("Podaj NIP w danych firmy aby przetestować połączenie."));
        return;
    }
    try {
        WaitCursor wait;
        ksef::KsefClient client(c, {}, gui_ksef_options());
        client.authenticate(c.nip);
    } catch (const std::exception &e) {
        const auto *k = dynamic_cast<const ksef::KsefError *>(&e);
        const QString text = k ? k->message() : QString::fromUtf8(e.what());
        ksef::log_error(QStringLiteral("KSeF Test Error: ") + text);
        // The rejected certificate is recognised by the text of the error, either the code or the
        // Polish phrase. Other failures show their own text in the general message.
        if (text.contains(QStringLiteral("21115")) || text.contains(QStringLiteral("Nieprawidłowy certyfikat"))) {
            prompts().critical(this, QStringLiteral("Nieprawidłowy Certyfikat"),
                               QStringLiteral("System KSeF odrzucił certyfikat (Błąd 21115).\n\nMożliwe przyczyny:\n"
                                              "- Certyfikat wygasł,\n"
                                              "- Certyfikat nie jest zaufany w wybranym środowisku (Test/Prod),\n"
                                              "- NIP w certyfikacie nie zgadza się z NIP-em podmiotu.\n"
                                              "- Wybrane niewłaściwe pliki."));
        } else {
            prompts().critical(this, QStringLiteral("Błąd Połączenia"),
                               QStringLiteral("Wystąpił błąd podczas próby połączenia z KSeF:\n") + text);
        }
        return;
    }
    prompts().information(this, QStringLiteral("Sukces"),
                          QStringLiteral("Połączenie udane!\nZalogowano do środowiska %1.\nToken sesji aktywny.")
                              .arg(c.ksef_environment.toUpper()));
}

// Checks the signing key's password locally through check_key_password(); no client is created
// here and nothing is saved.
void KsefSettingsTab::test_signing_cert_password() {
    try {
        const QString env = selected_env();
        const EnvFields f = fields(env);
        const std::optional<PendingFile> pending = pending_.value(env).signing_key;
        QByteArray key;
        bool from_database = false;
        // There are three cases: a newly picked key is tested as read, a cleared one leaves the
        // key empty and does not fall back to the database, and with no pending change the stored
        // key is used.
        if (pending && !pending->cleared) {
            key = pending->content;
        } else if (!pending && current_config_) {
            key = stored_key((*current_config_).*f.signing_key);
            from_database = !key.isEmpty();
        }
        if (key.isEmpty()) {
            prompts().warning(this, QStringLiteral("Brak klucza"),
                              QStringLiteral("Nie wczytano klucza prywatnego do przetestowania (ani z pliku, ani z bazy)."));
            return;
        }
        QString password = signing_pass_->text();
        bool stored_password = false;
        // The stored password is tried only with the stored key. A newly picked key may have a
        // different password, so with an empty field it is checked without one.
        if (password.isEmpty() && from_database) {
            password = decrypted((*current_config_).*f.signing_pass);
            stored_password = !password.isEmpty();
        }
        switch (ksef::check_key_password(key, password)) {
        case ksef::KeyPasswordCheck::Ok:
            // The extra line tells the user that the saved password was tested, since the field on
            // screen was empty.
            prompts().information(this, QStringLiteral("Sukces"),
                                  QStringLiteral("Hasło jest poprawne! Klucz prywatny został pomyślnie odszyfrowany.") +
                                      (stored_password ? QStringLiteral("\n(Użyto zapisanego hasła z bazy danych)") : QString()));
            break;
        case ksef::KeyPasswordCheck::EncryptedWithoutPassword:
        case ksef::KeyPasswordCheck::PasswordForPlainKey:
            prompts().warning(this, QStringLiteral("Błąd"), QStringLiteral("Klucz jest zaszyfrowany, a nie podano hasła."));
            break;
        case ksef::KeyPasswordCheck::WrongOrDamaged:
            prompts().critical(this, QStringLiteral("Błąd"), QStringLiteral("Nieprawidłowe hasło lub uszkodzony plik klucza."));
            break;
        }
    } catch (const std::exception &e) {
        prompts().critical(this, QStringLiteral("Błąd"), QStringLiteral("Wystąpił nieoczekiwany błąd: ") + QString::fromUtf8(e.what()));
    }
}

}  // namespace tarvalo::gui
