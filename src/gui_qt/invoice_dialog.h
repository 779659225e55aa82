#pragma once
// The one editor for sales and purchase invoices, their duplicates and their
// corrections: three tabs (main data with items and totals, payments, KSeF
// annotations), a banner for the VAT limit and the edit locks, and saving
// through the core's invoice saving. The dialog holds one database session
// from construction to destruction.
#include "database/models.h"
#include "database/session.h"
#include "invoicing/invoice_draft.h"

#include <QDialog>
#include <QStringList>
#include <optional>

class QLabel;
class QPushButton;
class QTabWidget;

namespace tarvalo::gui {

class AnnotationsTab;
class InvoiceMainTab;
class PaymentsTab;
struct ScreenLayout;

class InvoiceDialog : public QDialog {
    Q_OBJECT
public:
    // With none of the ids a new empty invoice; at most one of them is given.
    explicit InvoiceDialog(QWidget *parent = nullptr, InvoiceCategory category = InvoiceCategory::SALES,
                           std::optional<qint64> invoice_id = std::nullopt,
                           std::optional<qint64> duplicated_invoice_id = std::nullopt,
                           std::optional<qint64> corrected_invoice_id = std::nullopt);
    ~InvoiceDialog() override;

    InvoiceCategory category() const { return category_; }
    bool is_sales() const { return category_ == InvoiceCategory::SALES; }
    bool correction_mode() const { return corrected_invoice_id_.has_value(); }
    bool lump_sum_mode() const { return lump_sum_mode_; }
    bool exempt_mode() const { return exempt_mode_; }
    const std::optional<Contractor> &contractor() const { return contractor_; }
    double current_gross() const { return current_gross_; }
    // The id of the stored invoice after a successful save.
    std::optional<qint64> saved_id() const { return saved_id_; }

    InvoiceMainTab *main_tab() const { return main_; }
    PaymentsTab *payments_tab() const { return payments_; }
    AnnotationsTab *annotations_tab() const { return annotations_; }
    QTabWidget *tabs() const { return tabs_; }
    QLabel *banner() const { return banner_; }
    QLabel *mode_label() const { return mode_label_; }
    QPushButton *save_button() const { return save_; }
    QPushButton *cancel_button() const { return cancel_; }
    QPushButton *save_and_send_button() const { return save_send_; }

    // Shows "Zapisz i wyślij do KSeF" (Ctrl+Enter): the list that opened the editor may send.
    void set_send_offered(bool offered);
    // The user saved with "Zapisz i wyślij do KSeF".
    bool send_requested() const { return send_requested_ && saved_id_.has_value(); }
    // Something differs from what the form showed after loading.
    bool has_changes() const;
    // Sizes the window to the screens (the stored size only when it fits).
    void fit_to(const ScreenLayout &layout);

    // Sets the invoice's contractor; for a purchase it also sets the VAT treatment.
    void select_contractor(const Contractor &c);
    // A new number for the issue date; `silent` false tells the user what it did.
    void propose_number(bool silent);
    void recalculate_totals();
    // Everything the form holds, as saving reads it.
    InvoiceDraft collect_draft() const;

signals:
    // A fetched NBP rate has been filled in (or a failure told): the button is enabled again.
    void nbp_rate_done();

public slots:
    void save();
    void save_and_send();
    // Asks "Odrzucić zmiany?" before a changed form is thrown away.
    void reject() override;
    // Fetches the NBP rate for the tax point without blocking the window.
    void fetch_nbp_rate();
    void choose_contractor();
    void done(int result) override;

protected:
    // Enter moves to the next field (in the item table: the next row), never saves.
    void keyPressEvent(QKeyEvent *event) override;

private:
    void add_editor_keys();
    QStringList state() const;
    void read_company();
    void build();
    void update_title(bool read_only);
    void show_mode_label();
    void load();
    void fill(const InvoiceDraft &draft);
    void focus_field(int field, int row);
    void check_vat_limit();
    void check_edit_locks();

    InvoiceCategory category_;
    std::optional<qint64> invoice_id_, duplicated_invoice_id_, corrected_invoice_id_;
    std::optional<Session> session_;
    std::optional<CompanyConfig> config_;
    std::vector<VatRate> vat_rates_;
    std::vector<LumpSumRate> lump_sum_rates_;
    bool lump_sum_mode_ = false;
    bool exempt_mode_ = false;
    std::optional<Contractor> contractor_;
    double current_gross_ = 0.0;
    std::optional<qint64> saved_id_;
    struct Pending;
    std::unique_ptr<Pending> pending_;  // loading state and the pending number proposal

    QTabWidget *tabs_ = nullptr;
    InvoiceMainTab *main_ = nullptr;
    PaymentsTab *payments_ = nullptr;
    AnnotationsTab *annotations_ = nullptr;
    QLabel *banner_ = nullptr;
    QLabel *mode_label_ = nullptr;
    QPushButton *save_ = nullptr;
    QPushButton *cancel_ = nullptr;
    QPushButton *save_send_ = nullptr;
    QStringList shown_state_;
    bool send_requested_ = false;
};

}  // namespace tarvalo::gui
