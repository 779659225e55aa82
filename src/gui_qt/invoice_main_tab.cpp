/*
 * Builds the main page of the invoice editor: number, dates, currency, contractor, price mode,
 * notes and the item table, plus a box for corrections. The constructor puts the pieces together,
 * and some fields exist only for sales, purchases or corrections. Fields that depend on each other
 * are tied by signal handlers, so the receipt day and tax point follow other dates until changed
 * by hand. Work that needs more than the form, such as choosing a contractor or fetching a rate,
 * is passed on as a request, and the show methods put results back into the fields.
 */
#include "gui_qt/invoice_main_tab.h"
#include "logic/clock.h"

#include "logic/money.h"
#include "gui_qt/utils/date_field.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTextEdit>
#include <QVBoxLayout>

namespace tarvalo::gui {

namespace {
// The field starts at the application clock's today and has no parent; the layout it is added to
// gives it one. Several handlers below rely on the date fields starting on the same day.
QDateEdit *date_field(const char *name) {
    auto *d = polish_date_field(new QDateEdit(tarvalo::clock::today()));
    d->setObjectName(QString::fromLatin1(name));
    return d;
}

QPushButton *button(const QString &text, const char *name) {
    auto *b = new QPushButton(text);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}
}  // namespace

InvoiceMainTab::InvoiceMainTab(const MainTabSetup &setup, QWidget *parent) : QWidget(parent) {
    auto *layout = new QVBoxLayout(this);
    // Without a correction this group is not built, so code that touches its fields must allow for
    // their absence, as show_corrected does.
    if (setup.correction) layout->addWidget(build_correction_group());

    auto *columns = new QHBoxLayout;
    columns->addWidget(build_left_column(setup), 1);
    columns->addWidget(build_right_column(), 1);
    layout->addLayout(columns);

    auto *caption = new QLabel(QStringLiteral("Pozycje:"));
    layout->addWidget(caption);
    items_ = new InvoiceItemsTable(setup.items);
    // Must come after the right column and the table are built, since it uses both price_mode_ and
    // items_. An exempt invoice starts with gross prices, any other with net.
    set_gross_mode(setup.items.exempt_mode);
    items_->setMinimumHeight(120);
    layout->addWidget(items_, 1);

    auto *row_buttons = new QHBoxLayout;
    catalogue_ = button(QStringLiteral("Dodaj z katalogu"), "addFromCatalogueButton");
    catalogue_->setToolTip(QStringLiteral("Wybierz towar lub usługę z kartoteki"));
    add_row_ = button(QStringLiteral("Dodaj pusty wiersz"), "addRowButton");
    add_row_->setToolTip(QStringLiteral("Dodaj pusty wiersz (Ins w tabeli pozycji)"));
    remove_row_ = button(QStringLiteral("Usuń wiersz"), "removeRowButton");
    save_products_ = new QCheckBox(QStringLiteral("Zapisuj nowe produkty w kartotece"));
    save_products_->setObjectName(QStringLiteral("saveProductsCheck"));
    save_products_->setToolTip(QStringLiteral("Jeśli zaznaczone, nowe pozycje z listy zostaną dodane do modułu Towary"));
    row_buttons->addWidget(catalogue_);
    row_buttons->addWidget(add_row_);
    row_buttons->addWidget(remove_row_);
    row_buttons->addWidget(save_products_);
    row_buttons->addStretch();
    layout->addLayout(row_buttons);

    // The dialog shows the totals below its tabs, so that they stay in view while the form scrolls.
    totals_bar_ = new QWidget;
    // The bar is created without a parent and is not added to this tab's layout, so it has no
    // owner until the dialog places it.
    totals_bar_->setObjectName(QStringLiteral("totalsBar"));
    auto *totals = new QHBoxLayout(totals_bar_);
    totals->setContentsMargins(0, 0, 0, 0);
    totals->addStretch();
    net_ = new QLabel(QStringLiteral("Netto: 0,00 zł"));
    net_->setObjectName(QStringLiteral("netTotalLabel"));
    gross_ = new QLabel(QStringLiteral("Brutto: 0,00 zł"));
    gross_->setObjectName(QStringLiteral("grossTotalLabel"));
    gross_->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 16px;"));
    totals->addWidget(net_);
    totals->addSpacing(20);
    totals->addWidget(gross_);

    connect(catalogue_, &QPushButton::clicked, items_, &InvoiceItemsTable::pick_product);
    // The lambda drops the button's checked flag, so add_row runs with its default null product
    // and adds an empty row.
    connect(add_row_, &QPushButton::clicked, items_, [this] { items_->add_row(); });
    connect(remove_row_, &QPushButton::clicked, items_, &InvoiceItemsTable::remove_current_row);
    // A switch made by the user passes true and so rewrites the prices already typed, unlike
    // set_gross_mode below, which passes false.
    connect(price_mode_, &QComboBox::currentIndexChanged, this,
            [this] { items_->set_gross_mode(gross_mode(), true); });
}

// Builds the box with the reason, effect type, effect date and corrected invoice. The date can be
// edited only while the type is kEffectAtOtherDate.
QWidget *InvoiceMainTab::build_correction_group() {
    auto *group = new QGroupBox(QStringLiteral("Dane Korekty"));
    group->setObjectName(QStringLiteral("correctionGroup"));
    // The selector uses the object name set just above, so the two must change together or the
    // orange border is lost. Naming the object also keeps the border off other group boxes.
    group->setStyleSheet(QStringLiteral("QGroupBox#correctionGroup { border: 2px solid orange; margin-top: 12px; }"));
    auto *form = new QFormLayout(group);
    reason_ = new QLineEdit;
    reason_->setObjectName(QStringLiteral("correctionReasonEdit"));
    reason_->setPlaceholderText(QStringLiteral("np. Zwrot towaru, Błąd w cenie, Pomyłka w stawce VAT"));
    form->addRow(QStringLiteral("Przyczyna korekty (Wymagane):"), reason_);
    correction_type_ = new QComboBox;
    correction_type_->setObjectName(QStringLiteral("correctionTypeCombo"));
    // The codes and meanings of FA(3) TypKorekty.
    correction_type_->addItem(QStringLiteral("1 - Skutek w dacie ujęcia faktury pierwotnej"), kEffectAtCorrectedInvoice);
    correction_type_->addItem(QStringLiteral("2 - Skutek w dacie wystawienia faktury korygującej"), kEffectAtCorrection);
    correction_type_->addItem(QStringLiteral("3 - Skutek w innej dacie"), kEffectAtOtherDate);
    // Index 1 is the second entry, kEffectAtCorrection. It is chosen before the handler is
    // connected, so the date field is disabled by hand below to match it.
    correction_type_->setCurrentIndex(1);
    form->addRow(QStringLiteral("Typ skutku korekty:"), correction_type_);
    correction_date_ = polish_date_field(new QDateEdit(tarvalo::clock::today()));
    correction_date_->setObjectName(QStringLiteral("correctionDateEdit"));
    correction_date_->setEnabled(false);
    form->addRow(QStringLiteral("Data skutku korekty:"), correction_date_);
    connect(correction_type_, &QComboBox::currentIndexChanged, this, [this] {
        // Compares the code stored with the entry, not its position or text, so entries can be
        // reworded or reordered without breaking this test.
        correction_date_->setEnabled(correction_type_->currentData().toInt() == kEffectAtOtherDate);
    });
    auto *corrected_row = new QHBoxLayout;
    // Placeholder shown until show_corrected supplies the text.
    corrected_ = new QLabel(QStringLiteral("Ładowanie..."));
    corrected_->setObjectName(QStringLiteral("correctedInvoiceLabel"));
    corrected_->setStyleSheet(QStringLiteral("font-weight: bold;"));
    // The text is set unescaped by show_corrected, so plain format makes characters such as <
    // appear as they are.
    corrected_->setTextFormat(Qt::PlainText);
    corrected_->setWordWrap(true);  // a long number and KSeF number must not widen the whole tab
    help_ = button(QStringLiteral("?"), "correctionHelpButton");
    help_->setFixedSize(30, 30);
    help_->setToolTip(QStringLiteral("Kliknij, aby zobaczyć instrukcję wystawiania korekt"));
    help_->setAccessibleName(QStringLiteral("Instrukcja wystawiania korekt"));
    // The radius of 15 is half of the fixed 30 by 30 size, which makes the button a circle; change
    // them together.
    help_->setStyleSheet(QStringLiteral("QPushButton { background-color: #1976D2; color: white; border-radius: 15px; "
                                        "font-weight: bold; }"));
    corrected_row->addWidget(corrected_, 1);
    corrected_row->addWidget(help_);
    form->addRow(QStringLiteral("Faktura Korygowana:"), corrected_row);
    connect(help_, &QPushButton::clicked, this, &InvoiceMainTab::correction_help_requested);
    return group;
}

// Builds the number, date and currency parts. A sales invoice gets a read-only number with a
// renumber button; a purchase gets a number to type in and a receipt date. So renumber_ is created
// only for sales and receipt_date_ only for purchases.
QWidget *InvoiceMainTab::build_left_column(const MainTabSetup &setup) {
    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);

    auto *number_form = new QFormLayout;
    auto *number_row = new QHBoxLayout;
    number_ = new QLineEdit;
    number_->setObjectName(QStringLiteral("numberEdit"));
    number_row->addWidget(number_);
    if (setup.sales) {
        number_->setReadOnly(true);
        number_->setPlaceholderText(QStringLiteral("AUTO"));
        renumber_ = button(QStringLiteral("⟳"), "renumberButton");
        renumber_->setFixedWidth(30);
        renumber_->setToolTip(QStringLiteral("Przelicz numer wg nowej daty (Generuj nowy kolejny numer)"));
        renumber_->setAccessibleName(QStringLiteral("Przelicz numer wg nowej daty"));
        number_row->addWidget(renumber_);
        connect(renumber_, &QPushButton::clicked, this, &InvoiceMainTab::renumber_requested);
    } else {
        number_->setPlaceholderText(QStringLiteral("Wpisz numer"));
    }
    auto *number_label = new QLabel(QStringLiteral("Numer:"));
    number_label->setBuddy(number_);
    number_form->addRow(number_label, number_row);
    layout->addLayout(number_form);

    auto *dates = new QGroupBox(QStringLiteral("Daty"));
    auto *dates_form = new QFormLayout(dates);
    issue_date_ = date_field("issueDateEdit");
    dates_form->addRow(QStringLiteral("Data wystawienia:"), issue_date_);
    place_ = new QLineEdit;
    place_->setObjectName(QStringLiteral("placeEdit"));
    dates_form->addRow(QStringLiteral("Miejsce:"), place_);
    if (!setup.sales) {
        // The day the document came in: the VAT register counts a purchase from it.
        receipt_date_ = date_field("receiptDateEdit");
        dates_form->addRow(QStringLiteral("Data wpływu:"), receipt_date_);
        // Any change that gets through as a signal counts as the user's own, including a setDate
        // made from code without blocking signals. From then on the receipt date no longer follows
        // the issue date.
        connect(receipt_date_, &QDateEdit::dateChanged, this, [this] { receipt_date_touched_ = true; });
        connect(issue_date_, &QDateEdit::dateChanged, this, [this](const QDate &d) {
            if (receipt_date_touched_) return;
            // Without the blocker this copy would itself mark the receipt date as touched, and
            // following would stop after one step. With it, moving the issue date to 5 and then 9
            // March moves the receipt date both times; if the user sets 7 March in between, it
            // stays at 7.
            const QSignalBlocker block(receipt_date_);
            receipt_date_->setDate(d);
        });
    }
    auto *options = new QHBoxLayout;
    sale_option_ = new QRadioButton(QStringLiteral("Data Sprzedaży"));
    sale_option_->setObjectName(QStringLiteral("saleDateOption"));
    period_option_ = new QRadioButton(QStringLiteral("Okres (Od-Do)"));
    period_option_->setObjectName(QStringLiteral("periodOption"));
    auto *option_group = new QButtonGroup(dates);
    option_group->addButton(sale_option_);
    option_group->addButton(period_option_);
    // Checked before the toggled handler is connected, which is why show_dates is called once by
    // hand further down.
    sale_option_->setChecked(true);
    options->addWidget(sale_option_);
    options->addWidget(period_option_);
    options->addStretch();
    dates_form->addRow(options);
    sale_date_ = date_field("saleDateEdit");
    dates_form->addRow(QStringLiteral("Data Sprzedaży / Dostawy / Usługi:"), sale_date_);
    period_start_ = date_field("periodStartEdit");
    dates_form->addRow(QStringLiteral("Od:"), period_start_);
    period_end_ = date_field("periodEndEdit");
    dates_form->addRow(QStringLiteral("Do:"), period_end_);
    // Follows the day of sale (or the period's end) until the user sets a day of
    // its own (art. 19a ust. 5, 7: the invoice date, or the payment deadline).
    tax_point_ = date_field("taxPointEdit");
    tax_point_->setToolTip(QStringLiteral("Dzień powstania obowiązku podatkowego; domyślnie data sprzedaży"));
    dates_form->addRow(QStringLiteral("Moment podatkowy:"), tax_point_);
    // Remembers the day the tax point was last compared with. It starts equal to the tax point, so
    // the first change of the sale date is followed.
    followed_sale_day_ = tax_point_->date();
    // The tax point moves only while it still equals the remembered day. With both at 10 May, a
    // sale date of 12 May moves it to 12. If the user then sets 20 May and the sale date goes to
    // 15, 20 differs from 12 and stays. Setting the tax point back to the remembered day makes it
    // follow again.
    auto follow_sale_day = [this] {
        const QDate sale = period_mode() ? period_end_->date() : sale_date_->date();
        if (tax_point_->date() == followed_sale_day_) tax_point_->setDate(sale);
        // Updated after the comparison, which needs the previous day, and also when the tax point
        // stayed put.
        followed_sale_day_ = sale;
    };
    connect(sale_date_, &QDateEdit::dateChanged, this, follow_sale_day);
    connect(period_end_, &QDateEdit::dateChanged, this, follow_sale_day);
    layout->addWidget(dates);
    // Hides whole rows, labels included, and leaves the dates in them unchanged, so switching back
    // shows what was entered before.
    auto show_dates = [this, dates_form] {
        const bool period = period_option_->isChecked();
        dates_form->setRowVisible(sale_date_, !period);
        dates_form->setRowVisible(period_start_, period);
        dates_form->setRowVisible(period_end_, period);
    };
    // Listening to one button is enough: the two are exclusive, so each switch between them
    // toggles this one.
    connect(period_option_, &QRadioButton::toggled, this, show_dates);
    show_dates();

    auto *currency = new QGroupBox(QStringLiteral("Waluta"));
    auto *currency_form = new QFormLayout(currency);
    currency_ = new QComboBox;
    currency_->setObjectName(QStringLiteral("currencyCombo"));
    currency_->addItems({QStringLiteral("PLN"), QStringLiteral("EUR"), QStringLiteral("USD"), QStringLiteral("GBP")});
    currency_form->addRow(QStringLiteral("Kod:"), currency_);
    // A layout, not a widget: the label's buddy must stay its sibling to name it.
    auto *rate_row = new QHBoxLayout;
    rate_ = new QLineEdit(QStringLiteral("1.0000"));
    rate_->setObjectName(QStringLiteral("currencyRateEdit"));
    nbp_rate_ = button(QStringLiteral("Pobierz kurs NBP"), "nbpRateButton");
    nbp_rate_->setToolTip(QStringLiteral("Średni kurs NBP (tabela A) z ostatniego dnia roboczego przed dniem sprzedaży"));
    rate_row->addWidget(rate_, 1);
    rate_row->addWidget(nbp_rate_);
    auto *rate_label = new QLabel(QStringLiteral("Kurs:"));
    rate_label->setBuddy(rate_);
    currency_form->addRow(rate_label, rate_row);
    rate_date_ = date_field("currencyDateEdit");
    currency_form->addRow(QStringLiteral("Data kursu:"), rate_date_);
    table_ = new QLineEdit;
    table_->setObjectName(QStringLiteral("currencyTableEdit"));
    table_->setPlaceholderText(QStringLiteral("np. 005/A/NBP/2026"));
    currency_form->addRow(QStringLiteral("Tabela NBP:"), table_);
    layout->addWidget(currency);
    // Takes the rate row as a layout, the same object that was added to the form, because the form
    // finds the row to hide by that pointer.
    auto show_rate_rows = [currency_form, rate_row, this](bool foreign) {
        currency_form->setRowVisible(rate_row, foreign);
        currency_form->setRowVisible(rate_date_, foreign);
        currency_form->setRowVisible(table_, foreign);
    };
    connect(currency_, &QComboBox::currentTextChanged, this, [this, show_rate_rows](const QString &code) {
        const bool foreign = code != QLatin1String("PLN");
        // The złoty needs no conversion, so the rate returns to 1. Being set from code, this does
        // not count as a typed edit.
        if (!foreign) rate_->setText(QStringLiteral("1.0000"));
        table_->clear();  // a table of another currency says nothing about this rate
        show_rate_rows(foreign);
    });
    // A rate typed by hand no longer comes from the table shown.
    connect(rate_, &QLineEdit::textEdited, table_, &QLineEdit::clear);
    connect(nbp_rate_, &QPushButton::clicked, this, &InvoiceMainTab::nbp_rate_requested);
    // PLN, the first entry, was already selected before the handler was connected, so the rate
    // rows have to be hidden here.
    show_rate_rows(false);
    layout->addStretch();
    return column;
}

// Builds the contractor box, price mode and notes. It creates price_mode_, so it has to run before
// the constructor sets the mode and connects to the selector.
QWidget *InvoiceMainTab::build_right_column() {
    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);

    auto *contractor = new QGroupBox(QStringLiteral("Kontrahent"));
    auto *contractor_layout = new QVBoxLayout(contractor);
    contractor_ = new QLabel(QStringLiteral("Brak wybranego kontrahenta"));
    contractor_->setObjectName(QStringLiteral("contractorLabel"));
    contractor_->setWordWrap(true);
    contractor_->setFrameShape(QFrame::StyledPanel);
    // Rich text is needed for the bold name and line breaks of show_contractor, which makes
    // escaping the inserted data necessary there.
    contractor_->setTextFormat(Qt::RichText);
    choose_contractor_ = button(QStringLiteral("Wybierz / Zmień"), "chooseContractorButton");
    contractor_layout->addWidget(contractor_);
    contractor_layout->addWidget(choose_contractor_);
    layout->addWidget(contractor);
    connect(choose_contractor_, &QPushButton::clicked, this, &InvoiceMainTab::contractor_requested);

    auto *mode = new QGroupBox(QStringLiteral("Sposób wyliczenia (Ceny)"));
    auto *mode_layout = new QVBoxLayout(mode);
    price_mode_ = new QComboBox;
    price_mode_->setObjectName(QStringLiteral("priceModeCombo"));
    // The order matters: gross_mode and set_gross_mode treat index 0 as net and 1 as gross.
    price_mode_->addItems({QStringLiteral("Netto"), QStringLiteral("Brutto")});
    price_mode_->setAccessibleName(QStringLiteral("Sposób wyliczenia (Ceny)"));
    mode_layout->addWidget(price_mode_);
    layout->addWidget(mode);

    auto *notes_form = new QFormLayout;
    notes_ = new QTextEdit;
    notes_->setObjectName(QStringLiteral("notesEdit"));
    // Pasted formatting is dropped, leaving plain text in the notes.
    notes_->setAcceptRichText(false);
    notes_->setMaximumHeight(80);
    // Tab moves to the next field instead of putting a tab character into the notes.
    notes_->setTabChangesFocus(true);
    notes_form->addRow(QStringLiteral("Uwagi:"), notes_);
    layout->addLayout(notes_form);
    layout->addStretch();
    return column;
}

bool InvoiceMainTab::gross_mode() const { return price_mode_->currentIndex() == 1; }
bool InvoiceMainTab::period_mode() const { return period_option_->isChecked(); }

// Sets the mode from code and keeps the prices as typed, for example when they are already in that
// mode. The selector and the table are updated together, so both must exist.
void InvoiceMainTab::set_gross_mode(bool gross) {
    {
        // Without the blocker the selector's handler would run and convert the prices. The inner
        // scope ends the block as soon as the index is set.
        const QSignalBlocker block(price_mode_);
        price_mode_->setCurrentIndex(gross ? 1 : 0);
    }
    items_->set_gross_mode(gross, false);
}

// Checking one option clears the other, and if that changes the mode, the toggled handler switches
// the visible date rows.
void InvoiceMainTab::set_period_mode(bool period) { (period ? period_option_ : sale_option_)->setChecked(true); }

// A null contractor brings back the placeholder. The pointer is only read during the call and is
// not kept.
void InvoiceMainTab::show_contractor(const Contractor *c) {
    if (!c) {
        contractor_->setText(QStringLiteral("Brak wybranego kontrahenta"));
        return;
    }
    // Each value is escaped because the label renders markup: "A & B" goes in as "A &amp; B".
    // Passing all four to one arg call also keeps a "%2" inside a name from being taken for a
    // placeholder.
    contractor_->setText(QStringLiteral("<b>%1</b><br>NIP: %2<br>%3, %4")
                             .arg(c->name.toHtmlEscaped(), c->nip.toHtmlEscaped(), c->address.toHtmlEscaped(),
                                  c->city.toHtmlEscaped()));
}

// Displays sums worked out by the caller, with the currency selected at the time of the call. The
// currency handler does not refresh these labels, so a change of currency needs another call.
void InvoiceMainTab::show_totals(double net, double gross) {
    const QString code = currency_->currentText();
    net_->setText(QStringLiteral("Netto: %1").arg(format_amount_pl(net, code)));
    gross_->setText(QStringLiteral("Brutto: %1").arg(format_amount_pl(gross, code)));
}

// Takes the period's end in period mode and the sale date otherwise, falling back to the issue
// date when that day is invalid. The tax_point_ field is not read.
QDate InvoiceMainTab::tax_point_date() const {
    const QDate sale = period_mode() ? period_end_->date() : sale_date_->date();
    return sale.isValid() ? sale : issue_date_->date();
}

// Fills in the rate with four decimals, its date and its table number. Setting text from code does
// not emit textEdited, so the handler that clears the table number for a hand-typed rate does not
// run here.
void InvoiceMainTab::show_nbp_rate(double rate, const QDate &date, const QString &table) {
    rate_->setText(format_money(rate, 4));
    rate_date_->setDate(date);
    table_->setText(table);
}

// Does nothing when the tab was built without the correction group.
void InvoiceMainTab::show_corrected(const QString &text) {
    if (corrected_) corrected_->setText(text);
}

}  // namespace tarvalo::gui
