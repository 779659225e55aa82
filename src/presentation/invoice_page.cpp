/*
 * Turns a stored invoice into an HTML page and the QR codes shown on it. load_page_data gathers
 * the rows into an InvoicePageData, render_invoice_page makes sure a document exists when codes
 * are due, and build_invoice_page fills the template with fragments made from that data. The order
 * matters: the codes are computed from the invoice's ksef_xml, which the rendering step may only
 * just have filled, while xml_at_start keeps the text as it was at loading.
 */
#include "presentation/invoice_page.h"

#include "database/relations.h"
#include "logic/date_text.h"
#include "logic/money.h"
#include "logic/number_utils.h"
#include "logic/resources.h"
#include "presentation/invoice_codes.h"
#include "presentation/invoice_document.h"
#include "presentation/page_fragments.h"
#include "presentation/page_template.h"
#include "presentation/qr_code.h"
#include "presentation/stored_xml.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <algorithm>

Q_LOGGING_CATEGORY(lcInvoicePage, "presentation.page")

namespace tarvalo::presentation {

using namespace fragments;

namespace fragments {

// Types without a case of their own, and a missing type, print as an ordinary VAT invoice.
QString title(const Invoice &invoice) {
    switch (invoice.type.value_or(InvoiceType::VAT)) {
    case InvoiceType::KOREKTA: return QStringLiteral("FAKTURA KORYGUJĄCA");
    case InvoiceType::ZALICZKA: return QStringLiteral("FAKTURA ZALICZKOWA");
    default: return QStringLiteral("FAKTURA VAT");
    }
}

// Several flags share one line: cash accounting with split payment gives "Metoda kasowa, Mechanizm
// podzielonej płatności". With no flag set there is no div at all.
QString method_label(const Invoice &invoice) {
    QStringList labels;
    if (invoice.is_cash_accounting) labels << QStringLiteral("Metoda kasowa");
    if (invoice.is_self_billing) labels << QStringLiteral("Samofakturowanie");
    if (invoice.is_reverse_charge) labels << QStringLiteral("Odwrotne obciążenie");
    if (invoice.is_split_payment) labels << QStringLiteral("Mechanizm podzielonej płatności");
    if (labels.isEmpty()) return {};
    return QStringLiteral("<div class=\"method-label\">%1</div>").arg(labels.join(QStringLiteral(", ")));
}

QString dates_table(const InvoicePageData &d) {
    const Invoice &inv = d.invoice;
    // The value goes in as ready markup, so free text must pass through html_text before it gets
    // here. The three strings are substituted in a single arg call, so a "%1" inside an invoice's
    // text is not taken for a placeholder.
    auto row = [](const QString &label, const QString &value, const QString &style = {}) {
        const QString s = style.isEmpty() ? QString() : QStringLiteral(" style=\"%1\"").arg(style);
        return QStringLiteral("<tr><td class=\"invoice-info-label\"%3>%1</td><td%3>%2</td></tr>").arg(label, value, s);
    };
    QString place = inv.place_of_issue;
    if (place.trimmed().isEmpty() && !d.xml_at_start.isEmpty()) place = element_on_line(d.xml_at_start, QStringLiteral("P_1M"));
    QString out = row(QStringLiteral("Data wystawienia:"), date_text(inv.date_issue));
    if (d.duplicate_day.isValid())
        out += row(QStringLiteral("Data wystawienia duplikatu:"), html_text(format_date_pl(d.duplicate_day)));
    // A supply over a period names the period rather than one day.
    if (inv.date_period_start.isValid()) {
        // A period with no end closes on the sale date: a start of 1 March and a sale date of 31
        // March print as that whole month.
        const QDateTime end = inv.date_period_end.isValid() ? inv.date_period_end : inv.date_sale;
        out += row(QStringLiteral("Okres:"), date_text(inv.date_period_start) + QStringLiteral(" – ") + date_text(end));
    } else {
        out += row(QStringLiteral("Data sprzedaży:"), date_text(inv.date_sale));
    }
    out += row(QStringLiteral("Miejsce wystawienia:"), html_text(place));
    if (!d.xml_at_start.isEmpty()) {
        // Read from the text as loaded, so a document generated during this rendering adds no
        // "System" row; the row can appear once the invoice is loaded again.
        const QString system = element_on_line(d.xml_at_start, QStringLiteral("SystemInfo"));
        if (!system.isNull())
            out += row(QStringLiteral("System:"),
                       QStringLiteral("<span style=\"font-size: 8pt; color: gray;\">%1</span>").arg(html_text(system)));
    }
    const QString sub = QStringLiteral("padding-left: 10px; font-size: 90%;");
    // The order date is printed only beneath an order number; a date on its own is left out. The
    // contract below follows the same rule.
    if (!inv.transaction_order_number.isEmpty()) {
        out += row(QStringLiteral("Zamówienie:"), html_text(inv.transaction_order_number));
        if (inv.transaction_order_date.isValid())
            out += row(QStringLiteral("Data zamówienia:"), date_text(inv.transaction_order_date), sub);
    }
    if (!inv.transaction_contract_number.isEmpty()) {
        out += row(QStringLiteral("Umowa:"), html_text(inv.transaction_contract_number));
        if (inv.transaction_contract_date.isValid())
            out += row(QStringLiteral("Data umowy:"), date_text(inv.transaction_contract_date), sub);
    }
    if (inv.type == InvoiceType::KOREKTA) {
        out += row(QStringLiteral("Przyczyna:"), html_text(inv.correction_reason), QStringLiteral("color: #B00;"));
        // The corrected invoice by number and date, and by KSeF number when it has one.
        QString number = inv.related_invoice_number;
        // What the correction itself records wins over the parent's data, and the parent may be
        // absent altogether, so each use of it is guarded.
        if (number.isEmpty() && d.parent) number = d.parent->number;
        QString ksef = inv.related_ksef_number;
        if (ksef.isEmpty() && d.parent) ksef = d.parent->ksef_number;
        if (!number.isEmpty()) out += row(QStringLiteral("Do faktury:"), html_text(number));
        QString corrected_date = d.parent ? date_text(d.parent->date_issue) : QString();
        // For the date the order is reversed: the parent's issue date first, then the one in the
        // document. This reads the current ksef_xml, not xml_at_start, so a document generated a
        // moment ago serves too.
        if (corrected_date.isEmpty())
            corrected_date = element_at_path(inv.ksef_xml, QStringLiteral("Fa/DaneFaKorygowanej/DataWystFaKorygowanej"));
        if (!corrected_date.isEmpty()) out += row(QStringLiteral("Z dnia:"), html_text(corrected_date));
        if (!ksef.isEmpty())
            out += row(QStringLiteral("Do faktury KSeF:"),
                       QStringLiteral("<span style=\"font-size: 8pt;\">%1</span>").arg(html_text(ksef)));
    }
    return out;
}

QString annotations_page(const Invoice &inv) {
    auto answer = [](bool yes) { return yes ? QStringLiteral("1. Tak") : QStringLiteral("2. Nie"); };
    const QString table =
        QStringLiteral("<table class=\"annotations-table\" width=\"100%\" cellspacing=\"0\" cellpadding=\"4\">"
                       "<tr><th>Metoda kasowa</th><th>Samofakturowanie</th><th>Odwrotne obciążenie</th>"
                       "<th>Mechanizm podzielonej płatności</th></tr>"
                       "<tr><td>%1</td><td>%2</td><td>%3</td><td>%4</td></tr></table>")
            .arg(answer(inv.is_cash_accounting), answer(inv.is_self_billing), answer(inv.is_reverse_charge),
                 answer(inv.is_split_payment));
    // Each pair holds a statement and whether it is true. Statements that deny something take the
    // negated flag: with is_new_transport_intra false, "Brak wewnątrzwspólnotowej dostawy..." is
    // answered "1. Tak". The triangular one is worded positively, so its flag goes in as it is;
    // negating it as well would print the opposite.
    const QList<QPair<QString, bool>> statements{
        {QStringLiteral("Znacznik braku dostawy towarów lub świadczenia usług zwolnionych od podatku na podstawie art. 43 "
                        "ust. 1, art. 113 ust. 1 i 9 ustawy albo przepisów wydanych na podstawie art. 82 ust. 3 ustawy lub "
                        "na podstawie innych przepisów - "),
         !inv.is_exempt},
        {QStringLiteral("Brak wewnątrzwspólnotowej dostawy nowych środków transportu - "), !inv.is_new_transport_intra},
        {QStringLiteral("VAT: Faktura WE uproszczona na mocy art. 135-138 ustawy o ptu. Podatek z tytułu dokonanej dostawy "
                        "zostanie rozliczony przez ostatniego w kolejności podatnika podatku od wartości dodanej: "),
         inv.is_triangular},
        {QStringLiteral("Brak wystąpienia procedur marży, o których mowa w art. 119 lub art. 120 ustawy: "),
         inv.type != InvoiceType::MARZA},
    };
    QString list;
    for (qsizetype i = 0; i < statements.size(); ++i) {
        const QString style = i ? QStringLiteral(" style=\"margin-top: 5px;\"") : QString();
        list += QStringLiteral("<li%1>%2<b>%3</b></li>").arg(style, statements[i].first, answer(statements[i].second));
    }
    return QStringLiteral("<div class=\"page-break\"><h2>Adnotacje</h2>%1<ul class=\"annotations-list\">%2</ul></div>")
        .arg(table, list);
}

}  // namespace fragments

QString template_path() { return resource_path(QStringLiteral("templates/invoice_template.html")); }

// Gives nullopt when no invoice has this id. The data is a set of copies, so later changes to it
// do not reach the rows by themselves.
std::optional<InvoicePageData> load_page_data(Session &session, qint64 invoice_id, const CompanyConfig &company) {
    std::optional<Invoice> invoice = session.get<Invoice>(invoice_id);
    if (!invoice) return std::nullopt;
    InvoicePageData d;
    d.invoice = *invoice;
    d.company = company;
    d.items = items_of(session, invoice_id);
    // Line order, as the FA(3) document numbers its lines.
    std::stable_sort(d.items.begin(), d.items.end(),
                     [](const InvoiceItem &a, const InvoiceItem &b) { return a.index.value_or(0) < b.index.value_or(0); });
    d.payments = payment_breakdowns_of(session, invoice_id);
    d.contractor = contractor_of(session, d.invoice);
    d.parent = parent_of(session, d.invoice);
    // Without a parent parent_items stays empty, so code that compares with it must test d.parent
    // first, as due_amount does.
    if (d.parent) {
        d.parent_items = items_of(session, d.parent->id);
    }
    // Taken here, before render_invoice_page can fill ksef_xml, so the fragments can still tell
    // what the invoice held when it was loaded.
    d.xml_at_start = d.invoice.ksef_xml;
    return d;
}

namespace {
QString comment_text(const QString &s) {
    QString t = s;
    return t.replace(QLatin1String("--"), QLatin1String("- -"));
}

QString code_cell(const PageCode &code, const QString &caption, bool first) {
    const QString pad = first ? QStringLiteral(" style=\"padding-right: 50px;\"") : QString();
    return QStringLiteral("<td valign=\"top\"%1><div align=\"center\"><img src=\"%2\" width=\"150\" height=\"150\"><br>"
                          "<div style=\"font-size: 7pt; font-weight: bold; width: 150px;\">%3</div></div></td>")
        .arg(pad, code.data_url, html_text(caption));
}

// The QR area: both codes with their captions, or a comment naming the fault.
QString codes_area(const InvoicePageData &d, QList<PageCode> &codes) {
    if (!gets_verification_codes(d.invoice)) return {};
    try {
        const VerificationCodes vc = verification_codes(d.invoice, d.company, d.invoice.ksef_xml);
        // Code II is made only after code I, so an empty first link means there is nothing to
        // draw.
        if (vc.link_one.isEmpty()) return {};
        QString cells;
        const PageCode one{{}, vc.link_one, qr_image(vc.link_one, kPreviewQr)};
        // The image is drawn once and kept in two forms: as a data URL for the HTML and as the
        // picture itself in the list handed back with the page.
        codes << PageCode{png_data_url(one.image), one.link, one.image};
        cells += code_cell(codes.back(), vc.caption.isEmpty() ? QStringLiteral("KSeF") : vc.caption, true);
        if (!vc.link_two.isEmpty()) {
            const QImage two = qr_image(vc.link_two, kPreviewQr);
            codes << PageCode{png_data_url(two), vc.link_two, two};
            cells += code_cell(codes.back(), QStringLiteral("CERTYFIKAT"), false);
        }
        return QStringLiteral("<div style=\"margin-top: 5px;\"><table cellspacing=\"0\" cellpadding=\"0\"><tr>%1</tr>"
                              "</table></div>")
            .arg(cells);
    } catch (const std::exception &e) {
        qCWarning(lcInvoicePage).noquote() << "QR Error:" << e.what();
        codes.clear();
        return QStringLiteral("<!-- QR Error: %1 -->").arg(comment_text(QString::fromUtf8(e.what())));
    }
}

// The amount the page asks for: the gross total, or for a correction the change
// it makes, as the amount to pay or to refund.
struct DueAmount {
    double amount = 0.0;
    QString label;
};
// The last entry of rate_sums is taken as the total over all rates, so that list must end with the
// total and must not be empty.
DueAmount due_amount(const InvoicePageData &d) {
    const double gross = rate_sums(d.items, d.invoice).back().gross;
    // A correction whose parent is not at hand has nothing to be compared with and shows its own
    // gross total.
    if (d.invoice.type != InvoiceType::KOREKTA || !d.parent) return {gross, QStringLiteral("Razem do zapłaty:")};
    // The correction's lines count as the state after it, so the difference is what changes hands.
    // A parent of 1000.00 corrected to 800.00 gives -200.00, shown as "Do zwrotu:" 200.00;
    // corrected to 1230.00 it gives "Do zapłaty:" 230.00.
    const double change = gross - rate_sums(d.parent_items, *d.parent).back().gross;
    // Rounding before the comparison keeps a floating-point residue such as -0.0000001 from
    // turning an unchanged total into a refund.
    if (round_money(change) < 0) return {-change, QStringLiteral("Do zwrotu:")};
    return {change, QStringLiteral("Do zapłaty:")};
}

QString duplicate_mark(const InvoicePageData &d) {
    if (!d.duplicate_day.isValid()) return {};
    return QStringLiteral("<div class=\"duplicate-label\">DUPLIKAT</div>");
}

QString heading(const QString &text) {
    return QStringLiteral("<html><body><h2>%1</h2></body></html>").arg(html_text(text));
}
}  // namespace

InvoicePage build_invoice_page(const InvoicePageData &d) {
    InvoicePage page;
    const QString path = template_path();
    QFile file(path);
    // Template faults do not throw: the page becomes a heading that names the fault, with no codes
    // in it.
    if (!QFileInfo::exists(path)) {
        page.html = heading(QStringLiteral("Błąd: Nie znaleziono pliku szablonu %1").arg(path));
        return page;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        page.html = heading(QStringLiteral("Błąd renderowania szablonu: %1").arg(file.errorString()));
        return page;
    }
    const QString tmpl = QString::fromUtf8(file.readAll());
    // Must run before the values are collected: it fills page.codes, and payment_block places the
    // markup it returns.
    const QString codes = codes_area(d, page.codes);
    const DueAmount due = due_amount(d);
    // The company is the seller on a sale and the buyer on a purchase; this flag swaps the two
    // blocks.
    const bool sale = is_sale(d.invoice);
    // The keys are the names fill_template looks up for the template, so renaming one means
    // changing the HTML file as well. The duplicate mark has no key of its own and goes in front
    // of the method label. The figure and the amount in words both come from due.amount, so a
    // refund of 200.00 is positive in both.
    const QHash<QString, QString> values{
        {QStringLiteral("inv_type_label"), title(d.invoice)},
        {QStringLiteral("inv_number"), html_text(d.invoice.number)},
        {QStringLiteral("method_label"), duplicate_mark(d) + method_label(d.invoice)},
        {QStringLiteral("invoice_dates_table"), dates_table(d)},
        {QStringLiteral("ksef_block"), ksef_block(d)},
        {QStringLiteral("seller_content"), sale ? company_block(d) : counterparty_block(d)},
        {QStringLiteral("buyer_content"), sale ? counterparty_block(d) : company_block(d)},
        {QStringLiteral("items_rows"), items_rows(d)},
        {QStringLiteral("vat_rows"), vat_rows(d)},
        {QStringLiteral("tax_notes"), tax_notes(d)},
        {QStringLiteral("correction_table"), correction_table(d)},
        {QStringLiteral("total_gross_display"), money(due.amount, currency_of(d.invoice))},
        {QStringLiteral("total_label"), due.label},
        {QStringLiteral("amount_in_words"), html_text(amount_to_words(due.amount, currency_of(d.invoice)))},
        {QStringLiteral("payment_block"), payment_block(d, codes)},
        {QStringLiteral("footer_block"), footer_block(d)},
        {QStringLiteral("annotations_page"), annotations_page(d.invoice)},
    };
    page.html = fill_template(tmpl, values);
    return page;
}

InvoicePage render_invoice_page(Session &session, InvoicePageData &data) {
    if (gets_verification_codes(data.invoice)) provide_document(session, data.invoice, data.company);
    return build_invoice_page(data);
}

}  // namespace tarvalo::presentation
