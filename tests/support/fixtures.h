#pragma once
// Stored data for tests: a company, contractors and invoices of the common
// kinds (payment methods, exemption, reverse charge, corrections, foreign
// buyer, long and annotated invoices), written through a session into a fresh
// database. Each builder returns a record that the caller may change before
// storing it.
#include "database/models.h"
#include "database/session.h"

#include <map>
#include <optional>
#include <vector>

namespace tarvalo::test {

// A VAT-paying company with address, bank, registers and every footer text.
CompanyConfig sample_company();
// The same company without KRS, REGON, BDO, share capital, court or extra footer.
CompanyConfig bare_company();
CompanyConfig insert_company(Session &s, CompanyConfig c = sample_company());

Contractor domestic_contractor();
// A German buyer known by name and address only.
Contractor foreign_contractor_without_nip();
Contractor insert_contractor(Session &s, Contractor c);

InvoiceItem make_item(const QString &name, double quantity, double net_price, double vat_rate,
                      const QString &vat_rate_name = QString());

// An invoice of one 23 % item of `gross`, written straight to the database
// (committed); a correction of `parent` when that is set.
Invoice insert_one_item_invoice(const QString &number, qint64 contractor_id, double gross, double paid,
                                std::optional<qint64> parent, InvoiceCategory category, const QDateTime &issued);

enum class InvoiceKind {
    Cash,                 // "Gotówka", paid
    Transfer,             // "Przelew", unpaid, deadline
    Mixed,                // 100.00 cash + 23.00 transfer
    CardAndCash,          // 50.00 cash + 73.00 card
    Exempt,               // VAT-exempt sale at "zw"
    ReverseCharge,        // 0 % at "oo", reverse charge annotation
    SplitPayment,         // split payment, two accounts in the account text
    CorrectionWithKsef,   // corrects a sent invoice (parent with a KSeF number)
    CorrectionWithoutKsef,// corrects an invoice that never went to KSeF
    ForeignBuyer,         // EUR sale to foreign_contractor_without_nip()
    ManyLines,            // 40 lines at every rate, with index, PKWiU, GTU, descriptions
    NotesAndFooter,       // notes over two lines, order and contract references
};
const std::vector<InvoiceKind> &all_invoice_kinds();
const char *invoice_kind_name(InvoiceKind kind);

struct InvoiceDraft {
    Invoice invoice;
    std::vector<InvoiceItem> items;
    std::vector<InvoicePaymentBreakdown> payments;
};

// A sale of the given kind with the parties' snapshots filled. Corrections
// point at `parent` (set its id, number and KSeF number first).
InvoiceDraft invoice_draft(InvoiceKind kind, const CompanyConfig &company, const Contractor &buyer,
                           const QString &number, const Invoice *parent = nullptr);

// Stores the invoice with totals computed from its items (unrounded), then its
// items and payment parts; returns the stored invoice.
Invoice insert_invoice(Session &s, InvoiceDraft &draft);

struct FixtureSet {
    CompanyConfig company;
    Contractor domestic;
    Contractor foreign;
    std::map<InvoiceKind, Invoice> invoices;  // corrections' parents are stored too
};
// One company, both contractors and one invoice of every kind, committed.
FixtureSet insert_fixture_set(Session &s, const CompanyConfig &company = sample_company());

}  // namespace tarvalo::test
