// The invoice page: placeholders, escaping, and what each kind of invoice
// must show (fragments built from stored fixture invoices).
#include "database/database.h"
#include "database/relations.h"
#include "database/snapshots.h"
#include "presentation/invoice_page.h"
#include "presentation/page_renderer.h"
#include "presentation/page_template.h"
#include "support/fixtures.h"
#include "support/qt_print.h"
#include "support/test_env.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tarvalo;
using namespace tarvalo::test;
using presentation::InvoicePageData;

namespace {

// Pins down the template syntax as pairs of input and output. A name reaches as far as its
// characters do, so $ab means ab, and braces are needed to put a letter straight after a value.
// Two dollars give one, so $$$a becomes a dollar followed by the value of a. What is no known name
// stays as it stands: an unclosed brace, a blank inside braces, a leading digit, a lone dollar.
TEST(PageTemplate, FillsNamesBracedNamesAndDollars) {
    // The names are chosen to clash: a is the beginning of ab, and the value of d looks like a
    // placeholder itself.
    const QHash<QString, QString> v{{"a", "X"}, {"ab", "Y"}, {"n_1", "Z"}, {"d", "$a"}};
    const struct {
        const char *in, *out;
    } cases[] = {
        {"$a", "X"},           {"$ab", "Y"},          {"${a}b", "Xb"},       {"$$a", "$a"},
        {"$$$a", "$X"},        {"$n_1.", "Z."},       {"$unknown", "$unknown"}, {"${unknown}", "${unknown}"},
        {"${a", "${a"},        {"5 $ net", "5 $ net"}, {"end$", "end$"},     {"$d", "$a"},  // values are not re-read
        {"${ a}", "${ a}"},    {"$1a", "$1a"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(presentation::fill_template(QString::fromUtf8(c.in), v), QString::fromUtf8(c.out)) << c.in;
}

// Stores a set of ready invoices in a fresh database and renders pages from them. A test takes the
// page data of one kind through data(), changes fields of that copy in memory and passes it to
// html(). Such changes do not reach the database, so another call of data() starts from the stored
// invoice again, which lets one test try several variants.
class InvoicePage : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fresh_database();
        Session s = get_db();
        set_ = insert_fixture_set(s);
    }

    // The result is dereferenced at once, so the id must be that of a stored invoice. The session
    // ends with this call; the page is later built from the returned data alone.
    InvoicePageData data(const Invoice &inv) {
        Session s = get_db();
        return *presentation::load_page_data(s, inv.id, set_.company);
    }
    InvoicePageData data(InvoiceKind kind) { return data(set_.invoices.at(kind)); }
    static QString html(const InvoicePageData &d) { return presentation::build_invoice_page(d).html; }

    // The text of the rows of the VAT summary's first column, in order.
    static QStringList summary_rates(const QString &page) {
        QStringList out;
        // Matches cells whose class is exactly "label", skips an opening bold tag if there is one,
        // and captures the text up to the next tag. The cells of class "invoice-info-label" do not
        // match, because the quote must come right before the word.
        static const QRegularExpression re(QStringLiteral("<td class=\"label\"[^>]*>(?:<b>)?([^<]*)"));
        for (auto it = re.globalMatch(page); it.hasNext();) out << it.next().captured(1);
        return out;
    }

    Invoice store(const Invoice &inv) {
        Session s = get_db();
        Invoice copy = inv;
        s.update(copy);
        s.commit();
        return copy;
    }

    // Held so that the temporary directory outlives every session a test opens.
    std::unique_ptr<TempDataDir> dir_;
    FixtureSet set_;
};

// Puts markup into each kind of stored text and checks both sides: the raw form must be gone and
// the escaped form present. The second half matters because a page that simply dropped the value
// would pass the first.
TEST_F(InvoicePage, EscapesEveryStoredValue) {
    InvoicePageData d = data(InvoiceKind::NotesAndFooter);
    // The snapshot is copied, changed and put back whole, so its other fields keep their stored
    // values.
    JsonObject buyer = *d.invoice.buyer_snapshot;
    buyer.set("name", QStringLiteral("<b>Kowalski & Syn</b>"));
    buyer.set("address", QStringLiteral("ul. <i>Krzywa</i> 1"));
    d.invoice.buyer_snapshot = buyer;
    d.invoice.number = QStringLiteral("FV/<1>");
    d.invoice.notes = QStringLiteral("Uwaga: <script>x</script>");
    d.invoice.transaction_order_number = QStringLiteral("Z&<7>");
    d.items.front().product_name = QStringLiteral("Śruba <M8>");
    d.items.front().description_key = QStringLiteral("<k>");
    d.items.front().description_value = QStringLiteral("\"v\"");
    const QString page = html(d);
    // The page has bold tags of its own, so the raw fragments include the letters that follow the
    // tag. The script tag is looked for alone, which means the template itself must not contain a
    // bare one either.
    for (const char *raw : {"<b>Kowalski", "<i>Krzywa", "FV/<1>", "<script>", "Z&<7>", "<M8>", "<k>"})
        EXPECT_FALSE(page.contains(QString::fromUtf8(raw))) << raw;
    for (const char *shown : {"&lt;b&gt;Kowalski &amp; Syn&lt;/b&gt;", "ul. &lt;i&gt;Krzywa&lt;/i&gt; 1", "FV/&lt;1&gt;",
                              "&lt;script&gt;x&lt;/script&gt;", "Z&amp;&lt;7&gt;", "Śruba &lt;M8&gt;",
                              "&lt;k&gt;: &quot;v&quot;",
                              // the company's own footer text, "& zapraszamy <ponownie>"
                              "Dziękujemy za zakupy &amp; zapraszamy &lt;ponownie&gt;"})
        EXPECT_TRUE(page.contains(QString::fromUtf8(shown))) << shown;
}

// Settings and contractor are changed after the invoice was stored, and the page must still show
// the names of that time. Only when the snapshots are removed do the current records count, and
// without a contractor the buyer becomes "Brak danych".
TEST_F(InvoicePage, PartiesComeFromTheSnapshotsNotTodaysSettings) {
    InvoicePageData d = data(InvoiceKind::Transfer);
    d.company.company_name = QStringLiteral("Nowa Nazwa Sp. z o.o.");
    d.company.address = QStringLiteral("ul. Nowa 99");
    d.contractor->name = QStringLiteral("Zmieniony Odbiorca");
    const QString page = html(d);
    // Still the stored names, although the company and the contractor in the page data now say
    // otherwise.
    EXPECT_TRUE(page.contains(QStringLiteral("<b>Tarvalo Test Sp. z o.o.</b><br>ul. Prosta 1/2<br>00-001 Warszawa")));
    EXPECT_TRUE(page.contains(QStringLiteral("<b>Odbiorca Krajowy S.A.</b><br>ul. Długa 10<br>80-001 Gdańsk")));
    EXPECT_FALSE(page.contains(QStringLiteral("Nowa Nazwa")));
    EXPECT_FALSE(page.contains(QStringLiteral("Zmieniony")));

    // Without snapshots: the company settings and the contractor record.
    d.invoice.seller_snapshot.reset();
    d.invoice.buyer_snapshot.reset();
    const QString fallback = html(d);
    EXPECT_TRUE(fallback.contains(QStringLiteral("<b>Nowa Nazwa Sp. z o.o.</b><br>ul. Nowa 99")));
    EXPECT_TRUE(fallback.contains(QStringLiteral("<b>Zmieniony Odbiorca</b>")));
    d.contractor.reset();
    // With neither snapshot nor contractor the block keeps its shape: the address lines stay empty
    // and the NIP reads "Brak".
    EXPECT_TRUE(html(d).contains(QStringLiteral("<b>Brak danych</b><br><br> <br><br>NIP: <b>Brak</b>")));
}

// The KSeF number alone brings the box onto the page. For a sale it carries the UPO heading and
// the session row, and for a purchase it shrinks to the row with the number.
TEST_F(InvoicePage, KsefBoxOnlyWithANumberAndOneRowForPurchases) {
    InvoicePageData d = data(InvoiceKind::Transfer);
    EXPECT_FALSE(html(d).contains(QStringLiteral("<div class=\"ksef-box\">")));

    d.invoice.ksef_number = QStringLiteral("5265877635-20260302-0100001AF629-AF");
    // 250 milliseconds are printed as six digits, .250000, because the expected text gives the
    // fraction in microseconds.
    d.invoice.upo_datum = QDateTime(QDate(2026, 3, 2), QTime(10, 5, 7, 250));
    QString page = html(d);
    EXPECT_TRUE(page.contains(QStringLiteral("POTWIERDZENIE Z REJESTRU KSeF (UPO)")));
    EXPECT_TRUE(page.contains(QStringLiteral("Identyfikator Sesji:")));
    EXPECT_TRUE(page.contains(QStringLiteral(">2026-03-02 10:05:07.250000<")));

    d.invoice.category = InvoiceCategory::PURCHASE;
    page = html(d);
    EXPECT_TRUE(page.contains(QStringLiteral("Numer KSeF:")));
    // Counting the label cells proves that the rows of the sale are gone, not just that the
    // purchase row was added.
    EXPECT_EQ(page.count(QStringLiteral("class=\"ksef-label\"")), 1);
}

TEST_F(InvoicePage, KsefBoxReadsTheUpo) {
    InvoicePageData d = data(InvoiceKind::Transfer);
    // A number that differs from the one in the UPO, to see which of the two wins: the page must
    // show the document's and not this one.
    d.invoice.ksef_number = QStringLiteral("stary");
    QFile f(QStringLiteral(TARVALO_TEST_DATA "/ksef/upo-faktura.xml"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    d.invoice.upo_xml = QString::fromUtf8(f.readAll());
    const QString page = html(d);
    for (const char *v : {"5265877635-20250916-0200A0D6723E-C2", "36950822-93-9D5A28BFDA-47C899773E-5C",
                          "2025-09-16T11:05:40.841+02:00", "2025-09-16T11:05:41.045+02:00",
                          "Ministerstwo Finansów - środowisko testowe (TE)",
                          "GZMGNVzs3krF6URKgvaw77OOeG3nJ+WGziT5xguliQ8="})
        EXPECT_TRUE(page.contains(QString::fromUtf8(v))) << v;
    // The angle brackets limit the search to a whole cell text, so the word inside other text
    // would not count.
    EXPECT_FALSE(page.contains(QStringLiteral(">stary<")));
}

// Follows a correction through its three blocks: the reference to the corrected invoice, the table
// by rate, and the amount due. The parent comes to 200 net, 31 VAT and 231 gross, the correction
// to 60, 13.80 and 73.80, so the total difference is 73.80 - 231 = -157.20.
TEST_F(InvoicePage, CorrectionNamesTheCorrectedInvoiceAndShowsBeforeAfterAndDifference) {
    InvoicePageData d = data(InvoiceKind::CorrectionWithKsef);
    // An empty reason must still print its row, with an empty cell, which the check for
    // "Przyczyna:" below expects.
    d.invoice.correction_reason.clear();
    const QString page = html(d);
    EXPECT_TRUE(page.contains(QStringLiteral("FAKTURA KORYGUJĄCA")));
    EXPECT_TRUE(page.contains(QStringLiteral(
        "<tr><td class=\"invoice-info-label\" style=\"color: #B00;\">Przyczyna:</td><td style=\"color: #B00;\"></td></tr>")));
    EXPECT_TRUE(page.contains(QStringLiteral("Do faktury:</td><td>%1<").arg(d.parent->number)));
    EXPECT_TRUE(page.contains(QStringLiteral("Z dnia:</td><td>02.03.2026<")));
    EXPECT_TRUE(page.contains(QStringLiteral("5265877635-20260302-0100001AF629-AF")));
    // The parent: 100 at 23 % and 2 × 50 at 8 %; the correction keeps 60 at 23 %.
    const QString table = page.mid(page.indexOf(QStringLiteral("correction-table")));
    // Rows are compared per rate: at 23 % the net falls by 40 and the VAT by 9.20. The 8 % rate is
    // missing from the correction, so its difference is the whole of what the parent had, -100 and
    // -8. A table built only from the correction's own rates would lose that row.
    for (const char *row : {"przed korektą</td><td class=\"num-col\">100,00 zł</td><td class=\"num-col\">23,00 zł",
                            "po korekcie</td><td class=\"num-col\">60,00 zł</td><td class=\"num-col\">13,80 zł",
                            "różnica</td><td class=\"num-col\"><b>-40,00 zł</b></td><td class=\"num-col\"><b>-9,20 zł",
                            "różnica</td><td class=\"num-col\"><b>-100,00 zł</b></td><td class=\"num-col\"><b>-8,00 zł",
                            "<b>-157,20 zł</b>"})
        EXPECT_TRUE(table.contains(QString::fromUtf8(row))) << row;
    // What the correction changes is what is due: here a refund, its amount in words.
    EXPECT_TRUE(page.contains(QStringLiteral("<span class=\"due-label\">Do zwrotu:</span><br>\n      "
                                             "<span class=\"due-amount\">157,20 zł</span>")));
    // The words name the size of the refund without a sign, with the grosze as a fraction of 100.
    EXPECT_TRUE(page.contains(QStringLiteral("Słownie: <b>sto pięćdziesiąt siedem złotych 20/100</b>")));
    // The label of an ordinary invoice must not stand next to the refund, or the page would ask
    // for money and return it at once.
    EXPECT_FALSE(page.contains(QStringLiteral("Razem do zapłaty:")));

    // A correction whose parent never went to KSeF names it by number only.
    const QString other = html(data(InvoiceKind::CorrectionWithoutKsef));
    EXPECT_FALSE(other.contains(QStringLiteral("Do faktury KSeF:")));
    // The reason may run over two lines, and the line break has to survive as a break tag.
    EXPECT_TRUE(other.contains(QStringLiteral("Błędna ilość<br>w pozycji 1")));
}

// The added item shares the rate of the first, so it must join that group instead of opening a
// third one at the end. The 23 % row becomes 100 + 10 = 110 net and 123 + 12.30 = 135.30 gross,
// which leaves 25.30 VAT, and the total rises from 231 to 243.30.
TEST_F(InvoicePage, RatesSummedInTheOrderTheyFirstOccur) {
    InvoicePageData d = data(InvoiceKind::Transfer);
    d.items.push_back(make_item(QStringLiteral("Trzecia"), 1, 10.0, 0.23));
    // The gross value is a field of its own, set here to match 10 at 23 %.
    d.items.back().gross_value = 12.3;
    const QString page = html(d);
    EXPECT_EQ(summary_rates(page), (QStringList{"23%", "8%", "RAZEM"}));
    EXPECT_TRUE(page.contains(QStringLiteral("<td class=\"label\">23%</td><td class=\"num-col\">110,00 zł</td>"
                                             "<td class=\"num-col\">25,30 zł</td><td class=\"num-col\">135,30 zł</td>")));
    EXPECT_TRUE(page.contains(QStringLiteral("243,30 zł")));
    EXPECT_TRUE(page.contains(QStringLiteral("dwieście czterdzieści trzy złote 30/100")));
    // Quantities: the shortest text, always with a fraction, with the decimal comma.
    EXPECT_TRUE(page.contains(QStringLiteral("<td class=\"center-col\">2,0</td>")));
}

// One block per procedure, each starting from a stored invoice and changed in memory. The checks
// are on fixed wording, so a rephrased sentence on the page fails here even when the figures are
// right.
TEST_F(InvoicePage, WhatTheLawWantsPrintedForEachProcedure) {
    // Exempt: "ZW" everywhere and the basis of the exemption.
    InvoicePageData exempt = data(InvoiceKind::Exempt);
    QString page = html(exempt);
    EXPECT_EQ(summary_rates(page), (QStringList{"ZW", "RAZEM"}));
    EXPECT_TRUE(page.contains(QStringLiteral("Podstawa zwolnienia z VAT: <b>Art. 43 ust. 1</b>")));
    // The printed basis has to follow the invoice's own field, whatever stood there before.
    exempt.invoice.exemption_basis = QStringLiteral("art. 113 ust. 1");
    EXPECT_TRUE(html(exempt).contains(QStringLiteral("Podstawa zwolnienia z VAT: <b>art. 113 ust. 1</b>")));

    // Reverse charge: the words, never a rate of nought.
    page = html(data(InvoiceKind::ReverseCharge));
    EXPECT_EQ(summary_rates(page), (QStringList{"odwrotne obciążenie", "RAZEM"}));
    // The brackets around the rate keep the search to a full cell text, so a rate such as 10%
    // would not match.
    EXPECT_FALSE(page.contains(QStringLiteral(">0%<")));

    // Margin: the procedure's wording and no VAT amounts.
    InvoicePageData margin = data(InvoiceKind::Cash);
    // Turns the stored cash invoice into a margin one, so its ordinary VAT of 13.79 is known and
    // its absence can be checked.
    margin.invoice.type = InvoiceType::MARZA;
    margin.invoice.margin_procedure_type = QStringLiteral("UZYWANE");
    page = html(margin);
    EXPECT_TRUE(page.contains(QStringLiteral("procedura marży – towary używane")));
    EXPECT_FALSE(page.contains(QStringLiteral("13,79")));  // 23 % of 59.97
    // The sentence is worded as a denial, that no margin procedure occurred, so an invoice that
    // does use one answers "Nie".
    EXPECT_TRUE(page.contains(QStringLiteral("Brak wystąpienia procedur marży, o których mowa w art. 119 lub art. 120 "
                                             "ustawy: <b>2. Nie</b>")));
    // The simplified triangular procedure and a new means of transport answer from the invoice.
    margin.invoice.is_triangular = true;
    // The two flags lead to opposite answers: the triangular sentence is an affirmation and gets
    // "Tak", while the transport sentence states that no such delivery took place and gets "Nie".
    margin.invoice.is_new_transport_intra = true;
    page = html(margin);
    EXPECT_TRUE(page.contains(QStringLiteral("przez ostatniego w kolejności podatnika podatku od wartości dodanej: "
                                             "<b>1. Tak</b>")));
    EXPECT_TRUE(page.contains(QStringLiteral("Brak wewnątrzwspólnotowej dostawy nowych środków transportu - <b>2. Nie</b>")));

    // Foreign currency: the VAT in PLN and the rate used.
    InvoicePageData foreign = data(InvoiceKind::ForeignBuyer);
    // Net 760 at 23 % gives 174.80 EUR of VAT, which times 4.2873 is 749.42 PLN. The invoice total
    // stays in euro at 934.80; only the tax is converted.
    foreign.invoice.currency_rate = 4.2873;
    foreign.invoice.currency_date = QDateTime(QDate(2026, 2, 27), QTime(12, 0));
    foreign.invoice.currency_table_number = QStringLiteral("040/A/NBP/2026");
    page = html(foreign);
    EXPECT_TRUE(page.contains(QStringLiteral("Kurs NBP 1 EUR = 4,2873 PLN z dnia 27.02.2026, tabela nr 040/A/NBP/2026")));
    EXPECT_TRUE(page.contains(QStringLiteral("Kwota podatku w PLN: 23%: 749,42 zł")));  // 174.80 × 4.2873
    EXPECT_TRUE(page.contains(QStringLiteral("934,80 EUR")));
    // A typed rate without a table is no NBP rate; a table's text is outside data.
    foreign.invoice.currency_table_number.clear();
    page = html(foreign);
    // The label depends on the table number: once it is empty, rate and date are still printed but
    // NBP is no longer named as their source.
    EXPECT_TRUE(page.contains(QStringLiteral("Kurs przeliczenia: 1 EUR = 4,2873 PLN z dnia 27.02.2026")));
    EXPECT_FALSE(page.contains(QStringLiteral("Kurs NBP")));
    foreign.invoice.currency_table_number = QStringLiteral("<b>1</b>");
    EXPECT_TRUE(html(foreign).contains(QStringLiteral("tabela nr &lt;b&gt;1&lt;/b&gt;")));
}

// Each part carries its own state: the paid one prints the day of payment and the open one its
// deadline. The invoice as a whole is not marked as paid while a part is open.
TEST_F(InvoicePage, MixedPaymentListsEachPartWithItsStatus) {
    InvoicePageData d = data(InvoiceKind::Mixed);
    // The transfer part needs a deadline here, as that is the date its line is expected to show.
    d.payments.back().payment_deadline = QDateTime(QDate(2026, 3, 30), QTime(0, 0));
    const QString page = html(d);
    EXPECT_TRUE(page.contains(QStringLiteral("<b>Szczegóły płatności:</b>")));
    EXPECT_TRUE(page.contains(QStringLiteral("<li>100,00 zł - Gotówka (Zapłacono: 02.03.2026)</li>")));
    EXPECT_TRUE(page.contains(QStringLiteral("<li>23,00 zł - Przelew (Do zapłaty: 30.03.2026)</li>")));
    // The search is case-sensitive, so the "Zapłacono" in the line of the cash part does not trip
    // it; only the mark for the whole invoice would.
    EXPECT_FALSE(page.contains(QStringLiteral("ZAPŁACONO")));
    EXPECT_TRUE(html(data(InvoiceKind::Cash)).contains(QStringLiteral(">ZAPŁACONO<")));
    EXPECT_FALSE(html(data(InvoiceKind::Transfer)).contains(QStringLiteral("Szczegóły płatności")));
}

// A sale builds its footer from the seller's own data, and a purchase takes it from the received
// XML, so the second half of the test works with small documents made by the lambda.
TEST_F(InvoicePage, FootersOfSalesAndPurchases) {
    InvoicePageData d = data(InvoiceKind::Transfer);
    QString page = html(d);
    EXPECT_TRUE(page.contains(QStringLiteral("Podmiot zarejestrowany w Sąd Rejonowy dla m.st. Warszawy, XII Wydział "
                                             "Gospodarczy KRS pod numerem 0000123456. NIP: 526-587-76-35 | REGON: "
                                             "123456785 | Kapitał zakładowy: 5 000,00 zł")));
    d.company = bare_company();
    // The snapshot has to change along with the company, because the page prefers the snapshot and
    // would go on showing the register data.
    d.invoice.seller_snapshot = company_snapshot_basic(d.company);
    page = html(d);
    // Cuts the page at the footer, so that the checks concern the footer and not the seller's
    // block further up.
    const QString footer = page.mid(page.indexOf(QStringLiteral("<div class=\"footer\">")));
    EXPECT_FALSE(footer.contains(QStringLiteral("Podmiot zarejestrowany")));
    EXPECT_TRUE(footer.startsWith(QStringLiteral("<div class=\"footer\">NIP: 526-587-76-35<br>Dokument wygenerowany "
                                                 "elektronicznie w systemie Tarvalo.</div>")));

    // A purchase shows the received document's footers after the first (its notes).
    d.invoice.category = InvoiceCategory::PURCHASE;
    // Puts each text into an element of its own without escaping it, so callers pass text that is
    // already valid XML.
    auto with_footers = [](const QStringList &texts) {
        QString x = QStringLiteral("<Faktura xmlns=\"http://crd.gov.pl/wzor/2025/06/25/13775/\"><Stopka>");
        for (const QString &t : texts) x += QStringLiteral("<Informacje><StopkaFaktury>%1</StopkaFaktury></Informacje>").arg(t);
        return x + QStringLiteral("</Stopka></Faktura>");
    };
    // One footer only, and as the first counts as the notes, nothing is left over: the div stays
    // but is empty, without the "Dodatkowe informacje" heading.
    d.xml_at_start = d.invoice.ksef_xml = with_footers({"Uwagi"});
    EXPECT_TRUE(html(d).contains(QStringLiteral("<div class=\"footer\"></div>")));
    // The second text is parsed to an ampersand and a bold tag and must be escaped again on
    // output, which is why the expected line looks the same as the input.
    d.xml_at_start = d.invoice.ksef_xml = with_footers({"Uwagi", "Druga &amp; &lt;b&gt;", "Trzecia"});
    EXPECT_TRUE(html(d).contains(QStringLiteral(
        "<div class=\"footer\"><b>Dodatkowe informacje:</b><br>Druga &amp; &lt;b&gt;<br>Trzecia</div>")));
}

// The invoice has no place of issue of its own here, so the page must find Kraków in the P_1M
// element of the XML. The name of the issuing system comes from the same text.
TEST_F(InvoicePage, DatesTableAndLabels) {
    InvoicePageData d = data(InvoiceKind::NotesAndFooter);
    d.invoice.place_of_issue.clear();
    // Both flags at once, to fix how the labels are joined: in one line, with a comma, the cash
    // method first.
    d.invoice.is_split_payment = d.invoice.is_cash_accounting = true;
    d.xml_at_start = QStringLiteral("<a>\n  <SystemInfo>Tarvalo Linux</SystemInfo>\n  <P_1M>Kraków</P_1M>\n</a>");
    const QString page = html(d);
    EXPECT_TRUE(page.contains(QStringLiteral("Miejsce wystawienia:</td><td>Kraków</td>")));
    EXPECT_TRUE(page.contains(QStringLiteral("System:</td><td><span style=\"font-size: 8pt; color: gray;\">Tarvalo Linux")));
    // The two rows are matched as one string, so the order's date has to follow directly after its
    // number.
    EXPECT_TRUE(page.contains(QStringLiteral("Zamówienie:</td><td>ZAM/7/2026</td></tr><tr><td class=\"invoice-info-label\" "
                                             "style=\"padding-left: 10px; font-size: 90%;\">Data zamówienia:")));
    EXPECT_TRUE(page.contains(QStringLiteral("Umowa:</td><td>UM/2025/11")));
    EXPECT_TRUE(page.contains(
        QStringLiteral("<div class=\"method-label\">Metoda kasowa, Mechanizm podzielonej płatności</div>")));
    EXPECT_TRUE(page.contains(QStringLiteral("<div class=\"page-break\"><h2>Adnotacje</h2>")));
    // Filling a template leaves unknown names as they stand, so a placeholder without a value
    // would betray itself by its dollar sign. It also means that the texts of this invoice must
    // not contain one.
    EXPECT_FALSE(page.contains(QStringLiteral("$")));  // every placeholder filled
}

// Covers an invoice dated after the period it bills: issued on 5 January 2027 for December 2026.
// Given a period, the page prints that and drops the separate sale date, even though the sale date
// is set.
TEST_F(InvoicePage, PrintedAsAgreedPeriodEuVatNumberPolishFormsAndWordsInTheCurrency) {
    InvoicePageData d = data(InvoiceKind::ForeignBuyer);
    d.invoice.date_issue = QDateTime(QDate(2027, 1, 5), QTime(0, 0));
    d.invoice.date_period_start = QDateTime(QDate(2026, 12, 1), QTime(0, 0));
    d.invoice.date_period_end = d.invoice.date_sale = QDateTime(QDate(2026, 12, 31), QTime(0, 0));
    JsonObject buyer = *d.invoice.buyer_snapshot;
    // The number is stored as bare digits and the country apart from it; the page has to join them
    // to DE136695976 and change the label from NIP to the EU one.
    buyer.set(QStringLiteral("nip"), QStringLiteral("136695976"));
    buyer.set(QStringLiteral("country_code"), QStringLiteral("DE"));
    d.invoice.buyer_snapshot = buyer;
    const QString page = html(d);
    EXPECT_TRUE(page.contains(QStringLiteral("Data wystawienia:</td><td>05.01.2027</td>")));
    EXPECT_TRUE(page.contains(QStringLiteral("Okres:</td><td>01.12.2026 – 31.12.2026</td>")));
    EXPECT_FALSE(page.contains(QStringLiteral("Data sprzedaży:")));
    EXPECT_TRUE(page.contains(QStringLiteral("Nr VAT UE: <b>DE136695976</b>")));
    // 934.80 EUR: the words in euro, not in złoty.
    EXPECT_TRUE(page.contains(QStringLiteral("Słownie: <b>dziewięćset trzydzieści cztery euro 80/100</b>")));
    EXPECT_FALSE(page.contains(QStringLiteral("złotych")));

    // A Polish buyer keeps the NIP; amounts group thousands with a blank and a comma.
    InvoicePageData big = data(InvoiceKind::Transfer);
    // Price and gross value are scaled together because both are stored and the VAT must still
    // fit: 200 × 20 = 4000 net and 31 × 20 = 620 VAT make 4620.
    for (InvoiceItem &it : big.items) {
        it.net_price *= 20;
        it.gross_value *= 20;
    }
    const QString domestic = html(big);
    EXPECT_TRUE(domestic.contains(QStringLiteral("NIP: <b>")));
    EXPECT_FALSE(domestic.contains(QStringLiteral("Nr VAT UE")));
    EXPECT_TRUE(domestic.contains(QStringLiteral("<span class=\"due-amount\">4 620,00 zł</span>")))  // (123 + 108) × 20
        << domestic.toStdString();
}

// The amount due on a correction is the new total minus the old, so its sign decides between "Do
// zapłaty" and "Do zwrotu". The duplicate is tested by taking its additions away again.
TEST_F(InvoicePage, ACorrectionAsksForItsChangeAndADuplicateIsTheStoredInvoiceAgain) {
    // A correction that raises the amount: what is still to pay, in words.
    InvoicePageData up = data(InvoiceKind::CorrectionWithKsef);
    // Starts from the parent's own items, so the raised price is the only difference: 10 net at 23
    // % for one piece is 12.30.
    up.items = up.parent_items;
    up.items.front().net_price += 10;
    up.items.front().gross_value += 12.3;
    QString page = html(up);
    EXPECT_TRUE(page.contains(QStringLiteral("Do zapłaty:</span><br>\n      <span class=\"due-amount\">12,30 zł</span>")));
    EXPECT_TRUE(page.contains(QStringLiteral("Słownie: <b>dwanaście złotych 30/100</b>")));
    // A correction to zero refunds everything the corrected invoice asked for.
    InvoicePageData zero = data(InvoiceKind::CorrectionWithKsef);
    // The items stay on the invoice with nothing in them. The new total is 0, so the difference is
    // the parent's full 231.
    for (InvoiceItem &it : zero.items) it.quantity = 0.0, it.gross_value = 0.0;
    page = html(zero);
    EXPECT_TRUE(page.contains(QStringLiteral("Do zwrotu:</span><br>\n      <span class=\"due-amount\">231,00 zł</span>")));
    EXPECT_TRUE(page.contains(QStringLiteral("Słownie: <b>dwieście trzydzieści jeden złotych 00/100</b>")));
    // The words must spell the refund; taken from the correction's own total they would say zero.
    EXPECT_FALSE(page.contains(QStringLiteral("zero złotych")));

    // The duplicate: the same invoice, number and dates, marked and dated on its own day.
    InvoicePageData d = data(InvoiceKind::Transfer);
    // Rendered before the duplicate day is set, as this page is the measure for the comparison at
    // the end.
    const QString original = html(d);
    d.duplicate_day = QDate(2027, 1, 5);
    const QString duplicate = html(d);
    EXPECT_FALSE(original.contains(QStringLiteral("DUPLIKAT")));
    EXPECT_TRUE(duplicate.contains(QStringLiteral("<div class=\"duplicate-label\">DUPLIKAT</div>")));
    EXPECT_TRUE(duplicate.contains(QStringLiteral("Data wystawienia duplikatu:</td><td>05.01.2027</td>")));
    EXPECT_TRUE(duplicate.contains(QStringLiteral("nr FV/2/03/2026")));
    // Removing the two inserted pieces must restore the original character for character, so a
    // stray blank or line break around either of them would fail here.
    QString back = duplicate;
    back.remove(QStringLiteral("<div class=\"duplicate-label\">DUPLIKAT</div>"));
    back.remove(QStringLiteral("<tr><td class=\"invoice-info-label\">Data wystawienia duplikatu:</td><td>05.01.2027</td></tr>"));
    EXPECT_EQ(back, original);  // nothing else differs
}

}  // namespace

// Goes through the naming without any stored invoice. Each forbidden character gives one
// underscore, so a double slash gives two and the six signs after the 1 give six; tab and delete
// count as forbidden too. A number of blanks only is replaced by "bez_numeru".
TEST(PageFiles, DefaultNamesReplaceEverySlash) {
    EXPECT_EQ(presentation::default_file_name("Faktura_", "FV/1/03/2026", ".pdf"), QStringLiteral("Faktura_FV_1_03_2026.pdf"));
    EXPECT_EQ(presentation::default_file_name("UPO_", "A//B", ".xml"), QStringLiteral("UPO_A__B.xml"));
    // Safe on every system, Polish letters kept.
    const struct { const char16_t *number, *name; } cases[] = {
        {u"FZ\\ŻÓŁĆ:1*?\"<>|", u"Faktura_FZ_ŻÓŁĆ_1______.xml"},
        {u"a\tb\x7f", u"Faktura_a_b_.xml"},
        {u"  ", u"Faktura_bez_numeru.xml"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(presentation::default_file_name("Faktura_", QString::fromUtf16(c.number), ".xml").toStdString(),
                  QString::fromUtf16(c.name).toStdString());
    }
    // The number is cut to 100 characters, while prefix and ending are kept whole: 2 + 100 + 4 =
    // 106.
    EXPECT_EQ(presentation::default_file_name("F_", QString(300, QLatin1Char('9')), ".xml").size(), 2 + 100 + 4);
}

// Points the resources at an empty directory for one rendering. The page then carries the error
// and the full path tried, instead of throwing or coming back empty.
TEST_F(InvoicePage, MissingTemplateNamesThePathTried) {
    const InvoicePageData d = data(InvoiceKind::Transfer);
    QTemporaryDir empty;
    // The variable belongs to the whole process, so its value is saved and put back before
    // anything is checked; otherwise tests that follow in the same run would look for templates in
    // the empty directory.
    const QByteArray before = qgetenv("TARVALO_RESOURCE_DIR");
    qputenv("TARVALO_RESOURCE_DIR", empty.path().toUtf8());
    const QString page = html(d);
    // qgetenv gives an empty result for an unset variable, so in that case it is removed again and
    // not set to an empty text.
    if (before.isEmpty()) qunsetenv("TARVALO_RESOURCE_DIR");
    else qputenv("TARVALO_RESOURCE_DIR", before);
    EXPECT_EQ(page, QStringLiteral("<html><body><h2>Błąd: Nie znaleziono pliku szablonu %1/templates/invoice_template.html"
                                   "</h2></body></html>")
                        .arg(empty.path()));
    // Rendering works again after the restore, so a failed search for the template must not be
    // remembered.
    EXPECT_TRUE(html(d).contains(QStringLiteral("FV/2/03/2026")));
}
