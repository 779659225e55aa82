#pragma once
// Holds the place of the KSeF connection tab in the configuration screen until
// that tab exists; it edits nothing.
#include "gui_qt/settings/config_section.h"

namespace tarvalo::gui {

class KsefSectionPlaceholder : public ConfigSection {
public:
    using ConfigSection::ConfigSection;
    void load_config(const CompanyConfig *) override {}
    void store_config(CompanyConfig &) const override {}
};

}  // namespace tarvalo::gui
