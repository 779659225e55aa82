#pragma once
// The KSeF tab of the configuration screen: environment, login method, token or
// certificate with its key and password, the signing certificate of the offline
// QR link, the MF public key download and the two tests. Credentials are kept
// per environment while the user switches; a file loaded while an environment
// was shown belongs to that environment and is saved into it.
#include "database/models.h"

#include <QHash>
#include <QWidget>
#include <functional>
#include <optional>

class QComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;

namespace tarvalo::gui {

class KsefSettingsTab : public QWidget {
    Q_OBJECT
public:
    explicit KsefSettingsTab(QWidget *parent = nullptr);

    // The screen's loading: the stored environment and mode, the row kept as
    // current_config, the credentials of that environment shown.
    void load(const std::optional<CompanyConfig> &config);
    // The KSeF part of saving, into `row` inside the caller's transaction.
    // Drops every pending file.
    void save_into(CompanyConfig &row);
    // Where the company's NIP comes from (the company data field).
    void set_nip_source(std::function<QString()> source) { nip_source_ = std::move(source); }

    QString selected_env() const;  // "prod" or "test"

    // The operations of the tab.
    void on_env_change();
    void load_cert_file();
    void load_key_file();
    void load_signing_cert_file();
    void load_signing_key_file();
    void clear_signing_file(bool certificate);
    void refresh_public_keys();
    void test_ksef_connection();
    void test_signing_cert_password();

    QComboBox *env_combo() const { return env_; }
    QRadioButton *token_choice() const { return token_mode_; }
    QRadioButton *cert_choice() const { return cert_mode_; }
    QLineEdit *token_edit() const { return token_; }
    QLineEdit *key_password_edit() const { return key_pass_; }
    QLineEdit *signing_password_edit() const { return signing_pass_; }
    QLabel *cert_status() const { return cert_status_; }
    QLabel *key_status() const { return key_status_; }
    QLabel *signing_cert_status() const { return signing_cert_status_; }
    QLabel *signing_key_status() const { return signing_key_status_; }
    QPushButton *public_key_button() const { return public_key_button_; }

private:
    // A file loaded but not saved; for signing, "cleared" is a state of its own.
    struct PendingFile {
        bool cleared = false;
        QByteArray content;
    };
    struct Pending {
        std::optional<PendingFile> cert, key, signing_cert, signing_key;
    };

    void build();
    QWidget *build_token_page();
    QWidget *build_cert_page();
    void build_signing_rows(QFormLayout *form);
    void load_ksef_credentials_to_ui();
    void save_ui_credentials_to_mem_config();
    void show_statuses();
    void load_file(std::optional<PendingFile> Pending::*slot, const QString &title, const QString &filter, bool signing);
    CompanyConfig connection_config() const;
    QString nip() const;

    QComboBox *env_ = nullptr;
    QRadioButton *token_mode_ = nullptr;
    QRadioButton *cert_mode_ = nullptr;
    QStackedWidget *pages_ = nullptr;
    QLineEdit *token_ = nullptr;
    QLineEdit *key_pass_ = nullptr;
    QLineEdit *signing_pass_ = nullptr;
    QLabel *cert_status_ = nullptr;
    QLabel *key_status_ = nullptr;
    QLabel *signing_cert_status_ = nullptr;
    QLabel *signing_key_status_ = nullptr;
    QPushButton *public_key_button_ = nullptr;

    std::optional<CompanyConfig> current_config_;
    QString last_env_ = QStringLiteral("prod");
    QHash<QString, Pending> pending_;  // by environment
    std::function<QString()> nip_source_;
};

// The KSeF web application of the test environment, where tokens and
// certificates for it are made.
inline const QString kKsefTestWebApp = QStringLiteral("https://ap-test.ksef.mf.gov.pl");

}  // namespace tarvalo::gui
