#pragma once
// The configuration screen: the company's data and taxation, the KSeF
// connection, the invoice footer, numbering templates, VAT and lump-sum rates,
// users and the database file. "Zapisz wszystkie ustawienia" stores the company
// row and the numbering together; rates, users and database actions take effect
// at once.
#include <QWidget>
#include <vector>

class QPushButton;
class QTabWidget;

namespace tarvalo::gui {

class CompanyTab;
class ConfigSection;
class DatabaseTab;
class FooterTab;
class NumberingTab;
class RateTable;
class TaxationTab;
class UsersTab;

class SettingsView : public QWidget {
    Q_OBJECT
public:
    explicit SettingsView(QWidget *parent = nullptr);

    // Shows the stored configuration, numbering, rates and users.
    void load_config();
    // Checks what was typed, then stores the company row (committed) and the
    // numbering (committed again). A refusal keeps everything typed and puts
    // the focus on the field at fault.
    void save_all();

    QTabWidget *tabs() const { return tabs_; }
    QPushButton *save_button() const { return save_; }
    CompanyTab *company() const { return company_; }
    ConfigSection *ksef() const { return ksef_; }
    FooterTab *footer() const { return footer_; }
    NumberingTab *numbering() const { return numbering_; }
    RateTable *vat_rates() const { return vat_rates_; }
    TaxationTab *taxation() const { return taxation_; }
    UsersTab *users() const { return users_; }
    DatabaseTab *database() const { return database_; }

private:
    QTabWidget *tabs_ = nullptr;
    QPushButton *save_ = nullptr;
    CompanyTab *company_ = nullptr;
    ConfigSection *ksef_ = nullptr;
    FooterTab *footer_ = nullptr;
    NumberingTab *numbering_ = nullptr;
    RateTable *vat_rates_ = nullptr;
    TaxationTab *taxation_ = nullptr;
    UsersTab *users_ = nullptr;
    DatabaseTab *database_ = nullptr;
    std::vector<ConfigSection *> sections_;  // what save_all stores into the company row, in order
};

}  // namespace tarvalo::gui
