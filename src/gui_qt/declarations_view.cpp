/*
 * Builds the yearly declarations screen and keeps its tabs in step with the chosen year. A load
 * reads the company and the year's figures in one session, draws the first tab and the chart, and
 * clears two flags that mark the VAT and JPK tables as drawn. Those two tables are filled later,
 * when their tab is shown or an accessor asks for them, from the same stored figures. Changing the
 * year, pressing refresh, showing the widget and adding a settlement all lead back to that load.
 * Database errors are caught here, so they do not reach Qt's event loop.
 */
#include "gui_qt/declarations_view.h"
#include "logic/clock.h"

#include "database/database.h"
#include "gui_qt/border_row_delegate.h"
#include "gui_qt/declarations_chart.h"
#include "gui_qt/declarations_tables.h"
#include "gui_qt/jpk_help_dialog.h"
#include "gui_qt/utils/deferred_loads.h"
#include "gui_qt/utils/prompts.h"
#include "logic/document_years.h"
#include "logic/tax_settlement.h"

#include <QComboBox>
#include <QDate>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>

namespace tarvalo::gui {

namespace {
// Each of the first three serves both as a tab's text and as the accessible name of its table. The
// fourth replaces the first tab's text when the company is not on the lump sum.
const QString kPpeTab = QStringLiteral("Rozliczenie Ryczałtu (PPE)");
const QString kVatTab = QStringLiteral("Ewidencja VAT (Sprzedaż i Zakup)");
const QString kJpkTab = QStringLiteral("Deklaracje JPK");
const QString kSalesTab = QStringLiteral("Podsumowanie Sprzedaży");

QTableWidget *read_only_table(const QString &name, QWidget *parent) {
    auto *t = new QTableWidget(parent);
    t->setAccessibleName(name);
    t->verticalHeader()->setVisible(false);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // With this off, Tab moves the focus out of the table instead of from cell to cell.
    t->setTabKeyNavigation(false);
    return t;
}
}  // namespace

DeclarationsView::DeclarationsView(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("DeclarationsView"));
    init_ui();
    // When loads are deferred, the screen starts with the current year as its sole choice and no
    // figures; showEvent() then does the first load.
    if (!DeferredLoads::active()) load_annual_data();
}

void DeclarationsView::init_ui() {
    // The screen scrolls as a whole: its tables show all their rows.
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    // Lets the scroll area stretch the content to the width of the window; without it the content
    // would keep its own size hint.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus);
    outer->addWidget(scroll);
    auto *content = new QWidget(scroll);
    scroll->setWidget(content);
    auto *layout = new QVBoxLayout(content);
    auto *title = new QLabel(QStringLiteral("Deklaracje i Raporty"), this);
    title->setStyleSheet(QStringLiteral("font-size: 20px; font-weight: bold;"));
    layout->addWidget(title);

    auto *filter = new QGroupBox(QStringLiteral("Filtr Okresu"), this);
    auto *row = new QHBoxLayout(filter);
    auto *year_label = new QLabel(QStringLiteral("Rok:"), filter);
    year_ = new QComboBox(filter);
    // The number is stored as item data beside the text, because year() reads the data. One entry
    // must exist before the first load, which takes its year from here when the stored documents
    // are first looked up.
    year_->addItem(QString::number(clock::today().year()), clock::today().year());
    year_label->setBuddy(year_);
    auto *refresh = new QPushButton(QStringLiteral("Odśwież"), filter);
    row->addWidget(year_label);
    row->addWidget(year_);
    row->addWidget(refresh);
    row->addStretch();
    layout->addWidget(filter);
    // Connected after the first year is added: that insertion changes the current index, and a
    // load at this point would reach for tabs and tables that do not exist yet.
    connect(year_, &QComboBox::currentIndexChanged, this, [this] { load_annual_data(); });
    connect(refresh, &QPushButton::clicked, this, [this] { load_annual_data(); });

    tabs_ = new QTabWidget(this);
    // Tables whose rows hold buttons are walked through their buttons.
    ppe_table_ = read_only_table(kPpeTab, this);
    ppe_table_->setFocusPolicy(Qt::NoFocus);
    // A view does not take ownership of its delegate, so the table is also passed as the parent
    // that deletes it.
    ppe_table_->setItemDelegate(new BorderRowDelegate(QColor(0xB4, 0xDC, 0xFF), ppe_table_));
    tabs_->addTab(ppe_table_, kPpeTab);
    vat_table_ = read_only_table(kVatTab, this);
    vat_table_->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // The VAT page is the table itself, while the JPK page is a widget wrapping its table. Tab
    // lookups therefore go through vat_tab_ and jpk_tab_, not through the tables.
    vat_tab_ = vat_table_;
    tabs_->addTab(vat_tab_, kVatTab);
    jpk_tab_ = build_jpk_tab();
    tabs_->addTab(jpk_tab_, kJpkTab);
    layout->addWidget(tabs_);
    connect(tabs_, &QTabWidget::currentChanged, this, [this] { render_shown_tab(); });

    chart_ = new YearChart(this);
    layout->addWidget(chart_);
    layout->addStretch();
}

// Returns the page without adding it to the tabs. The table gets its columns and rows later, from
// render_jpk_table().
QWidget *DeclarationsView::build_jpk_tab() {
    auto *tab = new QWidget(this);
    auto *layout = new QVBoxLayout(tab);
    auto *header = new QHBoxLayout;
    auto *label = new QLabel(QStringLiteral("Generowanie plików JPK V7 (M/K)"), tab);
    label->setStyleSheet(QStringLiteral("font-weight: bold;"));
    header->addWidget(label);
    header->addStretch();
    auto *surplus_label = new QLabel(QStringLiteral("Nadwyżka z poprzedniej deklaracji (P_39):"), tab);
    surplus_ = new QLineEdit(tab);
    surplus_->setPlaceholderText(QStringLiteral("z ostatniej deklaracji"));
    surplus_->setMaximumWidth(160);
    surplus_label->setBuddy(surplus_);
    header->addWidget(surplus_label);
    header->addWidget(surplus_);
    auto *help = new QPushButton(QStringLiteral("?"), tab);
    help->setFixedWidth(30);
    help->setToolTip(QStringLiteral("Instrukcja pól JPK"));
    help->setAccessibleName(QStringLiteral("Instrukcja pól JPK"));
    connect(help, &QPushButton::clicked, this, &DeclarationsView::show_jpk_help);
    header->addWidget(help);
    layout->addLayout(header);
    jpk_table_ = read_only_table(kJpkTab, tab);
    jpk_table_->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(jpk_table_);
    return tab;
}

// Gives 0 if the list is empty, since an invalid item converts to 0.
int DeclarationsView::year() const { return year_->currentData().toInt(); }

// Loads again at each showing, so changes made on other screens appear when the user comes back.
void DeclarationsView::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    load_annual_data();
}

// Can be called repeatedly: a tab is added or removed just when its presence differs from what is
// wanted. removeTab() does not delete the page, so the same widgets can be put back later.
void DeclarationsView::show_vat_tabs(bool show) {
    const int vat_index = tabs_->indexOf(vat_tab_);
    if (!show) {
        if (vat_index >= 0) tabs_->removeTab(vat_index);
        // Looked up again here because removing the VAT tab shifts the JPK tab, for example from
        // index 2 to 1.
        if (tabs_->indexOf(jpk_tab_) >= 0) tabs_->removeTab(tabs_->indexOf(jpk_tab_));
        return;
    }
    // Index 1 puts the register back right after the first tab; the JPK tab is then appended
    // behind it.
    if (vat_index < 0) tabs_->insertTab(1, vat_tab_, kVatTab);
    if (tabs_->indexOf(jpk_tab_) < 0) tabs_->addTab(jpk_tab_, kJpkTab);
}

void DeclarationsView::offer_years(const YearRange &years) {
    const int chosen = year_->count() > 0 ? year() : clock::today().year();
    // The list is an unbroken run of years, so its length and first entry identify it: three
    // entries starting at 2022 can be nothing but 2022 to 2024.
    if (year_->count() == years.last - years.first + 1 && year_->itemData(0).toInt() == years.first) return;
    // Clearing and refilling change the current index. Unblocked, those signals would start
    // load_annual_data() again from inside itself.
    const QSignalBlocker quiet(year_);
    year_->clear();
    for (int y = years.first; y <= years.last; ++y) year_->addItem(QString::number(y), y);
    // A choice outside the new range moves to its nearest end: 2020 with a range of 2022 to 2024
    // becomes 2022. The range must not be reversed, as std::clamp requires.
    const int at = year_->findData(std::clamp(chosen, years.first, years.last));
    year_->setCurrentIndex(at);
}

void DeclarationsView::load_annual_data() {
    if (!year_) return;
    try {
        Session s = get_db();
        const auto config = s.first<CompanyConfig>();
        // Must come before year() is read below, since it can move the choice to another year.
        offer_years(document_years(s, config));
        const QDate today = tarvalo::clock::today();
        const auto limit = watched_exemption_limit(config);
        figures_ = read_year_figures(s, year(), limit.has_value());
        s.close();
        // Both tables still show the previous figures, so they are marked for redrawing.
        vat_rendered_ = jpk_rendered_ = false;
        // A missing company, or one without a taxation form, is treated as taxed by lump sum.
        const bool lump_sum = !config || config->taxation_form.value_or(TaxationForm::RYCZALT) == TaxationForm::RYCZALT;
        const int shown_year = year();
        if (lump_sum) {
            // The year is captured by value, so a button in the table books its tax to the year
            // that was drawn, whatever the list shows by then.
            render_ppe_table(ppe_table_, figures_, today, [this, shown_year](int m, long long tax) {
                upsert_settlement(shown_year, m, tax, QStringLiteral("PPE"));
            });
        } else {
            render_sales_summary_table(ppe_table_, figures_, today, [this](int m) { show_sales_details(m); });
        }
        show_vat_tabs(!config || config->is_vat_payer);
        // Outside the lump sum the first tab sums up the sales; a VAT payer starts on the VAT register.
        tabs_->setTabText(tabs_->indexOf(ppe_table_), lump_sum ? kPpeTab : kSalesTab);
        // Applies to the first load that gets this far; later loads leave the user on the tab they
        // chose.
        if (!lump_sum && config && config->is_vat_payer && !opened_once_) tabs_->setCurrentWidget(vat_tab_);
        opened_once_ = true;
        quarterly_ = config && config->vat_settlement_method == QLatin1String("QUARTERLY");
        chart_->show_year(figures_, limit);
        // Called directly because currentChanged is not emitted when the same tab stays open
        // across a load.
        render_shown_tab();
    } catch (const std::exception &e) {
        // A load that fails stops where it is and says so, on the console and to the user.
        const QByteArray line = QStringLiteral("Błąd wczytywania deklaracji: %1\n").arg(QString::fromUtf8(e.what())).toUtf8();
        std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
        prompts().critical(this, QStringLiteral("Błąd wczytywania deklaracji"),
                           QStringLiteral("Nie udało się wczytać danych do deklaracji: %1\n\nZestawienia mogą być niepełne. "
                                          "Sprawdź, czy plik bazy danych jest dostępny, i wybierz rok ponownie.")
                               .arg(QString::fromUtf8(e.what())));
    }
}

// The first tab needs nothing here, as the load draws it. The VAT check for work already done sits
// inside render_vat_tab(), which vat_table() calls too.
void DeclarationsView::render_shown_tab() {
    if (tabs_->currentWidget() == vat_tab_) render_vat_tab();
    if (tabs_->currentWidget() == jpk_tab_ && !jpk_rendered_) {
        render_jpk_table(quarterly_);
        jpk_rendered_ = true;
    }
}

void DeclarationsView::render_vat_tab() {
    // The year is 0 until a load has stored figures, so a tab shown earlier stays empty.
    if (vat_rendered_ || figures_.year == 0) return;
    try {
        if (!figures_.vat) {
            Session s = get_db();
            read_vat_register(s, figures_);
        }
        render_vat_register_table(vat_table_, figures_, tarvalo::clock::today());
        // Set last, so a failed read or drawing is tried again the next time the tab is shown.
        // Purchases already read stay in figures_ and are not read twice.
        vat_rendered_ = true;
    } catch (const std::exception &e) {
        const QByteArray line = QStringLiteral("Błąd wczytywania deklaracji: %1\n").arg(QString::fromUtf8(e.what())).toUtf8();
        std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    }
}

QTableWidget *DeclarationsView::vat_table() {
    // A register whose tab is hidden is not filled, but its table is still returned.
    if (tabs_->indexOf(vat_tab_) >= 0) render_vat_tab();
    return vat_table_;
}

QTableWidget *DeclarationsView::jpk_table() {
    if (tabs_->indexOf(jpk_tab_) >= 0 && !jpk_rendered_ && figures_.year != 0) {
        render_jpk_table(quarterly_);
        jpk_rendered_ = true;
    }
    return jpk_table_;
}

void DeclarationsView::show_sales_details(int month) {
    // Months count from 1 and the array from 0, so March reads element 2. Anything outside 1 to 12
    // is ignored.
    if (month < 1 || month > 12 || figures_.year == 0) return;
    prompts().information(this, QStringLiteral("Szczegóły sprzedaży"), sales_details_text(figures_.sales[month - 1]));
}

void DeclarationsView::show_jpk_help() {
    JpkHelpDialog dialog(this);
    dialog.exec();
}

// Books one month's amount as a settlement. If one already exists, the user is told its number and
// the screen is left as it is; after a new one the figures are loaded again.
void DeclarationsView::upsert_settlement(int year, int month, long long amount, const QString &type_code) {
    try {
        Session s = get_db();
        const TaxSettlementResult r = upsert_tax_settlement(s, year, month, amount, type_code);
        // Closed before a message box opens, so the session is not held while the user reads it.
        s.close();
        if (!r.created) {
            prompts().information(this, QStringLiteral("Informacja"), QStringLiteral("Rozrachunek o nazwie '%1' już istnieje.").arg(r.number));
            return;
        }
        prompts().information(this, QStringLiteral("Sukces"), QStringLiteral("Dodano do rozrachunków."));
        load_annual_data();
    } catch (const std::exception &e) {
        prompts().critical(this, QStringLiteral("Błąd"), QString::fromUtf8(e.what()));
    }
}

}  // namespace tarvalo::gui
