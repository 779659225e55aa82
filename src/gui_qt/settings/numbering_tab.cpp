/*
 * Shows one row per kind of document, with its numbering period and template, and moves them
 * between the controls and NumberingSetting records. The fixed table kLines decides which rows
 * exist, and the pair of category and type links each row to its record. Loading, checking and
 * storing go through rows_ in that order. An empty template stands for the row's default both when
 * shown and when stored, so check() and store() use the same text.
 */
#include "gui_qt/settings/numbering_tab.h"

#include "gui_qt/settings/config_section.h"
#include "gui_qt/settings/scroll_page.h"
#include "logic/numbering_template.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace tarvalo::gui {

namespace {
// The category and type together are the key of the stored record, so no two entries may share
// both.
struct Line {
    const char *label;
    InvoiceCategory cat;
    InvoiceType typ;
    const char *default_template;
};
const Line kLines[] = {
    {"Faktura Sprzedaży (VAT)", InvoiceCategory::SALES, InvoiceType::VAT, "{nr}/{rok}"},
    {"Faktura Sprzedaży (Ryczałt)", InvoiceCategory::SALES, InvoiceType::RYCZALT, "{nr}/{rok}"},
    {"Korekta Sprzedaży", InvoiceCategory::SALES, InvoiceType::KOREKTA, "KOR/{nr}/{rok}"},
    {"Faktura Zakupu", InvoiceCategory::PURCHASE, InvoiceType::VAT, "ZAK/{nr}/{rok}"},
};

// Returns nothing when this kind has not been stored yet; the callers then fall back to defaults.
std::optional<NumberingSetting> find_setting(Session &s, InvoiceCategory cat, InvoiceType typ) {
    return s.first<NumberingSetting>(QStringLiteral("invoice_category = ? AND invoice_type = ?"),
                                     {enum_name(cat), enum_name(typ)});
}
}  // namespace

NumberingRow::NumberingRow(const QString &label, InvoiceCategory c, InvoiceType t, const QString &default_template,
                           QWidget *parent)
    : QWidget(parent), cat(c), typ(t), default_template_(default_template) {
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 5, 0, 5);
    auto *name = new QLabel(label);
    name->setFixedWidth(200);
    period_ = new QComboBox;
    period_->addItem(QStringLiteral("Roczna (Nr/Rok)"), enum_name(PeriodType::YEARLY));
    period_->addItem(QStringLiteral("Miesięczna (Nr/Msc/Rok)"), enum_name(PeriodType::MONTHLY));
    period_->setAccessibleName(label + QStringLiteral(": okres numeracji"));
    name->setBuddy(period_);
    auto *template_label = new QLabel(QStringLiteral("Wzorzec:"));
    template_ = new QLineEdit;
    template_->setAccessibleName(label + QStringLiteral(": wzorzec"));
    template_label->setBuddy(template_);
    layout->addWidget(name);
    layout->addWidget(period_);
    layout->addWidget(template_label);
    layout->addWidget(template_, 1);
    template_->setText(default_template_);
    // Connected last: adding the first item to the combo box already changes its index, and at
    // that moment template_ does not exist yet.
    connect(period_, &QComboBox::currentIndexChanged, this, &NumberingRow::on_period_change);
}

void NumberingRow::show_setting(const std::optional<NumberingSetting> &setting) {
    const QSignalBlocker quiet(period_);  // the stored template is shown as stored
    // YEARLY covers two cases, no record at all and a record without a period.
    const PeriodType p = setting ? setting->period_type.value_or(PeriodType::YEARLY) : PeriodType::YEARLY;
    period_->setCurrentIndex(period_->findData(enum_name(p)));
    const QString stored = setting ? setting->template_ : QString();
    template_->setText(stored.isEmpty() ? default_template_ : stored);
}

PeriodType NumberingRow::period() const {
    return enum_from_name<PeriodType>(period_->currentData().toString()).value_or(PeriodType::YEARLY);
}

QString NumberingRow::template_text() const { return template_->text(); }

// Only a truly empty field gives the default; one with just spaces counts as typed and goes to the
// template check.
QString NumberingRow::template_to_store() const {
    return template_->text().isEmpty() ? default_template_ : template_->text();
}

// The combo box has already changed when this runs, so period() is the new choice, applied to
// whatever text is in the field.
void NumberingRow::on_period_change() { template_->setText(template_for_period(template_->text(), period())); }

NumberingTab::NumberingTab(QWidget *parent) : QWidget(parent) {
    QWidget *page = scrolling_page(this);
    auto *column = new QVBoxLayout(page);
    for (const Line &l : kLines) {
        auto *row = new NumberingRow(QString::fromUtf8(l.label), l.cat, l.typ, QString::fromUtf8(l.default_template));
        column->addWidget(row);
        // rows_ does not own the rows: adding them to the layout made them children of the page,
        // which deletes them.
        rows_.push_back(row);
    }
    column->addStretch();
}

void NumberingTab::load(Session &s) {
    for (NumberingRow *row : rows_) row->show_setting(find_setting(s, row->cat, row->typ));
}

std::optional<std::pair<QLineEdit *, QString>> NumberingTab::check() const {
    for (const NumberingRow *row : rows_) {
        // Checks the text that would be stored, so an empty field is judged by its default
        // template.
        if (const QString problem = numbering_template_problem(row->template_to_store()); !problem.isEmpty())
            return std::pair{row->template_edit(), problem};
    }
    return std::nullopt;
}

void NumberingTab::store(Session &s) const {
    for (const NumberingRow *row : rows_) {
        // Starts from the stored record, so its columns that are not set below keep their values;
        // a kind without a record starts from a blank one.
        NumberingSetting setting = find_setting(s, row->cat, row->typ).value_or(NumberingSetting{});
        setting.invoice_category = row->cat;
        setting.invoice_type = row->typ;
        setting.period_type = row->period();
        setting.template_ = row->template_to_store();
        s.save(setting);
    }
}

}  // namespace tarvalo::gui
