#pragma once
// The invoice page: the template "templates/invoice_template.html" filled with
// fragments built from a stored invoice. The same page is shown, printed and
// written to PDF; building it needs no widgets.
#include "database/models.h"
#include "database/session.h"

#include <QImage>
#include <QList>
#include <QString>
#include <optional>
#include <vector>

namespace tarvalo::presentation {

// Everything one page is built from.
struct InvoicePageData {
    Invoice invoice;
    std::vector<InvoiceItem> items;  // in line order
    std::vector<InvoicePaymentBreakdown> payments;
    std::optional<Contractor> contractor;
    CompanyConfig company;
    std::optional<Invoice> parent;          // the corrected invoice
    std::vector<InvoiceItem> parent_items;  // its lines, for the before/after figures
    QString xml_at_start;  // the FA(3) document as stored when rendering began
    QDate duplicate_day;   // valid: the page is a duplicate of the stored invoice issued that day
};

// A verification code on the page: the picture's address in the HTML, its link
// and the raster picture (printing redraws it from the link with sharp modules).
struct PageCode {
    QString data_url;
    QString link;
    QImage image;
};

struct InvoicePage {
    QString html;
    QList<PageCode> codes;
};

// Reads the invoice, its lines, payment parts, contractor and corrected invoice.
// nullopt when the invoice does not exist.
std::optional<InvoicePageData> load_page_data(Session &session, qint64 invoice_id, const CompanyConfig &company);

// Renders the page. The verification codes need the FA(3) document: a sale
// without one gets it generated and stored through `session` first.
InvoicePage render_invoice_page(Session &session, InvoicePageData &data);

// The page from data whose document is already settled (`data.invoice.ksef_xml`).
InvoicePage build_invoice_page(const InvoicePageData &data);

// Where the page template is looked for.
QString template_path();

}  // namespace tarvalo::presentation
