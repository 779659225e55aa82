// The items table, the VAT summary and what the law wants printed beside them
// (exemption basis, margin procedure, reverse charge, VAT in PLN, corrections).
#include "logic/money.h"
#include "presentation/page_fragments.h"
#include "presentation/stored_xml.h"

namespace tarvalo::presentation::fragments {

// The values of all lines are computed in one call and matched to the items by position, so both
// lists must stay in the same order.
QString items_rows(const InvoicePageData &d) {
    const Invoice &inv = d.invoice;
    const bool margin = inv.type == InvoiceType::MARZA;
    const std::vector<LineAmounts> values = line_amounts(d.items, inv);
    const bool net_priced = pricing_of(inv) == Pricing::Net;
    QString out;
    int n = 0;
    for (const InvoiceItem &it : d.items) {
        // Read before the increment: n is the zero-based index here and the printed, one-based
        // line number below.
        const LineAmounts &value = values[size_t(n)];
        ++n;
        const double net = value.net.to_double();
        const double vat = value.vat.to_double();
        // A net price as typed, to its last place; a gross-priced line's net price is derived.
        const QString price = net_priced ? format_exact(it.net_price, kPricePlaces) : amount(it.net_price);
        const bool has_description = !it.description_key.isEmpty() || !it.description_value.isEmpty() ||
                                     (!it.pkwiu.isEmpty() && it.pkwiu != QLatin1String("ZW"));
        // One flag drives the row's class, the missing bottom border and the second row further
        // down, so that an item and its description read as one block.
        const QString open = has_description ? QStringLiteral("<tr class=\"main-row\">") : QStringLiteral("<tr>");
        const QString nb = has_description ? QStringLiteral(" style=\"border-bottom: none;\"") : QString();
        // The content is inserted as it is, so stored texts must pass through html_text first. The
        // arguments are filled in by one arg call, which keeps a "%2" inside a product name from
        // being taken for a placeholder.
        auto cell = [&nb](const QString &cls, const QString &content) {
            return QStringLiteral("<td class=\"%1\"%2>%3</td>").arg(cls, nb, content);
        };
        out += open + cell(QStringLiteral("center-col"), QString::number(n)) +
               cell(QStringLiteral("name-col"), QStringLiteral("<b>") + html_text(it.product_name) + QStringLiteral("</b>")) +
               cell(QStringLiteral("center-col"), html_text(it.sku)) + cell(QStringLiteral("center-col"), html_text(it.pkwiu)) +
               cell(QStringLiteral("center-col"), quantity_text(it.quantity.value_or(0.0))) +
               cell(QStringLiteral("center-col"), html_text(it.unit)) + cell(QStringLiteral("num-col"), price) +
               cell(QStringLiteral("num-col"), amount(net)) + cell(QStringLiteral("center-col"), html_text(rate_text(it, inv))) +
               cell(QStringLiteral("num-col"), margin ? QStringLiteral("-") : amount(vat)) +
               cell(QStringLiteral("num-col"), amount(value.gross.to_double())) + QStringLiteral("</tr>");
        if (has_description) {
            QString text;
            if (!it.description_key.isEmpty() || !it.description_value.isEmpty())
                text = html_text(it.description_key) + QStringLiteral(": ") + html_text(it.description_value);
            // One empty cell under the line number plus a span of ten makes the eleven columns of
            // the main row; a column added there has to widen the span here.
            out += QStringLiteral("<tr class=\"desc-row\"><td></td><td colspan=\"10\">%1</td></tr>").arg(text);
        }
    }
    return out;
}

// Prints one row per rate text from rate_sums and then its last entry as the total. On a margin
// invoice the VAT cells hold a dash in both places, as they do in items_rows.
QString vat_rows(const InvoicePageData &d) {
    const QString cur = currency_of(d.invoice);
    const bool margin = d.invoice.type == InvoiceType::MARZA;
    const std::vector<RateSum> sums = rate_sums(d.items, d.invoice);
    QString out;
    for (size_t i = 0; i + 1 < sums.size(); ++i) {
        const RateSum &s = sums[i];
        out += QStringLiteral("<tr><td class=\"label\">%1</td><td class=\"num-col\">%2</td><td class=\"num-col\">%3</td>"
                              "<td class=\"num-col\">%4</td></tr>")
                   .arg(html_text(s.rate), money(s.net, cur), margin ? QStringLiteral("-") : money(s.vat, cur),
                        money(s.gross, cur));
    }
    const RateSum &t = sums.back();
    const QString top = QStringLiteral(" style=\"border-top: 2px solid black; font-weight: bold;\"");
    // The border style fills %4 in all four cells, so the line above the total runs across the
    // whole table.
    out += QStringLiteral("<tr class=\"total-row\"><td class=\"label\"%4><b>RAZEM</b></td><td class=\"num-col\"%4><b>%1</b></td>"
                          "<td class=\"num-col\"%4><b>%2</b></td><td class=\"num-col\"%4><b>%3</b></td></tr>")
               .arg(money(t.net, cur), margin ? QStringLiteral("-") : money(t.vat, cur), money(t.gross, cur), top);
    return out;
}

namespace {
// Blanks around the type and its letter case do not matter: " uzywane " still gives the wording
// for used goods. An empty or unknown type falls back to the general wording.
QString margin_wording(const QString &type) {
    const QString t = type.trimmed().toUpper();
    if (t == QLatin1String("UZYWANE")) return QStringLiteral("procedura marży – towary używane");
    if (t == QLatin1String("DZIELA")) return QStringLiteral("procedura marży – dzieła sztuki");
    if (t == QLatin1String("ANTYKI")) return QStringLiteral("procedura marży – przedmioty kolekcjonerskie i antyki");
    if (t == QLatin1String("TURYSTYKA")) return QStringLiteral("procedura marży dla biur podróży");
    return QStringLiteral("procedura marży");
}

// The exemption basis as the document states it, else as the invoice or the
// company gives it.
QString exemption_basis(const InvoicePageData &d) {
    // The first of the three elements with a non-blank text wins and the later sources are not
    // consulted. The result is raw text; tax_notes escapes it. The fixed article at the end keeps
    // the note from being printed without a basis.
    for (const char *e : {"P_19A", "P_19B", "P_19C"}) {
        const QString v = element_at_path(d.invoice.ksef_xml, QStringLiteral("Fa/Adnotacje/Zwolnienie/") + QLatin1String(e));
        if (!v.trimmed().isEmpty()) return v;
    }
    if (!d.invoice.exemption_basis.trimmed().isEmpty()) return d.invoice.exemption_basis;
    if (!d.company.vat_exemption_basis.trimmed().isEmpty()) return d.company.vat_exemption_basis;
    return QStringLiteral("Art. 43 ust. 1");
}
}  // namespace

// Collects the notes in print order and joins them with line breaks into one table cell.
QString tax_notes(const InvoicePageData &d) {
    const Invoice &inv = d.invoice;
    QStringList notes;
    bool exempt = inv.is_exempt;
    bool reverse = inv.is_reverse_charge;
    // A single line can require a note even when the invoice's own flag is off: with one line at
    // 23% and one "ZW" line, the exemption basis is still printed.
    for (const InvoiceItem &it : d.items) {
        const QString r = rate_text(it, inv);
        exempt = exempt || r == QLatin1String("ZW");
        reverse = reverse || r == u"odwrotne obciążenie";
    }
    // The margin wording takes the place of the exemption basis, because rate_text and the flags
    // could otherwise call for both. The reverse charge note below is independent and can follow
    // either.
    if (inv.type == InvoiceType::MARZA || !inv.margin_procedure_type.trimmed().isEmpty())
        notes << QStringLiteral("<b>%1</b>").arg(html_text(margin_wording(inv.margin_procedure_type)));
    else if (exempt)
        notes << QStringLiteral("Podstawa zwolnienia z VAT: <b>%1</b>").arg(html_text(exemption_basis(d)));
    if (reverse) notes << QStringLiteral("<b>odwrotne obciążenie</b>");
    const QString cur = currency_of(inv);
    // Ignoring case keeps an invoice stored with "pln" from being treated as one in a foreign
    // currency. Margin invoices are left out, as their VAT is not shown in the tables either.
    if (cur.compare(QLatin1String("PLN"), Qt::CaseInsensitive) != 0 && inv.type != InvoiceType::MARZA) {
        const double rate = inv.currency_rate.value_or(0.0);
        const QString table = inv.currency_table_number.trimmed();
        // The text brings its own leading space, so a missing date leaves no gap in the sentence.
        const QString day = inv.currency_date.isValid() ? QStringLiteral(" z dnia ") + date_text(inv.currency_date)
                                                        : QString();
        // A rate from a named NBP table says so; a rate typed without one is only the rate used.
        if (!table.isEmpty())
            notes << QStringLiteral("Kurs NBP 1 %1 = %2 PLN%3, tabela nr %4")
                         .arg(html_text(cur), format_money_pl(rate, 4), day, html_text(table));
        else
            notes << QStringLiteral("Kurs przeliczenia: 1 %1 = %2 PLN%3").arg(html_text(cur), format_money_pl(rate, 4), day);
        // With 98.90 of converted VAT at 23% and 34.40 at 8%, the note lists "23%: 98,90 zł, 8%:
        // 34,40 zł" and gives 133,30 zł as the total.
        const std::vector<RateSum> sums = rate_sums(d.items, inv);
        QStringList per_rate;
        for (size_t i = 0; i + 1 < sums.size(); ++i)
            per_rate << QStringLiteral("%1: %2").arg(html_text(sums[i].rate), money(sums[i].vat_pln, QStringLiteral("PLN")));
        notes << QStringLiteral("Kwota podatku w PLN: %1 (razem <b>%2</b>)")
                     .arg(per_rate.join(QStringLiteral(", ")), money(sums.back().vat_pln, QStringLiteral("PLN")));
    }
    // Without notes there is no table at all, not an empty frame.
    if (notes.isEmpty()) return {};
    return QStringLiteral("<table class=\"tax-notes\" width=\"100%\" cellspacing=\"0\" cellpadding=\"0\"><tr><td>%1</td></tr>"
                          "</table>")
        .arg(notes.join(QStringLiteral("<br>")));
}

// Compares the corrected invoice with the correction rate by rate, in three lines each: before,
// after and difference. Without a loaded parent there is nothing to compare, so the result is
// empty. Each side is summed with its own invoice, since the rate texts depend on that invoice's
// type and flags.
QString correction_table(const InvoicePageData &d) {
    if (d.invoice.type != InvoiceType::KOREKTA || !d.parent) return {};
    const QString cur = currency_of(d.invoice);
    const std::vector<RateSum> before = rate_sums(d.parent_items, *d.parent);
    const std::vector<RateSum> after = rate_sums(d.items, d.invoice);
    QStringList rates;  // the rates of the corrected invoice, then the new ones
    // The last entry of each list is its total and is skipped. With 23% and 8% before, and 23% and
    // 5% after, the rows are 23%, 8%, 5% and then RAZEM.
    for (size_t i = 0; i + 1 < before.size(); ++i) rates << before[i].rate;
    for (size_t i = 0; i + 1 < after.size(); ++i)
        if (!rates.contains(after[i].rate)) rates << after[i].rate;
    rates << QStringLiteral("RAZEM");
    // The total is taken by position, not by searching for its text. A rate that occurs on one
    // side only gets zeros on the other, so an added rate shows its full amount as the difference
    // and a dropped one its full negative.
    auto find = [](const std::vector<RateSum> &v, const QString &rate, bool total) {
        if (total) return v.back();
        for (size_t i = 0; i + 1 < v.size(); ++i)
            if (v[i].rate == rate) return v[i];
        return RateSum{rate};
    };
    QString rows;
    for (qsizetype r = 0; r < rates.size(); ++r) {
        const bool total = r == rates.size() - 1;
        const RateSum b = find(before, rates[r], total), a = find(after, rates[r], total);
        // After minus before: net 100.00 and VAT 23.00 corrected to 80.00 and 18.40 give -20.00,
        // -4.60 and a gross of -24.60. The PLN figure stays at zero because this table does not
        // print it.
        const RateSum diff{rates[r], a.net - b.net, a.vat - b.vat, a.gross - b.gross};
        const QString cls = total ? QStringLiteral(" class=\"total-row\"") : QString();
        // Builds one of a rate's three lines. The rate text stands only in the first, so the three
        // read as a group; the difference is set in bold.
        auto line = [&](const QString &what, const RateSum &s, bool first, bool bold) {
            const QString o = bold ? QStringLiteral("<b>") : QString(), c = bold ? QStringLiteral("</b>") : QString();
            return QStringLiteral("<tr%1><td class=\"label\">%2</td><td>%3</td><td class=\"num-col\">%4</td>"
                                  "<td class=\"num-col\">%5</td><td class=\"num-col\">%6</td></tr>")
                .arg(cls, first ? o + html_text(rates[r]) + c : QString(), what, o + money(s.net, cur) + c,
                     o + money(s.vat, cur) + c, o + money(s.gross, cur) + c);
        };
        rows += line(QStringLiteral("przed korektą"), b, true, false) + line(QStringLiteral("po korekcie"), a, false, false) +
                line(QStringLiteral("różnica"), diff, false, true);
    }
    return QStringLiteral("<h3 class=\"section-title\">Korekta wartości według stawek</h3>"
                          "<table class=\"correction-table\" width=\"100%\" cellspacing=\"0\" cellpadding=\"3\">"
                          "<tr><th>Stawka</th><th>Wartości</th><th>Netto</th><th>VAT</th><th>Brutto</th></tr>%1</table>")
        .arg(rows);
}

}  // namespace tarvalo::presentation::fragments
