// The parties, the KSeF box and the footer of the invoice page.
#include "database/snapshots.h"
#include "logic/tax_number.h"
#include "presentation/page_fragments.h"
#include "presentation/stored_xml.h"



namespace tarvalo::presentation::fragments {

namespace {
struct Party {
    QString name, address, postal_code, city, nip;
    QString country_code;  // a party of another EU state shows its EU VAT number
};

// The EU number decides label and value together: when eu_vat_number gives nothing, the plain
// number is printed as NIP. The party's fields are escaped here, but registry_line goes in as it
// is, so the caller must have escaped it and put a break in front.
QString party_html(const Party &p, const QString &registry_line = {}) {
    const QString eu = eu_vat_number(p.nip, p.country_code);
    return QStringLiteral("<b>%1</b><br>%2<br>%3 %4<br><br>%5: <b>%6</b>%7")
        .arg(html_text(p.name), html_text(p.address), html_text(p.postal_code), html_text(p.city),
             eu.isEmpty() ? QStringLiteral("NIP") : QStringLiteral("Nr VAT UE"), html_text(eu.isEmpty() ? p.nip : eu),
             registry_line);
}

// The company's own snapshot on this invoice: the seller of a sale, the buyer
// of a purchase.
const OptJson &company_snapshot(const Invoice &inv) { return is_sale(inv) ? inv.seller_snapshot : inv.buyer_snapshot; }
// The mirror of company_snapshot; both hang on is_sale and must change together, or one party
// would appear on both sides. The reference points into the invoice and is valid only as long as
// that is.
const OptJson &counterparty_snapshot(const Invoice &inv) {
    return is_sale(inv) ? inv.buyer_snapshot : inv.seller_snapshot;
}

QString snapshot_name(const OptJson &s) {
    // "company_name" goes first and "name" serves when it is blank.
    const QString company = snapshot_text(s, QStringLiteral("company_name"));
    return company.trimmed().isEmpty() ? snapshot_text(s, QStringLiteral("name")) : company;
}

// A value frozen in the company's snapshot, or today's setting when the
// snapshot does not carry it.
QString frozen(const Invoice &inv, const QString &key, const QString &current) {
    const OptJson &s = company_snapshot(inv);
    // The test is for the key, not for a filled value. A snapshot that holds an empty KRS prints
    // none, even if the settings have one today, so a number entered later does not turn up on an
    // older invoice.
    if (s && s->contains(key)) return snapshot_text(s, key);
    return current;
}
}  // namespace

QString company_block(const InvoicePageData &d) {
    const Invoice &inv = d.invoice;
    const CompanyConfig &c = d.company;
    const OptJson &s = company_snapshot(inv);
    Party p;
    // A non-blank name decides for the whole snapshot. Its address fields are then used even where
    // they are empty, so an old name is never mixed with today's address. The registry numbers
    // below are chosen one by one through frozen instead.
    if (!snapshot_name(s).trimmed().isEmpty()) {
        // The parties as they were when the invoice was issued.
        p = {snapshot_name(s), snapshot_text(s, QStringLiteral("address")),
             snapshot_text(s, QStringLiteral("postal_code")), snapshot_text(s, QStringLiteral("city")),
             snapshot_text(s, QStringLiteral("nip")), QString()};
    } else {
        p = {c.company_name, c.address, c.postal_code, c.city, c.nip, QString()};
    }
    QStringList registry;
    const QString bdo = frozen(inv, QStringLiteral("bdo"), c.bdo), krs = frozen(inv, QStringLiteral("krs"), c.krs),
                  regon = frozen(inv, QStringLiteral("regon"), c.regon);
    if (!bdo.trimmed().isEmpty()) registry << QStringLiteral("BDO: ") + html_text(bdo);
    if (!krs.trimmed().isEmpty()) registry << QStringLiteral("KRS: ") + html_text(krs);
    if (!regon.trimmed().isEmpty()) registry << QStringLiteral("REGON: ") + html_text(regon);
    // The leading break belongs to the line, so without any number no empty line is left under the
    // NIP. With BDO and REGON filled and KRS blank, the two are joined by a single separator.
    const QString line = registry.isEmpty() ? QString() : QStringLiteral("<br>") + registry.join(QStringLiteral(" | "));
    return party_html(p, line);
}

// Takes the snapshot if it has a name, else the contractor's current record, and never a mixture
// of the two.
QString counterparty_block(const InvoicePageData &d) {
    const OptJson &s = counterparty_snapshot(d.invoice);
    const QString name = snapshot_text(s, QStringLiteral("name"));
    Party p;
    if (!name.trimmed().isEmpty()) {
        p = {name, snapshot_text(s, QStringLiteral("address")), snapshot_text(s, QStringLiteral("postal_code")),
             snapshot_text(s, QStringLiteral("city")), snapshot_text(s, QStringLiteral("nip")),
             snapshot_text(s, QStringLiteral("country_code"))};
    } else if (d.contractor) {
        p = {d.contractor->name, d.contractor->address, d.contractor->postal_code, d.contractor->city,
             d.contractor->nip, d.contractor->country_code};
    }
    // The substitutes are set after the source is chosen, so they cover a snapshot without a nip
    // as well as an invoice with neither source.
    if (p.name.trimmed().isEmpty()) p.name = QStringLiteral("Brak danych");
    if (p.nip.trimmed().isEmpty()) p.nip = QStringLiteral("Brak");
    return party_html(p);
}

// Only an invoice with a KSeF number gets the box. The details come from the stored UPO; without
// one, at most the assignment time is known and the other rows keep their dash.
QString ksef_block(const InvoicePageData &d) {
    const Invoice &inv = d.invoice;
    if (inv.ksef_number.trimmed().isEmpty()) return {};
    const QString dash = QStringLiteral("-");
    QString number = inv.ksef_number, session = dash, sent = dash, assigned = dash, receiver = dash, hash = dash;
    if (!inv.upo_xml.trimmed().isEmpty()) {
        auto read = [&](const char *name) {
            // Only a null result turns into the dash; an empty text that is not null is shown
            // empty.
            const QString v = element_on_line(inv.upo_xml, QString::fromLatin1(name));
            return v.isNull() ? dash : v;
        };
        // The number from the UPO replaces the stored one only if it was found, so the first row
        // does not lose its value to a dash.
        if (const QString n = read("NumerKSeFDokumentu"); n != dash) number = n;
        session = read("NumerReferencyjnySesji");
        // A second element name is tried before the session is left as a dash.
        if (session == dash) session = read("NumerReferencyjny");
        sent = read("DataPrzeslaniaDokumentu");
        assigned = read("DataNadaniaNumeruKSeF");
        receiver = read("NazwaPodmiotuPrzyjmujacego");
        hash = read("SkrotDokumentu");
    } else if (inv.upo_datum.isValid()) {
        const QTime t = inv.upo_datum.time();
        assigned = inv.upo_datum.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        // Milliseconds are written as six digits: 45 ms gives 45000, padded to ".045000". A time
        // on the whole second gets no fraction.
        if (t.msec() != 0) assigned += QStringLiteral(".%1").arg(t.msec() * 1000, 6, 10, QLatin1Char('0'));
    }
    // Values are escaped here and must be passed raw. The last row drops its bottom border.
    auto row = [](const QString &label, const QString &value, bool last = false) {
        const QString border = last ? QStringLiteral(" style=\"border-bottom: none;\"") : QString();
        return QStringLiteral("<tr><td class=\"ksef-label\"%3>%1</td><td class=\"ksef-value\"%3>%2</td></tr>")
            .arg(label, html_text(value), border);
    };
    // On a purchase the number is the only row and therefore also the last one; a sale goes on
    // with five more.
    QString rows = row(QStringLiteral("Numer KSeF:"), number, !is_sale(inv));
    if (is_sale(inv)) {
        rows += row(QStringLiteral("Identyfikator Sesji:"), session) + row(QStringLiteral("Data Przesłania:"), sent) +
                row(QStringLiteral("Data Nadania (UPO):"), assigned) +
                row(QStringLiteral("Podmiot Przyjmujący:"), receiver) +
                row(QStringLiteral("Skrót dokumentu:"), hash, true);
    }
    return QStringLiteral("<div class=\"ksef-box\"><table width=\"100%\" cellspacing=\"0\" cellpadding=\"3\">"
                          "<tr><td colspan=\"2\" class=\"ksef-title\">POTWIERDZENIE Z REJESTRU KSeF (UPO)</td></tr>"
                          "%1</table></div>")
        .arg(rows);
}

QString footer_block(const InvoicePageData &d) {
    const Invoice &inv = d.invoice;
    const CompanyConfig &c = d.company;
    if (!is_sale(inv)) {
        // The document as it was when rendering began takes precedence; the invoice's current one
        // is read only when that is empty.
        const QStringList texts = footer_texts(d.xml_at_start.isEmpty() ? inv.ksef_xml : d.xml_at_start);
        // The first text is not printed, so fewer than two leave nothing to show and the footer
        // stays an empty block. Of three texts, the second and third appear.
        if (texts.size() < 2) return QStringLiteral("<div class=\"footer\"></div>");
        QStringList shown;
        for (qsizetype i = 1; i < texts.size(); ++i) shown << html_text(texts.at(i));
        return QStringLiteral("<div class=\"footer\"><b>Dodatkowe informacje:</b><br>%1</div>")
            .arg(shown.join(QStringLiteral("<br>")));
    }
    // KRS, REGON and NIP come from the snapshot where it has them, while the court, the share
    // capital and the extra text are those of today's settings.
    const QString krs = frozen(inv, QStringLiteral("krs"), c.krs), regon = frozen(inv, QStringLiteral("regon"), c.regon);
    const QString nip = frozen(inv, QStringLiteral("nip"), c.nip);
    QStringList parts;
    // One of the two values is enough for the sentence, and the other gets a substitute: no court
    // and the number 123 give "Podmiot zarejestrowany w KRS pod numerem 123."
    if (!c.court_info.trimmed().isEmpty() || !krs.trimmed().isEmpty()) {
        parts << QStringLiteral("Podmiot zarejestrowany w %1 pod numerem %2.")
                     .arg(html_text(c.court_info.trimmed().isEmpty() ? QStringLiteral("KRS") : c.court_info),
                          html_text(krs.trimmed().isEmpty() ? QStringLiteral("-") : krs));
    }
    QStringList ids;
    if (!nip.trimmed().isEmpty()) ids << QStringLiteral("NIP: ") + html_text(nip);
    if (!regon.trimmed().isEmpty()) ids << QStringLiteral("REGON: ") + html_text(regon);
    if (!c.share_capital.trimmed().isEmpty()) ids << QStringLiteral("Kapitał zakładowy: ") + html_text(c.share_capital);
    if (!ids.isEmpty()) parts << ids.join(QStringLiteral(" | "));
    if (!c.footer_extra.trimmed().isEmpty()) parts << QStringLiteral("<br>") + html_text(c.footer_extra);
    QString text = parts.join(QLatin1Char(' '));
    // The break is added only after earlier text, so the closing sentence does not start below an
    // empty line.
    if (!text.isEmpty()) text += QStringLiteral("<br>");
    text += QStringLiteral("Dokument wygenerowany elektronicznie w systemie Tarvalo.");
    return QStringLiteral("<div class=\"footer\">%1</div>").arg(text);
}

}  // namespace tarvalo::presentation::fragments
