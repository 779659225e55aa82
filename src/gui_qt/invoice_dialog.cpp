/*
 * Runs the window in which a sales or purchase invoice, or a correction, is entered. The
 * constructor reads the company and its rates, builds the tabs from them, and then loads the
 * invoice and applies the checks. One session, opened at the start, is kept as a member and used
 * for the product catalogue and the contractor choice. Changes in the item lines or the currency
 * flow through recalculate_totals() to the totals bar, the annotations and the payments. On a
 * purchase, the chosen supplier also decides whether the invoice is VAT exempt.
 */
#include "gui_qt/invoice_dialog.h"

#include "database/database.h"
#include "database/default_rates.h"
#include "gui_qt/annotations_tab.h"
#include "gui_qt/contractor_choice.h"
#include "gui_qt/correction_help.h"
#include "gui_qt/invoice_dialog_state.h"
#include "gui_qt/invoice_main_tab.h"
#include "gui_qt/payments_tab.h"
#include "gui_qt/utils/geometry.h"
#include "gui_qt/utils/prompts.h"

#include <QComboBox>
#include <QDebug>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QVBoxLayout>

namespace tarvalo::gui {

namespace {
// The same key serves sales, purchases and corrections, so they share one remembered window
// geometry.
const QString kGeometryKey = QStringLiteral("invoiceDialogGeometry");
}

InvoiceDialog::InvoiceDialog(QWidget *parent, InvoiceCategory category, std::optional<qint64> invoice_id,
                             std::optional<qint64> duplicated_invoice_id, std::optional<qint64> corrected_invoice_id)
    : QDialog(parent),
      category_(category),
      invoice_id_(invoice_id),
      duplicated_invoice_id_(duplicated_invoice_id),
      corrected_invoice_id_(corrected_invoice_id),
      pending_(std::make_unique<Pending>()) {
    // The order matters: build() takes the rates, the configuration and both mode flags from
    // read_company(), and load() needs the widgets that build() creates.
    read_company();
    build();
    fit_to(ScreenLayout::current());
    load();
    check_vat_limit();
    check_edit_locks();
    if (is_sales()) {
        // Connected after load(), so a date set while the window is being filled does not propose
        // a new number. Purchases are left out.
        connect(main_->issue_date_edit(), &QDateEdit::dateChanged, this, [this] { propose_number(true); });
    }
    // Taken last, so the stored state includes whatever loading and the checks put into the
    // fields.
    shown_state_ = state();
}

// Defined here and not in the header because unique_ptr needs the complete Pending type to destroy
// it.
InvoiceDialog::~InvoiceDialog() = default;

// Fills the company, the VAT rates and the lump-sum rates, then derives the two modes from them.
// If the database cannot be opened, the user is told and session_ stays empty, which is why later
// code tests it before use. The window is still built, with no company and empty rate lists.
void InvoiceDialog::read_company() {
    try {
        session_.emplace(get_db());
        config_ = session_->first<CompanyConfig>();
        vat_rates_ = session_->select<VatRate>();
        if (vat_rates_.empty()) {
            try {
                // An empty rate table is filled with the defaults and read again. A failure here
                // is logged and rolled back, so the session can go on to read the lump-sum rates;
                // the list of VAT rates may then stay empty.
                seed_default_vat_rates(*session_);
                session_->commit();
            } catch (const std::exception &e) {
                qWarning().noquote() << QStringLiteral("Error seeding VAT rates: %1").arg(QString::fromUtf8(e.what()));
                session_->rollback();
            }
            vat_rates_ = session_->select<VatRate>();
        }
        lump_sum_rates_ = session_->select<LumpSumRate>();
    } catch (const DatabaseError &e) {
        prompts().critical(this, QStringLiteral("Błąd"), e.message());
    }
    // Both modes need a company and a sales invoice. A company with no taxation form set does not
    // match, so lump-sum mode stays off. For a purchase both start as false, and
    // select_contractor() may turn the exemption on later.
    lump_sum_mode_ = is_sales() && config_ && config_->taxation_form == TaxationForm::RYCZALT;
    exempt_mode_ = is_sales() && config_ && !config_->is_vat_payer;
}

// Creates the widgets and connects them. Most are made without a parent and get one when they are
// put into a layout, tab or scroll area.
void InvoiceDialog::build() {
    update_title(false);

    auto *layout = new QVBoxLayout(this);
    banner_ = new QLabel;
    banner_->setObjectName(QStringLiteral("warningBanner"));
    banner_->setWordWrap(true);
    banner_->setTextFormat(Qt::PlainText);
    banner_->hide();
    layout->addWidget(banner_);

    MainTabSetup main_setup;
    main_setup.sales = is_sales();
    main_setup.correction = correction_mode();
    main_setup.items.vat_rates = vat_rates_;
    main_setup.items.lump_sum_rates = lump_sum_rates_;
    main_setup.items.lump_sum_mode = lump_sum_mode_;
    // Without a stored company the invoice is treated as a VAT payer's, here and in the
    // annotations below.
    main_setup.items.company_vat_payer = !config_ || config_->is_vat_payer;
    main_setup.items.exempt_mode = exempt_mode_;
    // Falls back to 0.12 in two cases: no company, or a company with no default rate.
    main_setup.items.default_lump_sum_rate = config_ ? config_->default_lump_sum_rate.value_or(0.12) : 0.12;
    main_ = new InvoiceMainTab(main_setup);
    if (session_) {
        try {
            // The catalogue is a convenience, so failing to read it is logged and does not stop
            // the window from opening.
            main_->items()->set_catalogue(session_->select<Product>({}, {}, {}));
        } catch (const DatabaseError &e) {
            qWarning().noquote() << e.message();  // lines are still typed by hand
        }
    }

    payments_ = new PaymentsTab;
    payments_->add_row();  // loading replaces it for a stored invoice
    AnnotationsSetup notes_setup;
    notes_setup.has_company = config_.has_value();
    notes_setup.vat_payer = !config_ || config_->is_vat_payer;
    notes_setup.sales = is_sales();
    notes_setup.cash_method = config_ && config_->is_cash_method;
    notes_setup.exempt_mode = exempt_mode_;
    if (config_) {
        notes_setup.exemption_basis_type = config_->vat_exemption_basis_type;
        notes_setup.exemption_basis = config_->vat_exemption_basis;
    }
    annotations_ = new AnnotationsTab(notes_setup);

    tabs_ = new QTabWidget;
    tabs_->setObjectName(QStringLiteral("invoiceTabs"));
    // On a small screen a tab scrolls inside the window; the totals and the buttons below stay in view.
    const auto scrolled = [](QWidget *tab) {
        // The scroll area becomes the tab page and takes ownership of the widget inside. Looking
        // up main_, payments_ or annotations_ directly in tabs_ would therefore find nothing.
        auto *scroll = new QScrollArea;
        scroll->setWidgetResizable(true);
        scroll->setFocusPolicy(Qt::NoFocus);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidget(tab);
        return scroll;
    };
    tabs_->addTab(scrolled(main_), QStringLiteral("&Dane Podstawowe"));
    tabs_->addTab(scrolled(payments_), QStringLiteral("&Płatności"));
    tabs_->addTab(scrolled(annotations_), QStringLiteral("&KSeF / Opcje"));
    layout->addWidget(tabs_, 1);
    // The bar belongs to the main tab's logic but is laid out below the tabs, so it stays visible
    // on the payments and KSeF tabs too.
    layout->addWidget(main_->totals_bar());

    auto *bottom = new QHBoxLayout;
    mode_label_ = new QLabel;
    mode_label_->setObjectName(QStringLiteral("modeLabel"));
    show_mode_label();
    cancel_ = new QPushButton(QStringLiteral("Anuluj"));
    cancel_->setObjectName(QStringLiteral("cancelButton"));
    cancel_->setToolTip(QStringLiteral("Zamknij bez zapisywania (Esc)"));
    save_send_ = new QPushButton(QStringLiteral("Zapisz i &wyślij do KSeF"));
    save_send_->setObjectName(QStringLiteral("saveAndSendButton"));
    save_send_->setToolTip(QStringLiteral("Zapisz fakturę i wyślij ją do KSeF (Ctrl+Enter)"));
    save_send_->hide();  // offered by a list whose user may send
    save_ = new QPushButton(QStringLiteral("&Zapisz"));
    save_->setObjectName(QStringLiteral("saveButton"));
    save_->setToolTip(QStringLiteral("Zapisz fakturę (Ctrl+S)"));
    // Enter in a field moves on; saving is a deliberate Ctrl+S, a click or Enter on the focused button.
    for (QPushButton *b : {cancel_, save_send_, save_}) b->setDefault(false);
    bottom->addWidget(mode_label_);
    bottom->addStretch();
    bottom->addWidget(cancel_);
    bottom->addWidget(save_send_);
    bottom->addWidget(save_);
    layout->addLayout(bottom);

    // reject() ends in done(), so cancelling also stores the window's geometry.
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(save_, &QPushButton::clicked, this, &InvoiceDialog::save);
    connect(save_send_, &QPushButton::clicked, this, &InvoiceDialog::save_and_send);
    add_editor_keys();
    connect(main_, &InvoiceMainTab::contractor_requested, this, &InvoiceDialog::choose_contractor);
    connect(main_, &InvoiceMainTab::renumber_requested, this, [this] { propose_number(false); });
    connect(main_, &InvoiceMainTab::nbp_rate_requested, this, &InvoiceDialog::fetch_nbp_rate);
    connect(main_, &InvoiceMainTab::correction_help_requested, this, [this] { show_correction_help(this); });
    // Connected before load() runs, unlike the issue date, so totals reported while stored lines
    // are filled in already reach the other tabs.
    connect(main_->items(), &InvoiceItemsTable::totals_changed, this, &InvoiceDialog::recalculate_totals);
    connect(main_->currency_combo(), &QComboBox::currentTextChanged, this, &InvoiceDialog::recalculate_totals);
}

// A correction has one title whether it is new or stored. Otherwise the stored id chooses the
// first word: a stored purchase opened for reading gives "Edycja Faktura Zakupu [TYLKO DO
// ODCZYTU]". The text is rebuilt on each call, so passing false takes the suffix off again.
void InvoiceDialog::update_title(bool read_only) {
    QString title;
    if (correction_mode()) {
        title = QStringLiteral("Korekta Faktury");
    } else {
        title = (invoice_id_ ? QStringLiteral("Edycja ") : QStringLiteral("Nowa ")) +
                (is_sales() ? QStringLiteral("Faktura Sprzedaży") : QStringLiteral("Faktura Zakupu"));
    }
    const QString suffix = QStringLiteral(" [TYLKO DO ODCZYTU]");
    if (read_only && !title.contains(suffix)) title += suffix;
    setWindowTitle(title);
}

// A sales invoice with both modes on reads "Tryb: Ryczałt | Zwolniony z VAT". With neither on, as
// when a purchase opens, the label is empty.
void InvoiceDialog::show_mode_label() {
    QString text = lump_sum_mode_ ? QStringLiteral("Tryb: Ryczałt") : QString();
    if (exempt_mode_) text += QStringLiteral(" | Zwolniony z VAT");
    mode_label_->setText(text);
}

// The item lines are the single source of the sums. The gross amount is also kept in
// current_gross_ and handed to the payments as their total, and the reverse-charge result goes to
// the annotations.
void InvoiceDialog::recalculate_totals() {
    const ItemTotals t = main_->items()->totals();
    main_->show_totals(t.net, t.gross);
    annotations_->follow_rates(t.reverse_charge);
    current_gross_ = t.gross;
    payments_->set_total(t.gross);
}

// On a sale this records and shows the buyer and stops, because there the exemption follows from
// the user's own company. On a purchase it switches the whole window to the supplier's VAT status,
// in both directions: replacing an exempt supplier with a VAT payer turns the mode off and clears
// the label.
void InvoiceDialog::select_contractor(const Contractor &c) {
    contractor_ = c;
    main_->show_contractor(&c);
    if (is_sales()) return;
    // A purchase takes its VAT treatment from the supplier. Typed lines keep
    // their rates and prices; the supplier presets only what comes after.
    exempt_mode_ = !c.is_vat_payer;
    main_->set_gross_mode(exempt_mode_);
    main_->items()->set_exempt_mode(exempt_mode_);
    annotations_->set_exempt_from_supplier(exempt_mode_);
    mode_label_->setText(exempt_mode_ ? QStringLiteral("Tryb: Wykryto Zwolnienie z VAT (Zakup od nie-vatowca)")
                                      : QString());
    // Run after the mode has changed everywhere, so the totals and payments are worked out under
    // the new treatment.
    recalculate_totals();
}

void InvoiceDialog::choose_contractor() {
    if (!session_) return;
    // The gui:: prefix is needed: inside the class the plain name finds this method, not the free
    // function that opens the choice. When nothing is returned, the current contractor stays.
    if (std::optional<Contractor> c = gui::choose_contractor(this, *session_)) select_contractor(*c);
}

// Accepting, cancelling and Esc all pass through here, so the geometry is stored however the
// dialog ends. It is saved before the base class hides the window.
void InvoiceDialog::done(int result) {
    save_geometry(this, kGeometryKey);
    QDialog::done(result);
}

// Uses the key that done() writes. The screen layout is a parameter, so the fitting can be run for
// a layout other than the current one that the constructor passes.
void InvoiceDialog::fit_to(const ScreenLayout &layout) { fit_to_screen(this, kGeometryKey, QSize(1200, 800), layout); }

}  // namespace tarvalo::gui
