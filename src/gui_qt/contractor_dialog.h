#pragma once
// The contractor form: edits one contractor data record (the contractor's
// field names as keys; on input also "id" and "mf_status"), with a person mode
// (first and last name instead of one name) and checks of the NIP in the MF
// white list and in VIES that fill the form from the answers (asked off the GUI
// thread, with a busy indication and a way to cancel).
#include <QDialog>
#include <QHash>
#include <QVariantMap>

class QCheckBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace tarvalo {
struct MfWhitelistResult;
struct ViesResult;
}

namespace tarvalo::gui {

class RegisterLookup;

class ContractorDialog : public QDialog {
    Q_OBJECT
public:
    explicit ContractorDialog(QWidget *parent = nullptr, const QVariantMap &contractor_data = {});

    // Exactly the keys "nip", "name", "address", "city", "postal_code", "phone",
    // "email", "country", "country_code", "is_vat_payer", "is_vat_ue", "is_person", "mf_status"
    // (empty until the white list was asked).
    QVariantMap get_data() const;

    // Save then also refuses a NIP that another stored contractor has (the
    // contractor of the input's "id" excepted), before the form closes.
    void refuse_repeated_nip() { refuse_repeated_nip_ = true; }

    // A register check runs off the GUI thread; while it does, its button reads
    // "Sprawdzanie…" and "Anuluj" (or Escape) stops it, leaving the form as it was.
    bool is_checking() const;

public slots:
    void verify_mf();
    void verify_vies();
    void cancel_check();
    void done(int result) override;

private:
    void set_person_mode(bool person);
    void set_checking(bool checking);
    void show_mf_answer(const MfWhitelistResult &r);
    void show_vies_answer(const ViesResult &r, const QString &country);
    void show_mf_status(const QString &status);
    // Puts a register's value into a field and remembers it, so that the next
    // answer can take back what the user has not changed since.
    void fill(QLineEdit *field, const QString &value);
    void clear_filled();
    // Why the cleaned number cannot be a NIP of that country; empty when it can.
    QString nip_refusal(const QString &nip, const QString &country) const;
    // The NIP cleaned for a look-up, or empty after telling the user why not.
    QString checked_nip(const QString &country, const QString &title);
    // Why this NIP cannot be saved; empty when it can.
    QString save_refusal(QString *title) const;

    QFormLayout *form_ = nullptr;
    QLineEdit *nip_ = nullptr;
    QCheckBox *person_ = nullptr;
    QLineEdit *name_ = nullptr;
    QLineEdit *first_name_ = nullptr;
    QLineEdit *last_name_ = nullptr;
    QLineEdit *address_ = nullptr;
    QLineEdit *city_ = nullptr;
    QLineEdit *postal_code_ = nullptr;
    QLineEdit *phone_ = nullptr;
    QLineEdit *email_ = nullptr;
    QLineEdit *country_ = nullptr;
    QLineEdit *country_code_ = nullptr;
    QCheckBox *vat_payer_ = nullptr;
    QLabel *mf_status_ = nullptr;
    QCheckBox *vat_ue_ = nullptr;
    QPushButton *verify_mf_ = nullptr;
    QPushButton *verify_vies_ = nullptr;
    QProgressBar *checking_bar_ = nullptr;
    QPushButton *cancel_check_ = nullptr;
    QPushButton *checking_button_ = nullptr;  // the check that runs
    QString checking_button_text_;
    RegisterLookup *lookup_ = nullptr;
    QString mf_status_value_;
    qint64 own_id_ = 0;
    bool refuse_repeated_nip_ = false;
    QHash<QLineEdit *, QString> filled_;
};

}  // namespace tarvalo::gui
