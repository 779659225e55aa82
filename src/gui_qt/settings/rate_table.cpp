/*
 * Shows one list of tax rates and carries out adding and deleting against the database. The kind
 * given to the constructor selects the texts, the record type (VatRate or LumpSumRate) and the
 * steps only VAT has: seeding defaults, choosing the kind of a 0 % rate, and hiding or restoring.
 * The buttons call add_rate and delete_rate, which write in a session of their own and then call
 * load(), so the table is rebuilt from what is stored rather than patched. Dialogs and error
 * messages go through prompts().
 */
#include "gui_qt/settings/rate_table.h"

#include "database/database.h"
#include "database/default_rates.h"
#include "database/models.h"
#include "invoicing/rate_table.h"
#include "gui_qt/utils/prompts.h"
#include "gui_qt/utils/record_table.h"
#include "logic/console.h"
#include "logic/money.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLocale>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cmath>

namespace tarvalo::gui {

namespace {
// The two constants below fill these fields by position, so adding or moving a field means
// changing both. The literals contain Polish letters and go through u8() before Qt shows them.
struct RateTexts {
    const char *name_header;
    const char *value_header;
    const char *list_name;
    const char *dialog_title;
    const char *name_prompt;
    const char *value_prompt;
};

const RateTexts kVatTexts{"Nazwa (np. 23%)", "Wartość (np. 23%)",  "Stawki VAT",
                          "Nowa Stawka VAT", "Nazwa (np. 23%):",   "Wartość w procentach (np. 23):"};
const RateTexts kLumpTexts{"Nazwa (np. 12%)",      "Wartość (np. 12%)", "Stawki ryczałtu",
                           "Nowa Stawka Ryczałtu", "Nazwa (np. 12%):",  "Wartość w procentach (np. 12):"};

// Inside this namespace a bare RateKind is the gui enum (Vat or LumpSum). The database's enum with
// TAXED and the 0 % kinds has the same name and must be written tarvalo::RateKind.
const RateTexts &texts(RateKind kind) { return kind == RateKind::Vat ? kVatTexts : kLumpTexts; }

QString u8(const char *text) { return QString::fromUtf8(text); }

// Each row carries the record's id beside its cells; delete_rate gets it back with record_id_at,
// so the displayed name can have a suffix without harm.
template <class R> std::vector<RecordRow> read_rows(Session &s) {
    std::vector<RecordRow> rows;
    for (const R &r : s.select<R>()) {
        QString name = r.name;
        // Decided at compile time: a record type without is_hidden skips the suffix, which lets
        // one template serve both rate types.
        if constexpr (requires { r.is_hidden; }) {
            if (r.is_hidden) name += QStringLiteral(" (ukryta)");
        }
        // A rate stored as null is shown as 0 %.
        rows.push_back({r.id, {name, percent_text(r.rate.value_or(0.0))}});
    }
    return rows;
}

// Returns the stored names without the "(ukryta)" suffix, and includes hidden rates, so the name
// of a hidden rate still counts as taken in add_rate.
template <class R> QStringList names_of(Session &s) {
    QStringList names;
    for (const R &r : s.select<R>()) names << r.name;
    return names;
}

// The kind of a new VAT rate: taxed above 0 %, at 0 % the one the user chooses; nullopt when none is chosen.
std::optional<tarvalo::RateKind> new_rate_kind(QWidget *parent, double value) {
    // The value is already a fraction here: "23" arrives as 0.23 and is TAXED without a question,
    // and only 0 goes on to the choice.
    if (value > 0.0) return tarvalo::RateKind::TAXED;
    QStringList labels;
    // Runs parallel to labels. TAXED is skipped in both, so an index chosen from labels fits kinds
    // but not rate_kind_choices().
    std::vector<tarvalo::RateKind> kinds;
    for (const RateKindChoice &c : rate_kind_choices()) {
        if (c.kind == tarvalo::RateKind::TAXED) continue;
        labels << c.label;
        kinds.push_back(c.kind);
    }
    const std::optional<int> chosen =
        prompts().get_item(parent, QStringLiteral("Nowa Stawka VAT"), QStringLiteral("Rodzaj stawki 0%:"), labels);
    // A cancelled dialog and an index outside the list both count as no choice.
    if (!chosen || *chosen < 0 || *chosen >= int(kinds.size())) return std::nullopt;
    return kinds[size_t(*chosen)];
}

// The VAT list is never left empty: the defaults come back when the last rate goes.
void seed_vat_rates_if_empty() {
    Session s = get_db();
    try {
        // The count includes hidden rates, so a list where every rate is hidden is not empty and
        // gets no defaults.
        if (s.scalar(QStringLiteral("SELECT COUNT(*) FROM vat_rates")).toLongLong() > 0) return;
        seed_default_vat_rates(s);
        s.commit();
    } catch (const DatabaseError &e) {
        s.rollback();
        // A failure is only printed here; load() still goes on to read the table and reports its
        // own error in a dialog.
        print_stdout_line(QStringLiteral("Error seeding VAT rates: %1").arg(e.message()));
    }
}
}  // namespace

// A whole number comes out of the 'g' format without a point, so 0 gives "0" and becomes "0.0",
// while 0.23 stays "0.23". Text with an exponent, and inf or nan, is left alone, since ".0" at its
// end would not be a number.
QString shortest_rate_text(double rate) {
    QString text = QString::number(rate, 'g', QLocale::FloatingPointShortest);
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')) && std::isfinite(rate)) {
        text += QStringLiteral(".0");
    }
    return text;
}

// Builds the widgets without reading the database: the table stays empty until load() is called.
RateTable::RateTable(RateKind kind, QWidget *parent) : QWidget(parent), kind_(kind) {
    const RateTexts &t = texts(kind);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    table_ = make_record_table({u8(t.name_header), u8(t.value_header)},
                               kind == RateKind::Vat ? QStringLiteral("vatRateTable") : QStringLiteral("lumpRateTable"),
                               u8(t.list_name), this);
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    layout->addWidget(table_);
    auto *buttons = new QHBoxLayout;
    add_ = new QPushButton(QStringLiteral("Dodaj Stawkę"), this);
    delete_ = new QPushButton(QStringLiteral("Usuń Zaznaczone"), this);
    buttons->addWidget(add_);
    buttons->addWidget(delete_);
    layout->addLayout(buttons);
    connect(add_, &QPushButton::clicked, this, &RateTable::add_rate);
    connect(delete_, &QPushButton::clicked, this, &RateTable::delete_rate);
}

// Seeding comes first and commits in its own session, so the read below already finds the
// defaults. If the read fails, the function returns before fill_record_table and the table keeps
// its earlier rows.
void RateTable::load() {
    if (kind_ == RateKind::Vat) seed_vat_rates_if_empty();
    std::vector<RecordRow> rows;
    try {
        Session s = get_db();
        rows = kind_ == RateKind::Vat ? read_rows<VatRate>(s) : read_rows<LumpSumRate>(s);
    } catch (const DatabaseError &e) {
        prompts().critical(this, QStringLiteral("Błąd"), e.message());
        return;
    }
    fill_record_table(table_, rows);
}

void RateTable::add_rate() {
    const RateTexts &t = texts(kind_);
    const std::optional<QString> typed = prompts().get_text(this, u8(t.dialog_title), u8(t.name_prompt));
    // Cancelling and a blank name both end quietly. The trimmed name is the one compared and
    // stored, so " 23% " is treated as "23%".
    if (!typed || typed->trimmed().isEmpty()) return;
    const QString name = typed->trimmed();
    // The name is checked before the value is asked for, so the user does not type a value for a
    // name that is refused. The session ends with this block and is not held open during the next
    // dialogs.
    try {
        Session s = get_db();
        const QStringList names = kind_ == RateKind::Vat ? names_of<VatRate>(s) : names_of<LumpSumRate>(s);
        if (rate_name_taken(names, name)) {
            prompts().warning(this, QStringLiteral("Błąd"), QStringLiteral("Stawka o nazwie %1 już istnieje.").arg(name));
            return;
        }
    } catch (const DatabaseError &e) {
        prompts().critical(this, QStringLiteral("Błąd"), e.message());
        return;
    }
    const std::optional<QString> value_text = prompts().get_text(this, u8(t.dialog_title), u8(t.value_prompt));
    if (!value_text || value_text->isEmpty()) return;
    // Per cent from 0 to 100, stored as the fraction ("23" is 0.23).
    const std::optional<double> value = rate_from_percent(*value_text);
    if (!value) {
        prompts().warning(this, QStringLiteral("Błąd"),
                          QStringLiteral("Nieprawidłowa wartość liczbowa! Podaj stawkę w procentach, od 0 do 100."));
        return;
    }
    // Stays empty for a lump-sum rate. For VAT it is set once this block is passed, because no
    // choice returns early; the insert below relies on that when it dereferences it.
    std::optional<tarvalo::RateKind> vat_kind;
    if (kind_ == RateKind::Vat) {
        vat_kind = new_rate_kind(this, *value);
        if (!vat_kind) {
            prompts().warning(this, QStringLiteral("Błąd"),
                              QStringLiteral("Stawka nie została dodana: wybierz, czym jest stawka 0% (rodzaj stawki)."));
            return;
        }
    }
    try {
        Session s = get_db();
        if (kind_ == RateKind::Vat) {
            VatRate r;
            r.name = name;
            r.rate = *value;
            r.kind = rate_kind_code(*vat_kind);
            s.insert(r);
        } else {
            LumpSumRate r;
            r.name = name;
            r.rate = *value;
            s.insert(r);
        }
        s.commit();
    } catch (const DatabaseError &e) {
        prompts().critical(this, QStringLiteral("Błąd"), e.message());
    }
    // Also reached after a failed insert, so the table shows what is really stored.
    load();
}

void RateTable::delete_rate() {
    const int row = table_->currentRow();
    // Qt keeps a current row even when the selection has been cleared, so the selection is tested
    // as well; otherwise a row that is not highlighted could be deleted.
    if (row < 0 || table_->selectionModel()->selectedRows().isEmpty()) return;
    const qint64 id = record_id_at(table_, row);
    try {
        Session s = get_db();
        if (kind_ == RateKind::Vat) {
            const std::optional<VatRate> r = s.get<VatRate>(id);
            // The rate has gone since the table was filled, so there is nothing to ask about and
            // only the list is refreshed.
            if (!r) return load();
            if (r->is_hidden) {
                // A hidden rate comes back to new invoices; it is never deleted while lines use it.
                if (!prompts().question(this, QStringLiteral("Przywróć"),
                                        QStringLiteral("Stawka %1 jest ukryta. Czy przywrócić ją na nowych fakturach?").arg(r->name)))
                    return;
                // Only the flag changes; the row keeps its id, name and value.
                s.exec(QStringLiteral("UPDATE vat_rates SET is_hidden = 0 WHERE id = ?"), {id});
            } else if (const qint64 used = lines_using_vat_rate(s, r->name); used > 0) {
                // Stored invoices keep their rates as issued; the rate can only leave new invoices.
                if (!prompts().question(this, QStringLiteral("Usuń"),
                                        QStringLiteral("Stawka %1 jest użyta w %2 pozycjach zapisanych faktur i nie może zostać "
                                                       "usunięta. Czy ukryć ją na nowych fakturach?")
                                            .arg(r->name)
                                            .arg(used)))
                    return;
                s.exec(QStringLiteral("UPDATE vat_rates SET is_hidden = 1 WHERE id = ?"), {id});
            } else {
                if (!prompts().question(this, QStringLiteral("Usuń"), QStringLiteral("Czy usunąć stawkę %1?").arg(r->name))) return;
                s.remove<VatRate>(id);
            }
        } else {
            const std::optional<LumpSumRate> r = s.get<LumpSumRate>(id);
            if (!r) return load();
            // Use is looked up by the rate's value here, while the VAT branch looks it up by name.
            // Two lump-sum rates of 0.12 with different names therefore get the same count, and
            // one stored line at that value holds both back. A null rate is looked up as 0.0.
            if (const qint64 used = lines_using_lump_sum_rate(s, r->rate.value_or(0.0)); used > 0) {
                prompts().warning(this, QStringLiteral("Usuń"),
                                  QStringLiteral("Stawka %1 jest użyta w %2 pozycjach zapisanych faktur i nie może zostać usunięta.")
                                      .arg(r->name)
                                      .arg(used));
                return;
            }
            if (!prompts().question(this, QStringLiteral("Usuń"), QStringLiteral("Czy usunąć stawkę %1?").arg(r->name))) return;
            s.remove<LumpSumRate>(id);
        }
        // One commit serves hiding, restoring and removing. Every refused question has returned
        // before this point with nothing changed.
        s.commit();
    } catch (const DatabaseError &e) {
        prompts().critical(this, QStringLiteral("Błąd"), e.message());
    }
    load();
}

}  // namespace tarvalo::gui
