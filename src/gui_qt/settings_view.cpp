/*
 * Builds the settings tabs and moves the one company record between the database and the tabs that
 * edit it. load_config hands the stored record to every entry of sections_, and save_all collects
 * the fields from the same entries after checking them. The numbering tab has its own check, load
 * and store calls but shares the session. The company tab's VAT status and tax form decide what
 * the taxation tab shows, through signals and through direct calls after loading. Rate and user
 * lists are only loaded from here.
 */
#include "gui_qt/settings_view.h"

#include "database/database.h"
#include "gui_qt/settings/company_tab.h"
#include "gui_qt/settings/database_tab.h"
#include "gui_qt/settings/footer_tab.h"
#include "gui_qt/settings/ksef_section.h"
#include "gui_qt/settings/numbering_tab.h"
#include "gui_qt/settings/rate_table.h"
#include "gui_qt/settings/taxation_tab.h"
#include "gui_qt/settings/users_tab.h"
#include "gui_qt/utils/prompts.h"

#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace tarvalo::gui {

SettingsView::SettingsView(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("SettingsView"));
    auto *layout = new QVBoxLayout(this);
    tabs_ = new QTabWidget(this);
    company_ = new CompanyTab;
    auto *ksef = new KsefSection(this);
    // The key download and the connection test use the NIP as typed, saved or not.
    ksef->tab()->set_nip_source([this] { return company_->line(QStringLiteral("nip"))->text(); });
    ksef_ = ksef;
    footer_ = new FooterTab;
    numbering_ = new NumberingTab;
    // RateTable sets its own margins to zero, so the page around it supplies the usual ones.
    auto *vat_page = new QWidget;
    auto *vat_layout = new QVBoxLayout(vat_page);
    vat_rates_ = new RateTable(RateKind::Vat);
    vat_layout->addWidget(vat_rates_);
    taxation_ = new TaxationTab;
    users_ = new UsersTab;
    database_ = new DatabaseTab;
    tabs_->addTab(company_, QStringLiteral("Dane Firmy"));
    tabs_->addTab(ksef_, QStringLiteral("KSeF"));
    tabs_->addTab(footer_, QStringLiteral("Inne"));
    tabs_->addTab(numbering_, QStringLiteral("Schematy Numeracji"));
    tabs_->addTab(vat_page, QStringLiteral("Stawki VAT"));
    tabs_->addTab(taxation_, QStringLiteral("Stawki opodatkowania"));
    tabs_->addTab(users_, QStringLiteral("Program"));
    tabs_->addTab(database_, QStringLiteral("Baza Danych"));
    layout->addWidget(tabs_, 1);
    // Each entry must also be a page of tabs_, because save_all switches to the section that
    // reports a problem. The order decides which problem is reported first.
    sections_ = {company_, ksef_, footer_, taxation_};

    save_ = new QPushButton(QStringLiteral("Zapisz wszystkie ustawienia"));
    save_->setStyleSheet(QStringLiteral("padding: 10px; font-weight: bold;"));
    layout->addWidget(save_);

    connect(save_, &QPushButton::clicked, this, &SettingsView::save_all);
    connect(company_, &CompanyTab::vat_payer_changed, taxation_, &TaxationTab::set_vat_payer);
    connect(company_, &CompanyTab::taxation_form_changed, taxation_, &TaxationTab::set_taxation_form);
    connect(database_, &DatabaseTab::database_reset, this, &SettingsView::load_config);
    // The signals report later changes only, so the starting state is passed on by hand.
    taxation_->set_vat_payer(company_->is_vat_payer());
    taxation_->set_taxation_form(company_->taxation_form());

    // Comes last because it uses every tab and sections_.
    load_config();
}

void SettingsView::load_config() {
    try {
        Session s = get_db();
        const std::optional<CompanyConfig> config = s.first<CompanyConfig>();
        // Sections get a null pointer when no company record is stored yet. The record lives only
        // in this block, so a section must copy what it needs.
        for (ConfigSection *section : sections_) section->load_config(config ? &*config : nullptr);
        taxation_->set_vat_payer(company_->is_vat_payer());
        taxation_->set_taxation_form(company_->taxation_form());
        numbering_->load(s);
    } catch (const DatabaseError &e) {
        prompts().critical(this, QStringLiteral("Błąd"), e.message());
    }
    // Run even after the error above: these lists open their own sessions and report their own
    // failures.
    vat_rates_->load();
    taxation_->lump_rates()->load();
    users_->load_users();
}

void SettingsView::save_all() {
    // All checks finish before anything is written, and the first problem stops the save.
    for (ConfigSection *section : sections_) {
        if (const std::optional<FormProblem> problem = section->check()) {
            tabs_->setCurrentWidget(section);
            prompts().warning(this, QStringLiteral("Błąd"), problem->text);
            // The focus is set after the message is closed and with the tab already in front,
            // since a field on a hidden page cannot take it.
            problem->field->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    if (const auto problem = numbering_->check()) {
        tabs_->setCurrentWidget(numbering_);
        prompts().warning(this, QStringLiteral("Błąd"), problem->second);
        problem->first->setFocus(Qt::OtherFocusReason);
        return;
    }
    try {
        Session s = get_db();
        // The inner block rolls back while the session still exists and passes the exception on;
        // the outer one shows the message after the session has closed.
        try {
            // Starts from the stored record, so columns that no section writes keep their values;
            // the first save starts from a default one.
            CompanyConfig config = s.first<CompanyConfig>().value_or(CompanyConfig{});
            for (const ConfigSection *section : sections_) section->store_config(config);
            s.save(config);
            // After this commit, a failure in the numbering rolls back the numbering alone and the
            // company record stays saved.
            s.commit();
            numbering_->store(s);
            s.commit();
        } catch (...) {
            s.rollback();
            throw;
        }
    } catch (const std::exception &e) {
        prompts().critical(this, QStringLiteral("Błąd"), QString::fromUtf8(e.what()));
        return;
    }
    prompts().information(this, QStringLiteral("Sukces"), QStringLiteral("Zapisano ustawienia."));
}

}  // namespace tarvalo::gui
