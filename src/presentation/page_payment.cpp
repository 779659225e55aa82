// The payment part of the invoice page: method, deadline, account, the parts
// of a mixed payment, the verification codes, notes and the paid stamp.
#include "database/snapshots.h"
#include "presentation/page_fragments.h"

namespace tarvalo::presentation::fragments {

namespace {
// Looks for the word anywhere in the lowercased method, so "Karta płatnicza" counts as paid at
// once. fromUtf8 is needed for the Polish letter in the first word.
bool paid_at_once(const QString &method) {
    const QString m = method.toLower();
    for (const char *w : {"gotówka", "karta", "cash", "blik"})
        if (m.contains(QString::fromUtf8(w))) return true;
    return false;
}

// Lists the parts of a payment made in several ways. It applies when the method name says so or
// when there is more than one part, and returns nothing if no parts are recorded.
QString details_list(const InvoicePageData &d) {
    const Invoice &inv = d.invoice;
    const QString method = inv.payment_method.toLower();
    const bool mixed = method.contains(QLatin1String("miesza")) || method.contains(QLatin1String("wiele")) ||
                       d.payments.size() > 1;
    if (!mixed || d.payments.empty()) return {};
    const QString cur = currency_of(inv);
    QString items;
    for (const InvoicePaymentBreakdown &p : d.payments) {
        // Whether a part reads as paid follows from its method alone; the invoice's own paid flag
        // is not consulted.
        const bool paid = paid_at_once(p.payment_method);
        QDateTime when = p.payment_deadline;
        // Without a date of its own, a part paid at once takes the paid date, or else the issue
        // date, and a part still due takes the invoice's deadline.
        if (!when.isValid()) when = paid ? (inv.paid_date.isValid() ? inv.paid_date : inv.date_issue) : inv.payment_deadline;
        items += QStringLiteral("<li>%1 - %2 (%3: %4)</li>")
                     .arg(money(p.amount.value_or(0.0), cur), html_text(p.payment_method),
                          paid ? QStringLiteral("Zapłacono") : QStringLiteral("Do zapłaty"), date_text(when));
    }
    return QStringLiteral("<div style=\"font-size: 9pt;\"><b>Szczegóły płatności:</b><ul>%1</ul></div>").arg(items);
}
}  // namespace

// Lays out two columns: payment data, the parts and the verification codes on the left, notes and
// the paid stamp on the right. codes_html is inserted as ready markup.
QString payment_block(const InvoicePageData &d, const QString &codes_html) {
    const Invoice &inv = d.invoice;
    const CompanyConfig &c = d.company;
    QString account = inv.bank_account_number, bank_name, swift;
    // The company's own account data may fill gaps only on a sale, where the company is the one
    // being paid. On a purchase the account is the seller's, so a blank one stays a dash, and no
    // bank or SWIFT is printed.
    if (is_sale(inv)) {
        const QString frozen_account = snapshot_text(inv.seller_snapshot, QStringLiteral("bank_account"));
        // The account on the invoice comes first, then the one frozen in the seller snapshot, then
        // today's setting. The bank name follows the same order without the first step.
        if (account.trimmed().isEmpty()) account = frozen_account.trimmed().isEmpty() ? c.bank_account : frozen_account;
        bank_name = snapshot_text(inv.seller_snapshot, QStringLiteral("bank_name"));
        if (bank_name.trimmed().isEmpty()) bank_name = c.bank_name;
        swift = c.swift_code;
    }
    if (account.trimmed().isEmpty()) account = QStringLiteral("-");
    QString left = QStringLiteral("<b>Sposób płatności:</b> %1<br><b>Termin płatności:</b> %2<br><b>Konto bankowe:</b> %3")
                       .arg(html_text(inv.payment_method.isEmpty() ? QStringLiteral("Przelew") : inv.payment_method),
                            date_text(inv.payment_deadline), html_text(account));
    if (!bank_name.trimmed().isEmpty()) left += QStringLiteral("<br><b>Bank:</b> ") + html_text(bank_name);
    if (!swift.trimmed().isEmpty()) left += QStringLiteral("<br><b>SWIFT: </b>") + html_text(swift);
    left += details_list(d) + codes_html;

    QString right;
    if (!inv.notes.trimmed().isEmpty()) right += QStringLiteral("<b>Uwagi:</b><br>") + html_text(inv.notes);
    // Added even without notes, so the right cell is not empty and the stamp starts on a new line.
    right += QStringLiteral("<br>");
    if (inv.is_paid)
        // A one-cell table: the page renderer draws borders on tables, not on inline text.
        right += QStringLiteral("<table class=\"paid-stamp\" cellspacing=\"0\" cellpadding=\"0\" "
                                "style=\"border: 2px solid black; border-collapse: collapse;\"><tr>"
                                "<td style=\"font-weight: bold; color: black; padding: 2px 5px; "
                                "border: 2px solid black;\">ZAPŁACONO</td></tr></table>");
    return QStringLiteral("<div class=\"payment-section\"><table width=\"100%\" cellspacing=\"0\" cellpadding=\"0\"><tr>"
                          "<td width=\"50%\" valign=\"top\">%1</td><td width=\"50%\" valign=\"top\">%2</td>"
                          "</tr></table></div>")
        .arg(left, right);
}

}  // namespace tarvalo::presentation::fragments
