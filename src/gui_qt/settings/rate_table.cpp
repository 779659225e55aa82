/*
 * Shows and edits one of two rate lists; the kind given at construction picks both the texts and
 * the record type that is read, inserted or deleted. Adding and deleting each commit in a session
 * of their own and then reload, so the table follows the database. Loading the VAT list seeds it
 * first when it is empty, which is why deleting the last VAT rate brings the defaults back, while
 * the lump-sum list can stay empty.
 */
#include "gui_qt/settings/rate_table.h"

#include "database/database.h"
#include "database/default_rates.h"
#include "database/models.h"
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
struct RateTexts {
    const char *name_header;
    const char *value_header;
    const char *list_name;
    const char *dialog_title;
    const char *name_prompt;
    const char *value_prompt;
};

const RateTexts kVatTexts{"Nazwa (np. 23%)",  "Wartość (np. 0.23)",   "Stawki VAT",
                          "Nowa Stawka VAT",  "Nazwa (np. 23%):",     "Wartość dziesiętna (np. 0.23):"};
const RateTexts kLumpTexts{"Nazwa (np. 12%)",      "Wartość (np. 0.12)", "Stawki ryczałtu",
                           "Nowa Stawka Ryczałtu", "Nazwa (np. 12%):",   "Wartość dziesiętna (np. 0.12):"};

const RateTexts &texts(RateKind kind) { return kind == RateKind::Vat ? kVatTexts : kLumpTexts; }

QString u8(const char *text) { return QString::fromUtf8(text); }

template <class R> std::vector<RecordRow> read_rows(Session &s) {
    std::vector<RecordRow> rows;
    // The id travels with the row so that delete_rate can find the record again. A rate without a
    // value is listed as "0.0".
    for (const R &r : s.select<R>()) rows.push_back({r.id, {r.name, shortest_rate_text(r.rate.value_or(0.0))}});
    return rows;
}

template <class R> void insert_rate(Session &s, const QString &name, double value) {
    R r;
    r.name = name;
    r.rate = value;
    s.insert(r);
}

// The VAT list is never left empty: the defaults come back when the last rate goes.
void seed_vat_rates_if_empty() {
    Session s = get_db();
    try {
        // Any existing rate stops the seeding, so the defaults are never added beside the user's
        // own rates.
        if (s.scalar(QStringLiteral("SELECT COUNT(*) FROM vat_rates")).toLongLong() > 0) return;
        seed_default_vat_rates(s);
        s.commit();
    } catch (const DatabaseError &e) {
        // A failed seeding is only printed: load() carries on and reads the table as it is.
        s.rollback();
        print_stdout_line(QStringLiteral("Error seeding VAT rates: %1").arg(e.message()));
    }
}
}  // namespace

// Adds ".0" only to a finite number written as plain digits: 0.23 stays "0.23", 1 becomes "1.0"
// and 0 becomes "0.0". Text with an exponent, such as "1e-05", and infinities or NaN are left
// alone, since a suffix would spoil them.
QString shortest_rate_text(double rate) {
    QString text = QString::number(rate, 'g', QLocale::FloatingPointShortest);
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')) && std::isfinite(rate)) {
        text += QStringLiteral(".0");
    }
    return text;
}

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

void RateTable::load() {
    if (kind_ == RateKind::Vat) seed_vat_rates_if_empty();
    std::vector<RecordRow> rows;
    try {
        Session s = get_db();
        rows = kind_ == RateKind::Vat ? read_rows<VatRate>(s) : read_rows<LumpSumRate>(s);
    } catch (const DatabaseError &e) {
        prompts().critical(this, QStringLiteral("Błąd"), e.message());
        // Returning before the fill leaves the rows shown earlier in place.
        return;
    }
    fill_record_table(table_, rows);
}

void RateTable::add_rate() {
    const RateTexts &t = texts(kind_);
    const std::optional<QString> name = prompts().get_text(this, u8(t.dialog_title), u8(t.name_prompt));
    // Cancelling and answering with nothing both end the action without a message.
    if (!name || name->isEmpty()) return;
    const std::optional<QString> value_text = prompts().get_text(this, u8(t.dialog_title), u8(t.value_prompt));
    if (!value_text || value_text->isEmpty()) return;
    // A fraction, not a percentage; no range is imposed ("23" is a rate of 2300 %).
    bool ok = false;
    const double value = parse_amount(*value_text, &ok);
    // Text of blanks alone gets past the isEmpty test above, so it is caught here, as are
    // infinities and NaN even if the parser accepts them.
    if (!ok || !std::isfinite(value) || value_text->trimmed().isEmpty()) {
        prompts().warning(this, QStringLiteral("Błąd"), QStringLiteral("Nieprawidłowa wartość liczbowa!"));
        return;
    }
    try {
        // The session lives only inside the try block, so it is gone before load() opens its own.
        Session s = get_db();
        if (kind_ == RateKind::Vat) insert_rate<VatRate>(s, *name, value);
        else insert_rate<LumpSumRate>(s, *name, value);
        s.commit();
    } catch (const DatabaseError &e) {
        prompts().critical(this, QStringLiteral("Błąd"), e.message());
    }
    // Runs after a failure too, so the table shows what is really stored.
    load();
}

void RateTable::delete_rate() {
    const int row = table_->currentRow();
    // A table can have a current row with nothing selected, so both are tested; otherwise a rate
    // that is not highlighted could be deleted.
    if (row < 0 || table_->selectionModel()->selectedRows().isEmpty()) return;
    // Id and name come from the same row before the question is asked, so the rate named there is
    // the one removed, even if another rate has the same name.
    const qint64 id = record_id_at(table_, row);
    const QString name = table_->item(row, 0)->text();
    if (!prompts().question(this, QStringLiteral("Usuń"), QStringLiteral("Czy usunąć stawkę %1?").arg(name))) return;
    try {
        Session s = get_db();
        if (kind_ == RateKind::Vat) s.remove<VatRate>(id);
        else s.remove<LumpSumRate>(id);
        s.commit();
    } catch (const DatabaseError &e) {
        prompts().critical(this, QStringLiteral("Błąd"), e.message());
    }
    load();
}

}  // namespace tarvalo::gui
