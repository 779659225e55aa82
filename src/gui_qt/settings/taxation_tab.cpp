/*
 * Drives the number fields from static tables whose entries give a column, label, range, default
 * and the CompanyConfig member to edit. The constructor makes a spin box per entry and registers
 * it under its column name; loading and storing walk the same tables and find the boxes by that
 * name. Fields on hidden pages are therefore loaded and stored as well. The lump-sum list takes no
 * part in this, as its table writes its own changes at once.
 */
#include "gui_qt/settings/taxation_tab.h"

#include "gui_qt/settings/rate_table.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <tuple>

namespace tarvalo::gui {

namespace {
// A whole amount in złoty or a rate, with the default shown when nothing (or 0) is stored.
struct NumberField {
    // Also the object name of the spin box and the key for spin(), so it must be unique across the
    // four tables.
    const char *column;
    const char *label;
    // Upper end of the spin box in the units on screen, so 100 for a rate means 100 %. The box
    // clamps larger values to it.
    double max;
    // In screen units too: 12 for a rate is 12 %, stored as 0.12.
    double def;
    bool rate;                        // per cent on screen, a fraction in the row
    // Exactly one of the two member pointers is set and the other is nullptr; the rate flag
    // decides which one is followed, so flag and pointer must agree.
    OptInt CompanyConfig::*amount;    // when !rate
    OptReal CompanyConfig::*fraction; // when rate
};

const NumberField kLimitFields[] = {
    {"vat_exemption_limit", "Próg zwolnienia podmiotowego z VAT:", 10'000'000, 200000, false,
     &CompanyConfig::vat_exemption_limit, nullptr},
    {"vat_warning_threshold", "Próg ostrzegawczy:", 50'000'000, 180000, false, &CompanyConfig::vat_warning_threshold,
     nullptr},
};
const NumberField kScaleFields[] = {
    {"tax_scale_limit_1", "I próg dochodowy:", 10'000'000, 120000, false, &CompanyConfig::tax_scale_limit_1, nullptr},
    {"tax_scale_rate_1", "Stawka podatku I progu:", 100, 12, true, nullptr, &CompanyConfig::tax_scale_rate_1},
    {"tax_scale_deduction", "Kwota zmniejszająca podatek:", 100'000, 3600, false, &CompanyConfig::tax_scale_deduction,
     nullptr},
    {"tax_scale_rate_2", "Stawka podatku II progu (nadwyżka):", 100, 32, true, nullptr,
     &CompanyConfig::tax_scale_rate_2},
};
const NumberField kLevyFields[] = {
    {"solidarity_levy_limit", "Próg dochodowy:", 100'000'000, 1000000, false, &CompanyConfig::solidarity_levy_limit,
     nullptr},
    {"solidarity_levy_rate", "Stawka daniny:", 100, 4, true, nullptr, &CompanyConfig::solidarity_levy_rate},
};
const NumberField kLinearFields[] = {
    {"tax_linear_rate", "Stawka podatku:", 100, 19, true, nullptr, &CompanyConfig::tax_linear_rate},
};

QLabel *bold(const QString &text) {
    auto *label = new QLabel(text);
    label->setStyleSheet(QStringLiteral("font-weight: bold;"));
    return label;
}

// Has to cover the same tables that the constructor passes to add_spins. A table left out here
// would be shown but neither loaded nor stored; one listed here without spin boxes would make
// spin() return null to callers that use the result unchecked.
template <class F> void for_each_field(F &&f) {
    for (const NumberField &n : kLimitFields) f(n);
    for (const NumberField &n : kScaleFields) f(n);
    for (const NumberField &n : kLevyFields) f(n);
    for (const NumberField &n : kLinearFields) f(n);
}
}  // namespace

TaxationTab::TaxationTab(QWidget *parent) : ConfigSection(parent) {
    auto *layout = new QVBoxLayout(this);
    // Taking the fields by generic reference keeps their array type, so tables of different
    // lengths work in the loop.
    const auto add_spins = [this](QFormLayout *form, const auto &fields) {
        for (const NumberField &f : fields) {
            auto *spin = new QDoubleSpinBox;
            spin->setObjectName(QString::fromLatin1(f.column));
            spin->setDecimals(2);
            spin->setRange(0, f.max);
            if (f.rate) {
                spin->setSuffix(QStringLiteral("%"));
            } else {
                spin->setSuffix(QStringLiteral(" zł"));
                spin->setGroupSeparatorShown(true);
            }
            form->addRow(QString::fromUtf8(f.label), spin);
            spins_.emplace_back(QString::fromLatin1(f.column), spin);
        }
    };

    limits_ = new QGroupBox(QStringLiteral("Limity VAT"));
    auto *limits = new QFormLayout(limits_);
    add_spins(limits, kLimitFields);
    // Found only because add_spins has just registered it; the lookup cannot move above that call.
    QDoubleSpinBox *warning = spin(QStringLiteral("vat_warning_threshold"));
    warning->setSingleStep(1000);
    warning->setToolTip(QStringLiteral("Powiadomienie po przekroczeniu tej kwoty sprzedaży w roku"));
    subject_based_ = new QCheckBox(QStringLiteral("Zwolnienie przedmiotowe (brak limitu / nie dotyczy)"));
    limits->addRow(subject_based_);
    layout->addWidget(limits_);

    pages_ = new QStackedWidget;
    // A page of the stack: its bold heading first.
    const auto new_page = [](const QString &heading) {
        auto *page = new QWidget;
        auto *column = new QVBoxLayout(page);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(bold(heading));
        return std::pair{page, column};
    };
    // Reused for each page: every tie below points it at the layout of the page being built.
    QVBoxLayout *column = nullptr;
    std::tie(lump_page_, column) = new_page(QStringLiteral("Definicja stawek ryczałtu ewidencjonowanego:"));
    lump_rates_ = new RateTable(RateKind::LumpSum);
    column->addWidget(lump_rates_);

    std::tie(scale_page_, column) = new_page(QStringLiteral("Progi podatkowe (Skala):"));
    auto *scale_form = new QFormLayout;
    add_spins(scale_form, kScaleFields);
    column->addLayout(scale_form);
    column->addWidget(bold(QStringLiteral("Danina Solidarnościowa:")));
    auto *levy_form = new QFormLayout;
    add_spins(levy_form, kLevyFields);
    column->addLayout(levy_form);
    column->addStretch();

    std::tie(linear_page_, column) = new_page(QStringLiteral("Podatek Liniowy:"));
    auto *linear_form = new QFormLayout;
    add_spins(linear_form, kLinearFields);
    column->addLayout(linear_form);
    column->addStretch();

    // The first widget added becomes the current one, so the lump-sum page shows until a form is
    // set.
    pages_->addWidget(lump_page_);
    pages_->addWidget(scale_page_);
    pages_->addWidget(linear_page_);
    layout->addWidget(pages_, 1);

    // Ticking the exemption only greys the limit out. The number stays in the box, and
    // store_config still writes it.
    QDoubleSpinBox *limit = spin(QStringLiteral("vat_exemption_limit"));
    connect(subject_based_, &QCheckBox::toggled, limit, [limit](bool on) { limit->setEnabled(!on); });
}

QDoubleSpinBox *TaxationTab::spin(const QString &column) const {
    for (const auto &[name, s] : spins_) {
        if (name == column) return s;
    }
    return nullptr;
}

// Affects visibility and input only; the limits keep their values and are stored for a VAT payer
// too.
void TaxationTab::set_vat_payer(bool vat_payer) {
    limits_->setHidden(vat_payer);
    limits_->setEnabled(!vat_payer);
}

void TaxationTab::set_taxation_form(std::optional<TaxationForm> form) {
    // With no form chosen the current page stays as it is.
    if (!form) return;
    switch (*form) {
    case TaxationForm::RYCZALT: pages_->setCurrentWidget(lump_page_); break;
    case TaxationForm::SCALE: pages_->setCurrentWidget(scale_page_); break;
    case TaxationForm::LINEAR: pages_->setCurrentWidget(linear_page_); break;
    }
}

void TaxationTab::load_config(const CompanyConfig *config) {
    subject_based_->setChecked(config && config->vat_exemption_subject_based);
    for_each_field([this, config](const NumberField &f) {
        // Differs from a row that exists but holds nothing, which gets the defaults below.
        if (!config) {  // no row: the initial 0
            spin(QString::fromLatin1(f.column))->setValue(0);
            return;
        }
        double value = f.rate ? (config->*f.fraction).value_or(0.0) * 100.0
                              : double((config->*f.amount).value_or(0));
        // An unset member has become 0 by now and is treated like a stored 0. With no
        // tax_linear_rate in the row, for example, the box shows 19, and the next store_config
        // writes 0.19.
        if (value == 0.0) value = f.def;
        spin(QString::fromLatin1(f.column))->setValue(value);
    });
}

void TaxationTab::store_config(CompanyConfig &config) const {
    config.vat_exemption_subject_based = subject_based_->isChecked();
    for_each_field([this, &config](const NumberField &f) {
        const double value = spin(QString::fromLatin1(f.column))->value();
        // The reverse of loading: 12.5 on screen is stored as 0.125, and an amount of 180000.75 as
        // 180000.
        if (f.rate) config.*f.fraction = value / 100.0;
        else config.*f.amount = qint64(value);  // whole złoty, the fraction cut off
    });
}

}  // namespace tarvalo::gui
