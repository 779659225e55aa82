#pragma once
// The KSeF tab in the configuration screen: KsefSettingsTab loaded from and
// stored into the company row with the other sections.
#include "gui_qt/ksef_settings_tab.h"
#include "gui_qt/settings/config_section.h"
#include "gui_qt/settings/scroll_page.h"

#include <QVBoxLayout>

namespace tarvalo::gui {

class KsefSection : public ConfigSection {
public:
    explicit KsefSection(QWidget *parent = nullptr) : ConfigSection(parent) {
        QWidget *page = scrolling_page(this);
        auto *layout = new QVBoxLayout(page);
        tab_ = new KsefSettingsTab(page);
        layout->addWidget(tab_);
        layout->addStretch();
    }
    void load_config(const CompanyConfig *config) override {
        tab_->load(config ? std::optional<CompanyConfig>(*config) : std::nullopt);
    }
    // Also drops the tab's pending files: they are in the row now.
    void store_config(CompanyConfig &config) const override { tab_->save_into(config); }
    KsefSettingsTab *tab() const { return tab_; }

private:
    KsefSettingsTab *tab_ = nullptr;
};

}  // namespace tarvalo::gui
