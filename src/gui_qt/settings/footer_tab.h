#pragma once
// "Inne": the extra text printed at the end of the invoice footer.
#include "gui_qt/settings/config_section.h"

class QPlainTextEdit;

namespace tarvalo::gui {

class FooterTab : public ConfigSection {
    Q_OBJECT
public:
    explicit FooterTab(QWidget *parent = nullptr);

    void load_config(const CompanyConfig *config) override;
    void store_config(CompanyConfig &config) const override;

    QPlainTextEdit *footer() const { return footer_; }

private:
    QPlainTextEdit *footer_ = nullptr;
};

}  // namespace tarvalo::gui
