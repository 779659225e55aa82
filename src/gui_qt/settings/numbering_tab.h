#pragma once
// "Schematy Numeracji": the numbering template and period of the four kinds of
// document the program numbers or proposes numbers for.
#include "database/models.h"
#include "database/session.h"

#include <QWidget>
#include <optional>
#include <utility>

class QComboBox;
class QLabel;
class QLineEdit;

namespace tarvalo::gui {

// One line: the kind of document, its period and its template.
class NumberingRow : public QWidget {
    Q_OBJECT
public:
    NumberingRow(const QString &label, InvoiceCategory cat, InvoiceType typ, const QString &default_template,
                 QWidget *parent = nullptr);

    // Shows the stored setting, or the period YEARLY and the default template.
    void show_setting(const std::optional<NumberingSetting> &setting);
    // The period choice changed: the template follows it.
    void on_period_change();

    InvoiceCategory cat;
    InvoiceType typ;
    PeriodType period() const;
    QString template_text() const;
    // What saving stores: the typed template, or the default for an empty field
    // (which the line shows again at the next start).
    QString template_to_store() const;

    QComboBox *period_combo() const { return period_; }
    QLineEdit *template_edit() const { return template_; }

private:
    QString default_template_;
    QComboBox *period_ = nullptr;
    QLineEdit *template_ = nullptr;
};

class NumberingTab : public QWidget {
    Q_OBJECT
public:
    explicit NumberingTab(QWidget *parent = nullptr);

    void load(Session &s);
    // The first line whose template cannot number invoices: its field and why.
    std::optional<std::pair<QLineEdit *, QString>> check() const;
    // Stores each line's period and template as typed (not committed).
    void store(Session &s) const;

    const std::vector<NumberingRow *> &rows() const { return rows_; }

private:
    std::vector<NumberingRow *> rows_;
};

}  // namespace tarvalo::gui
