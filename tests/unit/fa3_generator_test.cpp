// Edge cases of the FA(3) document, each document also checked against the
// official schema by both validators.
#include "ksef/xml_generator.h"
#include "logic/clock.h"
#include "support/fa3_check.h"
#include "support/fixtures.h"
#include "support/qt_print.h"
#include "support/xml_query.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace tarvalo;
using namespace tarvalo::ksef;
using namespace tarvalo::test;

namespace {

// A transfer sale by the sample company to the domestic contractor, not stored.
InvoiceSources base_sources(InvoiceKind kind = InvoiceKind::Transfer, const CompanyConfig &company = sample_company()) {
    Contractor buyer = domestic_contractor();
    buyer.id = 7;
    InvoiceDraft d = invoice_draft(kind, company, buyer, QStringLiteral("FV/1/2026"));
    InvoiceSources src;
    double gross = 0.0;
    // The gross is summed from unrounded lines, so two pieces at 100 net and 23 % give 2 x 100 x
    // 1.23 = 246. A missing quantity or rate counts as 0. A test that swaps the items afterwards
    // has to set total_gross again if it checks P_15, because nothing recomputes it.
    for (const auto &i : d.items) gross += i.quantity.value_or(0) * i.net_price * (1 + i.vat_rate.value_or(0));
    d.invoice.total_gross = gross;
    // Only these four parts are filled. parent_items and parent_total_gross stay unset, so a
    // correction built here has no corrected invoice to compare with until a test adds one.
    src.invoice = d.invoice;
    src.items = d.items;
    src.payment_breakdowns = d.payments;
    // The contractor stands beside the buyer snapshot held by the invoice. Name, address and tax
    // number are taken from the snapshot while it has content, so tests of the fallback must reset
    // the snapshot first.
    src.contractor = buyer;
    return src;
}

// Holds the raw text for checks on layout and the parsed form for checks on content. The two
// helpers read the path as Latin-1 and dereference q, so a Doc is usable only after generate() has
// filled it. The unique_ptr makes it move-only, which is enough for tests that assign a new result
// to the same variable.
struct Doc {
    QString xml;
    std::unique_ptr<XmlQuery> q;
    QString text(const char *xpath) const { return q->text(QString::fromLatin1(xpath)); }
    int count(const char *xpath) const { return q->count(QString::fromLatin1(xpath)); }
};

// Every document made through this helper is also checked against the schema, so a test fails on
// an invalid document even when its own expectations hold. A test that builds its sources with
// another company has to pass that company here too, since the default is the sample company.
Doc generate(const InvoiceSources &src, const CompanyConfig &company = sample_company()) {
    Doc d;
    d.xml = KsefXmlGenerator::generate_invoice_xml(src, company);
    // EXPECT rather than ASSERT: the fatal form cannot be used in a function that returns a value.
    // The run therefore goes on after a schema problem, and the whole document is printed with the
    // failure.
    EXPECT_EQ(fa3_schema_problems(d.xml).toStdString(), "") << d.xml.toStdString();
    // XPath has no default namespace: an unprefixed name matches only elements in no namespace.
    // The document declares its namespace without a prefix, so the queries need "f" bound to the
    // same address, and a path without "f:" would find nothing.
    d.q = std::make_unique<XmlQuery>(d.xml.toUtf8(),
                                     QList<QPair<QString, QString>>{{"f", QString::fromLatin1(kFa3Namespace)}});
    return d;
}

}  // namespace

// Works mostly on the raw string, because indentation, the declaration and repeated namespace
// attributes are no longer visible once the document is parsed.
TEST(Fa3Generator, PrettyPrintedWithOneDefaultNamespace) {
    const Doc d = generate(base_sources());
    EXPECT_TRUE(d.xml.startsWith(QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                                                "<Faktura xmlns=\"http://crd.gov.pl/wzor/2025/06/25/13775/\">\n"
                                                "  <Naglowek>\n"
                                                "    <KodFormularza kodSystemowy=\"FA (3)\" wersjaSchemy=\"1-0E\">FA</KodFormularza>\n"
                                                "    <WariantFormularza>3</WariantFormularza>\n")))
        << d.xml.toStdString();
    // One occurrence in the whole text means that no child element declares the namespace again.
    EXPECT_EQ(d.xml.count(QStringLiteral("xmlns")), 1);
    // The six spaces are two for each level below the root: Fa, Adnotacje, then this element. The
    // line breaks on both sides are part of the match.
    EXPECT_TRUE(d.xml.contains(QStringLiteral("\n      <NoweSrodkiTransportu>\n        <P_22N>1</P_22N>\n      </NoweSrodkiTransportu>\n")));
    EXPECT_TRUE(d.xml.endsWith(QStringLiteral("</Faktura>\n")));
    const QString stamp = d.text("//f:Naglowek/f:DataWytworzeniaFa");
    // The stamp must be whole seconds in UTC, ending in Z, with neither fractions nor an offset.
    // This check also guards the next one: an unparsable date makes secsTo return 0, which would
    // pass as "just now".
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}Z$")).match(stamp).hasMatch());
    const QDateTime t = QDateTime::fromString(stamp, Qt::ISODate);
    // The stamp comes from the running clock, so it is compared within two minutes. secsTo is
    // signed, hence the absolute value.
    EXPECT_LE(qAbs(t.secsTo(tarvalo::clock::now())), 120);
    EXPECT_EQ(d.text("//f:SystemInfo"), QStringLiteral("Tarvalo Linux"));
}

// Fills the optional fields so that the elements depending on them appear, then pins the complete
// child lists. The schema alone would accept a document that silently lost an optional element;
// these lists do not.
TEST(Fa3Generator, ElementOrderOfAFullCorrection) {
    InvoiceSources src = base_sources(InvoiceKind::CorrectionWithKsef);
    src.invoice.related_invoice_number = QStringLiteral("FV/0/2026");
    src.invoice.related_ksef_number = QStringLiteral("5265877635-20260302-0100001AF629-AF");
    src.invoice.notes = QStringLiteral("Uwagi");
    // The order number alone is enough to produce WarunkiTransakcji, the last child of Fa in the
    // list below.
    src.invoice.transaction_order_number = QStringLiteral("Z1");
    // DodatkowyOpis needs both the key and the value; a value that cleans to nothing drops the
    // element, as a later test shows.
    src.items.front().description_key = QStringLiteral("Kolor");
    src.items.front().description_value = QStringLiteral("Czerwony");
    const Doc d = generate(src);
    EXPECT_EQ(d.q->child_names(QStringLiteral("/f:Faktura")),
              QStringList({"Naglowek", "Podmiot1", "Podmiot2", "Fa", "Stopka"}));
    // The order is that of the schema's sequence, so a new element has to be inserted at its place
    // and not appended. Later tests cut slices from this list by position: the first five names
    // come before the tax sums.
    EXPECT_EQ(d.q->child_names(QStringLiteral("//f:Fa")),
              QStringList({"KodWaluty", "P_1", "P_1M", "P_2", "P_6", "P_13_1", "P_14_1", "P_15", "Adnotacje",
                           "RodzajFaktury", "PrzyczynaKorekty", "TypKorekty", "DaneFaKorygowanej", "DodatkowyOpis",
                           "FaWiersz", "Platnosc", "WarunkiTransakcji"}));
    EXPECT_EQ(d.q->child_names(QStringLiteral("//f:Podmiot2")),
              QStringList({"DaneIdentyfikacyjne", "Adres", "JST", "GV"}));
    EXPECT_EQ(d.q->child_names(QStringLiteral("//f:FaWiersz")),
              QStringList({"NrWierszaFa", "P_7", "P_8A", "P_8B", "P_9A", "P_11", "P_12"}));
    EXPECT_EQ(d.text("//f:Podmiot1/f:DaneIdentyfikacyjne/f:NIP"), QStringLiteral("5265877635"));
    EXPECT_EQ(d.text("//f:Podmiot1/f:Adres/f:AdresL1"), QStringLiteral("ul. Prosta 1/2"));
    EXPECT_EQ(d.text("//f:Podmiot1/f:Adres/f:AdresL2"), QStringLiteral("00-001 Warszawa"));
    EXPECT_EQ(d.text("//f:Fa/f:P_1M"), QStringLiteral("Warszawa"));
    EXPECT_EQ(d.text("//f:Fa/f:P_1"), QStringLiteral("2026-03-20"));
    // Issue date and sale date differ in the fixture, so writing one in place of the other would
    // be noticed.
    EXPECT_EQ(d.text("//f:Fa/f:P_6"), QStringLiteral("2026-02-27"));
}

// All six items carry the numeric rate 0.0, so only the rate name can decide the code.
TEST(Fa3Generator, ZeroRatesAreToldApartByTheirNames) {
    InvoiceSources src = base_sources();
    // The names cover lower case, short codes and a full Polish phrase. "np." is also the
    // beginning of "np. u p.", so a plain prefix test for the first would swallow the second; the
    // expected "np I" and "np II" keep them apart.
    src.items = {make_item("a", 1, 10.0, 0.0, "0% wdt"), make_item("b", 1, 10.0, 0.0, "0% exp"),
                 make_item("c", 1, 10.0, 0.0, "oo"),     make_item("d", 1, 10.0, 0.0, "np."),
                 make_item("e", 1, 10.0, 0.0, "np. u p."), make_item("f", 1, 10.0, 0.0, "Odwrotne obciążenie")};
    // Six lines of 10.00 without any VAT.
    src.invoice.total_gross = 60.0;
    const Doc d = generate(src);
    EXPECT_EQ(d.q->texts(QStringLiteral("//f:FaWiersz/f:P_12")),
              QStringList({"0 WDT", "0 EX", "oo", "np I", "np II", "oo"}));
}

// Follows six lines into their net and VAT sums. The class decides which pair of elements receives
// a line, while the VAT amount is still worked out from the line's own rate.
TEST(Fa3Generator, RateClassesSumPerRate) {
    InvoiceSources src = base_sources();
    // Net values are 100 at 7 %, 2 x 50 = 100 at 4 %, 10 at 6 %, 40 exempt, 5 at 0 % and 3 x 0.125
    // = 0.375 at 23 %. The two sums of 100.00 land in different elements, P_13_2 and P_13_4.
    src.items = {make_item("a", 1, 100.0, 0.07), make_item("b", 2, 50.0, 0.04), make_item("c", 1, 10.0, 0.06),
                 make_item("d", 1, 40.0, 0.0, "zw"), make_item("e", 1, 5.0, 0.0, "0%"),
                 make_item("f", 3, 0.125, 0.23)};
    src.invoice.total_gross = 340.0;
    const Doc d = generate(src);
    // 7 % shares the first reduced rate's sums, 4 % (the taxi lump sum) has its own.
    EXPECT_EQ(d.text("//f:P_13_1"), QStringLiteral("0.38"));   // 3 x 0.125 = 0.375
    EXPECT_EQ(d.text("//f:P_14_1"), QStringLiteral("0.09"));   // 0.08625
    EXPECT_EQ(d.text("//f:P_13_2"), QStringLiteral("100.00"));
    EXPECT_EQ(d.text("//f:P_14_2"), QStringLiteral("7.00"));   // the item's own rate, not 8 %
    // The 6 % line goes to the sum that 5 % lines use, but its VAT is 10 x 0.06 = 0.60 and not
    // 0.50.
    EXPECT_EQ(d.text("//f:P_13_3"), QStringLiteral("10.00"));
    EXPECT_EQ(d.text("//f:P_14_3"), QStringLiteral("0.60"));
    EXPECT_EQ(d.text("//f:P_13_4"), QStringLiteral("100.00"));
    EXPECT_EQ(d.text("//f:P_14_4"), QStringLiteral("4.00"));
    EXPECT_EQ(d.text("//f:P_13_6_1"), QStringLiteral("5.00"));
    EXPECT_EQ(d.text("//f:P_13_7"), QStringLiteral("40.00"));
    // Here the 6 % line bears the code 5, in keeping with the class its sum went to. The 7 % and 4
    // % lines keep codes of their own.
    EXPECT_EQ(d.q->texts(QStringLiteral("//f:FaWiersz/f:P_12")), QStringList({"7", "4", "5", "zw", "0 KR", "23"}));
    EXPECT_EQ(d.text("//f:FaWiersz[6]/f:P_9A"), QStringLiteral("0.125"));  // the price as typed
    EXPECT_EQ(d.text("//f:FaWiersz[6]/f:P_11"), QStringLiteral("0.38"));   // the value: half a grosz rounds up
}

// Runs each zero-rate name through a document of its own, so a sum filed under the wrong class
// cannot hide among the others.
TEST(Fa3Generator, EveryZeroRateClassHasItsOwnSum) {
    // rate_name is the stored name, p12 the code expected on the line, and sum the element of Fa
    // that must hold its net value.
    struct Case { const char *rate_name; const char *p12; const char *sum; };
    const Case cases[] = {{"0%", "0 KR", "P_13_6_1"},          {"0% WDT", "0 WDT", "P_13_6_2"},
                          {"0% EXP", "0 EX", "P_13_6_3"},       {"zw", "zw", "P_13_7"},
                          {"np.", "np I", "P_13_8"},            {"np. u p.", "np II", "P_13_9"},
                          {"oo", "oo", "P_13_10"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rate_name);
        // A 500 EUR supply with a 23 % line beside it: P_15 is the sum of both parts.
        InvoiceSources src = base_sources();
        src.invoice.currency = QStringLiteral("EUR");
        src.items = {make_item("a", 2, 250.0, 0.0, c.rate_name), make_item("b", 1, 100.0, 0.23)};
        // 2 x 250 without VAT, plus 100 and its 23.00 of VAT.
        src.invoice.total_gross = 623.0;
        const Doc d = generate(src);
        EXPECT_EQ(d.text("//f:FaWiersz[1]/f:P_12"), QString::fromLatin1(c.p12));
        // The element name varies, so the path is put together at run time. The temporary byte
        // array lives until the end of the full expression, which keeps the pointer valid for the
        // call.
        EXPECT_EQ(d.text((QStringLiteral("//f:Fa/f:") + QString::fromLatin1(c.sum)).toLatin1().constData()),
                  QStringLiteral("500.00"));
        // Exactly two net sums may exist, the zero-rated one and P_13_1. A line counted twice, or
        // classes written out with 0.00, would raise the number.
        EXPECT_EQ(d.count("//f:Fa/*[starts-with(local-name(), 'P_13')]"), 2);
        EXPECT_EQ(d.text("//f:Fa/f:P_13_1"), QStringLiteral("100.00"));
        EXPECT_EQ(d.text("//f:Fa/f:P_14_1"), QStringLiteral("23.00"));
        EXPECT_EQ(d.text("//f:Fa/f:P_15"), QStringLiteral("623.00"));
    }
}

// A correction that lowers the amount leaves the buyer nothing to pay, so the payment block states
// it as settled and gives no due date.
TEST(Fa3Generator, NegativeCorrectionOwesNothing) {
    InvoiceSources src = base_sources(InvoiceKind::CorrectionWithoutKsef);
    // The lines give -100 with -23 of VAT and -20 with -1.60 of VAT, together -144.60. The minus
    // sign sits on the quantity; the prices stay positive.
    src.items = {make_item("Zwrot", -1, 100.0, 0.23), make_item("Zwrot 8", -2, 10.0, 0.08)};
    src.invoice.total_gross = -144.6;
    const Doc d = generate(src);
    // With no corrected invoice at hand its lines are the differences; negative sums stay negative.
    EXPECT_EQ(d.q->texts(QStringLiteral("//f:Fa/*[starts-with(local-name(), 'P_13') or starts-with(local-name(), 'P_14')]")),
              QStringList({"-100.00", "-23.00", "-20.00", "-1.60"}));
    EXPECT_EQ(d.text("//f:Fa/f:P_15"), QStringLiteral("-144.60"));
    // The quantity keeps its sign and is written with two decimals.
    EXPECT_EQ(d.text("//f:FaWiersz[1]/f:P_8B"), QStringLiteral("-1.00"));
    EXPECT_EQ(d.text("//f:FaWiersz[1]/f:P_11"), QStringLiteral("-100.00"));
    EXPECT_EQ(d.text("//f:Platnosc/f:Zaplacono"), QStringLiteral("1"));
    EXPECT_EQ(d.text("//f:Platnosc/f:DataZaplaty"), QStringLiteral("2026-03-20"));  // issue date, no paid date
    EXPECT_EQ(d.text("//f:Platnosc/f:FormaPlatnosci"), QStringLiteral("6"));
    EXPECT_EQ(d.count("//f:Platnosc/f:TerminPlatnosci"), 0);
    EXPECT_EQ(d.count("//f:Rozliczenie"), 0);  // the unpaid rest is never written as DoZaplaty
    // No related number, no parent: "BRAK", own issue date, no KSeF number.
    EXPECT_EQ(d.text("//f:NrFaKorygowanej"), QStringLiteral("BRAK"));
    // With no corrected invoice to take a date from, the correction's own issue date fills the
    // element.
    EXPECT_EQ(d.text("//f:DataWystFaKorygowanej"), QStringLiteral("2026-03-20"));
    EXPECT_EQ(d.text("//f:NrKSeFN"), QStringLiteral("1"));
}

// When the corrected invoice is known, sums and total are the new state minus the old one, and
// only changed lines are listed, each as a pair of before and after. The second half of the test
// covers an added line and a total that does not move.
TEST(Fa3Generator, CorrectionStatesTheDifferenceToTheCorrectedInvoice) {
    InvoiceSources src = base_sources(InvoiceKind::CorrectionWithKsef);
    // Before: a fridge at 1000, two meals at 8 % and a book at 5 %. The
    // correction lowers the fridge to 800 and takes the book off.
    src.parent_items = std::vector<InvoiceItem>{make_item("Lodówka", 1, 1000.0, 0.23), make_item("Obiad", 2, 50.0, 0.08),
                                                make_item("Książka", 1, 10.0, 0.05)};
    // 1000 x 1.23 + 100 x 1.08 + 10 x 1.05 = 1230 + 108 + 10.50.
    src.parent_total_gross = 1348.5;
    src.items = {make_item("Lodówka", 1, 800.0, 0.23), make_item("Obiad", 2, 50.0, 0.08)};
    // 800 x 1.23 + 108 = 984 + 108.
    src.invoice.total_gross = 1092.0;
    const Doc d = generate(src);
    // The slice skips KodWaluty, P_1, P_1M, P_2 and P_6. P_13_2 and P_14_2 are missing because the
    // 8 % difference is zero, and a zero difference is left out instead of written.
    EXPECT_EQ(d.q->child_names(QStringLiteral("//f:Fa")).mid(5, 5),
              QStringList({"P_13_1", "P_14_1", "P_13_3", "P_14_3", "P_15"}));  // the meals do not change
    EXPECT_EQ(d.text("//f:Fa/f:P_13_1"), QStringLiteral("-200.00"));
    EXPECT_EQ(d.text("//f:Fa/f:P_14_1"), QStringLiteral("-46.00"));
    EXPECT_EQ(d.text("//f:Fa/f:P_13_3"), QStringLiteral("-10.00"));
    EXPECT_EQ(d.text("//f:Fa/f:P_14_3"), QStringLiteral("-0.50"));
    // 1092.00 - 1348.50, which equals the four differences above: -200 - 46 - 10 - 0.50.
    EXPECT_EQ(d.text("//f:Fa/f:P_15"), QStringLiteral("-256.50"));
    // Each changed line as it was (StanPrzed) and as it is; the removed one with quantity 0.
    EXPECT_EQ(d.q->texts(QStringLiteral("//f:FaWiersz/f:NrWierszaFa")), QStringList({"1", "1", "3", "3"}));
    EXPECT_EQ(d.q->texts(QStringLiteral("//f:FaWiersz/f:P_11")),
              QStringList({"1000.00", "800.00", "10.00", "0.00"}));
    EXPECT_EQ(d.q->texts(QStringLiteral("//f:FaWiersz/f:StanPrzed")), QStringList({"1", "1"}));
    // There are two marks in all, as checked above, and this places them on the first row of each
    // pair. All FaWiersz elements are children of one Fa, so the index counts the rows of the
    // document.
    EXPECT_EQ(d.count("//f:FaWiersz[1]/f:StanPrzed") + d.count("//f:FaWiersz[3]/f:StanPrzed"), 2);

    // A line the correction adds has its after row only; an unchanged invoice total is 0.
    src.parent_items->pop_back();
    // The added line is third in the new list, where the book stood in the old one. The book has
    // just been taken out of the old list, so the two are not matched as before and after.
    src.items.push_back(make_item("Dostawa", 1, 200.0, 0.23));
    // The old total falls by the book's 10.50 to 1338.00. The new one is (800 + 200) x 1.23 + 108,
    // also 1338.00.
    src.parent_total_gross = 1338.0;
    src.invoice.total_gross = 1338.0;
    const Doc added = generate(src);
    EXPECT_EQ(added.q->texts(QStringLiteral("//f:FaWiersz/f:NrWierszaFa")), QStringList({"1", "1", "3"}));
    EXPECT_EQ(added.count("//f:FaWiersz[3]/f:StanPrzed"), 0);
    EXPECT_EQ(added.count("//f:Fa/f:P_13_1"), 0);  // -200 and +200 at 23 %
    // Unlike the sums by rate, P_15 is written even when the difference is zero.
    EXPECT_EQ(added.text("//f:Fa/f:P_15"), QStringLiteral("0.00"));
}

// Each VAT amount in a foreign currency is followed by its value in PLN, in an element with the
// suffix W, and each line states the exchange rate. Both disappear when there is no real rate to
// state.
TEST(Fa3Generator, ForeignCurrencyStatesTheRateAndTheVatInPln) {
    InvoiceSources src = base_sources();
    src.invoice.currency = QStringLiteral("EUR");
    src.invoice.currency_rate = 4.3123;
    // Lower case and spaces are deliberate: the number has to come out in capitals and without
    // gaps.
    src.invoice.bank_account_number = QStringLiteral("de89 3704 0044 0532 0130 00");
    src.items = {make_item("a", 2, 100.0, 0.23), make_item("b", 1, 33.33, 0.08), make_item("c", 1, 50.0, 0.0, "0% WDT")};
    src.invoice.total_gross = 246.0 + 35.9964 + 50.0;
    Doc d = generate(src);
    // The W elements sit directly behind the VAT they convert. The 0 % WDT sum has no VAT element
    // and so no W either.
    EXPECT_EQ(d.q->child_names(QStringLiteral("//f:Fa")).mid(5, 8),
              QStringList({"P_13_1", "P_14_1", "P_14_1W", "P_13_2", "P_14_2", "P_14_2W", "P_13_6_2", "P_15"}));
    EXPECT_EQ(d.text("//f:Fa/f:P_14_1W"), QStringLiteral("198.37"));  // 46 x 4.3123 = 198.3658
    // The VAT stated, 2.67 (33.33 x 8 % = 2.6664), is what is converted: 2.67 x 4.3123 = 11.514.
    EXPECT_EQ(d.text("//f:Fa/f:P_14_2"), QStringLiteral("2.67"));
    EXPECT_EQ(d.text("//f:Fa/f:P_14_2W"), QStringLiteral("11.51"));
    // The rate is repeated on every line, including the one without VAT.
    EXPECT_EQ(d.q->texts(QStringLiteral("//f:FaWiersz/f:KursWaluty")), QStringList({"4.3123", "4.3123", "4.3123"}));
    EXPECT_EQ(d.text("//f:NrRB"), QStringLiteral("DE89370400440532013000"));  // the IBAN keeps its letters

    // More decimals are kept up to the schema's six; PLN and the stored default 1 state no rate.
    src.invoice.currency_rate = 4.1234567;
    d = generate(src);
    EXPECT_EQ(d.text("//f:FaWiersz[1]/f:KursWaluty"), QStringLiteral("4.123457"));
    // Short rates are padded to four decimals, so 4.5 becomes 4.5000; the longer rate above was
    // rounded at the sixth.
    src.invoice.currency_rate = 4.5;
    d = generate(src);
    EXPECT_EQ(d.text("//f:FaWiersz[1]/f:KursWaluty"), QStringLiteral("4.5000"));
    // Two separate reasons for stating no rate: EUR with a rate of 1 counts as having none stored,
    // and PLN ignores even a rate such as 4.3.
    for (const auto &[currency, rate] : {std::pair{"EUR", 1.0}, std::pair{"PLN", 4.3}}) {
        src.invoice.currency = QString::fromLatin1(currency);
        src.invoice.currency_rate = rate;
        d = generate(src);
        SCOPED_TRACE(currency);
        // XPath 1.0 has no ends-with, so the last character is cut out by position: P_14_1W has 7
        // characters, and the substring from 7 on is "W". Counts cannot be negative, so a sum of 0
        // proves that both are 0.
        EXPECT_EQ(d.count("//f:KursWaluty") + d.count("//f:Fa/*[starts-with(local-name(), 'P_14') and "
                                                       "substring(local-name(), string-length(local-name())) = 'W']"),
                  0);
    }
}

// On a margin invoice the line with rate 0 is treated as the margin line: it goes to P_13_11 and
// uses the gross elements. A line with a real rate on the same invoice is handled as usual.
TEST(Fa3Generator, MarginInvoiceByProcedure) {
    struct Case { const char *stored; const char *element; };
    // The procedure may be stored as a code or as a Polish phrase, and both forms must be
    // recognised. An empty value falls back to P_PMarzy_3_1, the element that "UZYWANE" also
    // gives.
    const Case cases[] = {{"TURYSTYKA", "P_PMarzy_2"},     {"UZYWANE", "P_PMarzy_3_1"},
                          {"DZIELA", "P_PMarzy_3_2"},      {"przedmioty kolekcjonerskie i antyki", "P_PMarzy_3_3"},
                          {"", "P_PMarzy_3_1"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored);
        InvoiceSources src = base_sources();
        src.invoice.type = InvoiceType::MARZA;
        src.invoice.margin_procedure_type = QString::fromUtf8(c.stored);
        // As official sample 19: a margin line and an own service at 23 %.
        src.items = {make_item("wycieczka usługi obce", 1, 2000.0, 0.0), make_item("usługa własna", 1, 813.0, 0.23)};
        src.invoice.total_gross = 3000.0;  // 2000 + 813 + 186.99
        const Doc d = generate(src);
        // Two children only: the flag that there is a margin procedure, and the element naming
        // which one.
        EXPECT_EQ(d.q->child_names(QStringLiteral("//f:PMarzy")), QStringList({"P_PMarzy", c.element}));
        EXPECT_EQ(d.text("//f:Fa/f:P_13_11"), QStringLiteral("2000.00"));
        EXPECT_EQ(d.text("//f:Fa/f:P_13_1"), QStringLiteral("813.00"));
        // The margin line has P_9B and P_11A where an ordinary line has P_9A and P_11, and no
        // P_12, so no VAT rate is shown for it.
        EXPECT_EQ(d.q->child_names(QStringLiteral("//f:FaWiersz[1]")),
                  QStringList({"NrWierszaFa", "P_7", "P_8A", "P_8B", "P_9B", "P_11A"}));
        EXPECT_EQ(d.text("//f:FaWiersz[1]/f:P_11A"), QStringLiteral("2000.00"));
        EXPECT_EQ(d.text("//f:FaWiersz[2]/f:P_12"), QStringLiteral("23"));
    }
    // An ordinary invoice says it is none.
    const Doc d = generate(base_sources());
    EXPECT_EQ(d.q->child_names(QStringLiteral("//f:PMarzy")), QStringList({"P_PMarzyN"}));
    EXPECT_EQ(d.count("//f:P_13_11"), 0);
}

// Covers optional data with all of it present and then with none, so that both the element and its
// absence are pinned.
TEST(Fa3Generator, StoredMarkersPeriodAndContacts) {
    InvoiceSources src = base_sources();
    src.invoice.is_fp = true;
    src.invoice.is_tp = true;
    // A period takes the place of the single sale date: OkresFa appears and P_6 goes, although the
    // invoice still has its date_sale.
    src.invoice.date_period_start = QDateTime(QDate(2026, 2, 1), QTime(0, 0));
    src.invoice.date_period_end = QDateTime(QDate(2026, 2, 28), QTime(0, 0));
    CompanyConfig company = sample_company();
    company.email = QStringLiteral("biuro@firma.pl");
    company.phone_number = QStringLiteral("+48 22 123 45 67");
    // Contact data is read from the contractor record even while the buyer's name and address come
    // from the snapshot.
    src.contractor->email = QStringLiteral("zakupy@klient.pl");
    src.contractor->phone = QStringLiteral("numer telefonu za długi");  // more than the schema's 16
    Doc d = generate(src, company);
    EXPECT_EQ(d.text("//f:Fa/f:FP"), QStringLiteral("1"));
    EXPECT_EQ(d.text("//f:Fa/f:TP"), QStringLiteral("1"));
    EXPECT_EQ(d.count("//f:Fa/f:P_6"), 0);
    EXPECT_EQ(d.text("//f:Fa/f:OkresFa/f:P_6_Od"), QStringLiteral("2026-02-01"));
    EXPECT_EQ(d.text("//f:Fa/f:OkresFa/f:P_6_Do"), QStringLiteral("2026-02-28"));
    EXPECT_EQ(d.q->child_names(QStringLiteral("//f:Podmiot1/f:DaneKontaktowe")), QStringList({"Email", "Telefon"}));
    EXPECT_EQ(d.text("//f:Podmiot1/f:DaneKontaktowe/f:Telefon"), QStringLiteral("+48 22 123 45 67"));
    // The phone that is too long is dropped whole, not cut, as part of a number would be useless.
    // The e-mail keeps the block alive.
    EXPECT_EQ(d.q->child_names(QStringLiteral("//f:Podmiot2/f:DaneKontaktowe")), QStringList({"Email"}));
    EXPECT_EQ(d.q->child_names(QStringLiteral("//f:Podmiot2")),
              QStringList({"DaneIdentyfikacyjne", "Adres", "DaneKontaktowe", "JST", "GV"}));

    // Without them: no markers, the sale date, no contact block, and an address
    // without a street in one line.
    src = base_sources();
    src.invoice.buyer_snapshot->set(QStringLiteral("address"), QString());
    d = generate(src);
    EXPECT_EQ(d.count("//f:FP") + d.count("//f:TP") + d.count("//f:OkresFa") + d.count("//f:DaneKontaktowe"), 0);
    EXPECT_EQ(d.text("//f:Fa/f:P_6"), QStringLiteral("2026-02-27"));
    // Without a street, the postal code and city move up into AdresL1 and AdresL2 is left out.
    EXPECT_EQ(d.q->child_names(QStringLiteral("//f:Podmiot2/f:Adres")), QStringList({"KodKraju", "AdresL1"}));
    EXPECT_EQ(d.text("//f:Podmiot2/f:Adres/f:AdresL1"), QStringLiteral("80-001 Gdańsk"));
}

// Checks the negative statements first, then one document for each kind of vehicle, where the kind
// selects the elements that hold usage and number.
TEST(Fa3Generator, TriangularProcedureAndNewMeansOfTransport) {
    // None stored: the document says there is none.
    Doc d = generate(base_sources());
    EXPECT_EQ(d.q->child_names(QStringLiteral("//f:NoweSrodkiTransportu")), QStringList({"P_22N"}));
    EXPECT_EQ(d.text("//f:Adnotacje/f:P_23"), QStringLiteral("2"));

    // vehicle lists the expected children in order, and usage_element is the one that must hold
    // the usage figure. An empty number means that no number element may appear, as in the WATER
    // case.
    struct Case { const char *kind; const char *number; QStringList vehicle; const char *usage_element; };
    const Case cases[] = {
        {"LAND", "WVWZZZ1KZ6W000001", {"P_22A", "P_NrWierszaNST", "P_22B", "P_22B1"}, "P_22B"},
        {"WATER", "", {"P_22A", "P_NrWierszaNST", "P_22C"}, "P_22C"},
        {"AIR", "SN-1234", {"P_22A", "P_NrWierszaNST", "P_22D", "P_22D1"}, "P_22D"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind);
        InvoiceSources src = base_sources();
        src.invoice.is_triangular = true;
        src.invoice.is_new_transport_intra = true;
        src.invoice.new_vehicle_art_42_5 = true;
        // Points to the invoice line the vehicle is on, and is written as P_NrWierszaNST.
        src.invoice.new_vehicle_line = 1;
        src.invoice.new_vehicle_first_use = QDateTime(QDate(2026, 1, 15), QTime(0, 0));
        src.invoice.new_vehicle_kind = QString::fromLatin1(c.kind);
        // The same figure is stored for each kind; only the element that receives it changes.
        src.invoice.new_vehicle_usage = QStringLiteral("1200");
        src.invoice.new_vehicle_number = QString::fromLatin1(c.number);
        d = generate(src);
        EXPECT_EQ(d.text("//f:Adnotacje/f:P_23"), QStringLiteral("1"));
        EXPECT_EQ(d.q->child_names(QStringLiteral("//f:NoweSrodkiTransportu")),
                  QStringList({"P_22", "P_42_5", "NowySrodekTransportu"}));
        EXPECT_EQ(d.text("//f:NoweSrodkiTransportu/f:P_42_5"), QStringLiteral("1"));
        EXPECT_EQ(d.q->child_names(QStringLiteral("//f:NowySrodekTransportu")), c.vehicle);
        EXPECT_EQ(d.text("//f:NowySrodekTransportu/f:P_22A"), QStringLiteral("2026-01-15"));
        EXPECT_EQ(d.text("//f:NowySrodekTransportu/f:P_NrWierszaNST"), QStringLiteral("1"));
        EXPECT_EQ(d.q->text(QStringLiteral("//f:NowySrodekTransportu/f:") + QString::fromLatin1(c.usage_element)),
                  QStringLiteral("1200"));
    }
}

// The type alone decides whether correction parts are written, not the presence of the data for
// them.
TEST(Fa3Generator, InvoiceKindsAndCorrectionPartsOnlyOnCorrections) {
    struct Case { InvoiceType type; const char *rodzaj; bool correction; };
    // Only ZALICZKA and KOREKTA have codes of their own here; the other four types are all written
    // as VAT.
    const Case cases[] = {{InvoiceType::VAT, "VAT", false},       {InvoiceType::ZALICZKA, "ZAL", false},
                          {InvoiceType::KOREKTA, "KOR", true},    {InvoiceType::MARZA, "VAT", false},
                          {InvoiceType::RYCZALT, "VAT", false},   {InvoiceType::INNE, "VAT", false}};
    for (const Case &c : cases) {
        // Correction fields left over on another kind of invoice are not written.
        InvoiceSources src = base_sources(InvoiceKind::CorrectionWithoutKsef);
        // The type is replaced after the draft has been built as a correction, so the reason,
        // effect and reference are still filled in.
        src.invoice.type = c.type;
        const Doc d = generate(src);
        SCOPED_TRACE(c.rodzaj);
        EXPECT_EQ(d.text("//f:Fa/f:RodzajFaktury"), QString::fromLatin1(c.rodzaj));
        // The three counts are added up: one of each on a correction, none on anything else.
        EXPECT_EQ(d.count("//f:Fa/f:PrzyczynaKorekty") + d.count("//f:Fa/f:TypKorekty") +
                      d.count("//f:Fa/f:DaneFaKorygowanej"),
                  c.correction ? 3 : 0);
    }
}

TEST(Fa3Generator, CorrectionEffectDateMapsToTheFa3Type) {
    // The effect is stored with the FA(3) codes themselves.
    struct Case { std::optional<int> stored; const char *typ; };
    // Values outside 1 to 3 are left out, neither clamped nor replaced by a default, so 0 and 7
    // behave like a missing value.
    const Case cases[] = {{1, "1"}, {2, "2"}, {3, "3"}, {0, nullptr}, {std::nullopt, nullptr}, {7, nullptr}};
    for (const Case &c : cases) {
        InvoiceSources src = base_sources(InvoiceKind::CorrectionWithoutKsef);
        src.invoice.correction_effect = c.stored;
        const Doc d = generate(src);
        // -1 only labels the case without a stored value in the failure output.
        SCOPED_TRACE(c.stored.value_or(-1));
        EXPECT_EQ(d.count("//f:Fa/f:TypKorekty"), c.typ ? 1 : 0);
        if (c.typ) {
            EXPECT_EQ(d.text("//f:Fa/f:TypKorekty"), QString::fromLatin1(c.typ));
        }
    }
}

// Walks down the sources of the bank account: the invoice's own number, then the seller snapshot,
// then none at all.
TEST(Fa3Generator, PaidTransferAndAccountChoice) {
    InvoiceSources src = base_sources();
    src.invoice.is_paid = true;
    // Only the date is written; the time of day is dropped.
    src.invoice.paid_date = QDateTime(QDate(2026, 3, 5), QTime(9, 0));
    src.invoice.bank_account_number = QString();  // falls back to the seller's account
    Doc d = generate(src);
    EXPECT_EQ(d.text("//f:Platnosc/f:Zaplacono"), QStringLiteral("1"));
    EXPECT_EQ(d.text("//f:Platnosc/f:DataZaplaty"), QStringLiteral("2026-03-05"));
    EXPECT_EQ(d.text("//f:Platnosc/f:FormaPlatnosci"), QStringLiteral("6"));
    EXPECT_EQ(d.text("//f:NrRB"), QStringLiteral("61109010140000071219812874"));

    // Neither the invoice nor the seller snapshot has an account: none is written.
    src.invoice.seller_snapshot->set(QStringLiteral("bank_account"), QString());
    CompanyConfig company = sample_company();
    // Without the SWIFT code, the last check of this test can expect just the number and the
    // bank's name.
    company.swift_code = QString();
    d = generate(src, company);
    // The bank's name is still available, as the last check shows, but it does not open the block
    // without an account number.
    EXPECT_EQ(d.count("//f:RachunekBankowy"), 0);
    // A remnant too short for an account number is left out too.
    src.invoice.bank_account_number = QStringLiteral("nr 12345");
    d = generate(src, company);
    EXPECT_EQ(d.count("//f:RachunekBankowy"), 0);
    src.invoice.bank_account_number = QStringLiteral("PL27 1140 2004 0000 3002 0135 5387");
    d = generate(src, company);
    EXPECT_EQ(d.q->child_names(QStringLiteral("//f:RachunekBankowy")), QStringList({"NrRB", "NazwaBanku"}));
}

// The buyer's number and country together choose one of four forms: a Polish NIP, an EU VAT
// number, a foreign number, or the statement that there is none.
TEST(Fa3Generator, BuyerIdentifiers) {
    // names is the full list of expected children, first and second the values of the leading
    // ones. second is null where the next child is the name, which is not compared.
    struct Case { const char *nip; const char *country; QStringList names; const char *first; const char *second; };
    // No number gives BrakID whatever the country. EU numbers are split into prefix and rest, and
    // Greece shows why the prefix cannot be the country code: the country is GR, the prefix EL.
    // Outside the EU the country code is used, and hyphens are removed, so 12-3456789 becomes
    // 123456789.
    const Case cases[] = {
        {"774-000-14-54", "PL", {"NIP", "Nazwa"}, "7740001454", nullptr},
        {"", "PL", {"BrakID", "Nazwa"}, "1", nullptr},
        {"", "DE", {"BrakID", "Nazwa"}, "1", nullptr},
        {"DE 123456789", "DE", {"KodUE", "NrVatUE", "Nazwa"}, "DE", "123456789"},
        {"EL094259216", "GR", {"KodUE", "NrVatUE", "Nazwa"}, "EL", "094259216"},
        {"12-3456789", "US", {"KodKraju", "NrID", "Nazwa"}, "US", "123456789"},
        {"7740001454", "DE", {"NIP", "Nazwa"}, "7740001454", nullptr},  // a Polish NIP abroad stays NIP
    };
    for (const Case &c : cases) {
        InvoiceSources src = base_sources();
        src.invoice.buyer_snapshot->set(QStringLiteral("nip"), QString::fromLatin1(c.nip));
        src.invoice.buyer_snapshot->set(QStringLiteral("country_code"), QString::fromLatin1(c.country));
        const Doc d = generate(src);
        SCOPED_TRACE(c.nip);
        EXPECT_EQ(d.q->child_names(QStringLiteral("//f:Podmiot2/f:DaneIdentyfikacyjne")), c.names);
        EXPECT_EQ(d.text("//f:Podmiot2/f:DaneIdentyfikacyjne/*[1]"), QString::fromLatin1(c.first));
        if (c.second) {
            EXPECT_EQ(d.text("//f:Podmiot2/f:DaneIdentyfikacyjne/*[2]"), QString::fromLatin1(c.second));
        }
    }
}

// With both snapshots gone, the seller comes from the company settings and the buyer from the
// contractor record.
TEST(Fa3Generator, PartiesFromRecordsWhenThereIsNoSnapshot) {
    InvoiceSources src = base_sources();
    src.invoice.seller_snapshot.reset();
    src.invoice.buyer_snapshot.reset();
    // Outer blanks are trimmed, and the inner run of blank, line break and blank shrinks to one
    // space.
    src.contractor->name = QStringLiteral("  Kontrahent \n z rekordu ");
    src.contractor->address = QString();
    src.contractor->postal_code = QString();
    src.contractor->city = QString();
    CompanyConfig company = sample_company();
    company.company_name = QStringLiteral("Firma z konfiguracji");
    // An empty country code is written as PL.
    company.country_code = QString();
    const Doc d = generate(src, company);
    EXPECT_EQ(d.text("//f:Podmiot1/f:DaneIdentyfikacyjne/f:Nazwa"), QStringLiteral("Firma z konfiguracji"));
    EXPECT_EQ(d.text("//f:Podmiot1/f:Adres/f:KodKraju"), QStringLiteral("PL"));
    EXPECT_EQ(d.text("//f:Podmiot2/f:DaneIdentyfikacyjne/f:Nazwa"), QStringLiteral("Kontrahent z rekordu"));
    // The schema allows no empty AdresL1: a buyer without any address part has no Adres.
    EXPECT_EQ(d.count("//f:Podmiot2/f:Adres"), 0);
}

// One item with untidy text and one with hardly any show how lines are cleaned and which defaults
// step in.
TEST(Fa3Generator, LinesAreCleanedAndDefaulted) {
    InvoiceSources src = base_sources();
    InvoiceItem a = make_item("  Śruba \t M8\n ocynk ", 4, 0.5, 0.23);
    a.unit = QString();
    a.sku = QStringLiteral(" S-8 ");
    a.gtu = QStringLiteral("GTU_06");
    // An empty name exercises the default, and the price 2.675 the rounding.
    InvoiceItem b = make_item("", 1, 2.675, 0.23);
    b.pkwiu = QStringLiteral("25.94.11.0");
    src.items = {a, b};
    Doc d = generate(src);
    EXPECT_EQ(d.text("//f:FaWiersz[1]/f:P_7"), QStringLiteral("Śruba M8 ocynk"));
    EXPECT_EQ(d.text("//f:FaWiersz[1]/f:P_8A"), QStringLiteral("szt."));
    EXPECT_EQ(d.text("//f:FaWiersz[1]/f:Indeks"), QStringLiteral("S-8"));
    EXPECT_EQ(d.text("//f:FaWiersz[1]/f:GTU"), QStringLiteral("GTU_06"));
    EXPECT_EQ(d.text("//f:FaWiersz[2]/f:P_7"), QStringLiteral("Towar/Usługa"));
    EXPECT_EQ(d.text("//f:FaWiersz[2]/f:PKWiU"), QStringLiteral("25.94.11.0"));
    EXPECT_EQ(d.text("//f:FaWiersz[2]/f:P_9A"), QStringLiteral("2.675"));  // 2.675 counts as its decimal value
    // As a binary double, 2.675 is slightly below its decimal value, so rounding the raw number
    // would give 2.67. Rounding has to start from the decimal digits to reach 2.68.
    EXPECT_EQ(d.text("//f:FaWiersz[2]/f:P_11"), QStringLiteral("2.68"));
    // A company outside VAT writes no GTU.
    CompanyConfig company = sample_company();
    // The items are unchanged and the first still has its GTU, so only the company's VAT status
    // can remove the element.
    company.is_vat_payer = false;
    d = generate(src, company);
    EXPECT_EQ(d.count("//f:GTU"), 0);
}

TEST(Fa3Generator, OptionalTextsThatCleanToNothingAreLeftOut) {
    // Blank-only values pass an emptiness check but clean to "", which the
    // schema rejects: optional elements go, required ones take their default.
    InvoiceSources src = base_sources(InvoiceKind::CorrectionWithoutKsef);
    src.invoice.place_of_issue = QStringLiteral("  ");
    // Required, so it is trimmed and put in capitals instead of being dropped.
    src.invoice.currency = QStringLiteral(" eur ");
    src.invoice.correction_reason = QStringLiteral(" \n ");
    src.invoice.related_invoice_number = QStringLiteral(" ");
    src.invoice.related_ksef_number = QStringLiteral("  ");
    src.invoice.transaction_contract_number = QStringLiteral("\t");
    src.invoice.transaction_order_number = QStringLiteral("  ");  // no order reference at all
    // The date is the only usable part of the contract data, and it is enough to keep Umowy with
    // DataUmowy as its one child.
    src.invoice.transaction_contract_date = QDateTime(QDate(2025, 11, 3), QTime(8, 0));
    src.invoice.buyer_snapshot->set(QStringLiteral("name"), QStringLiteral("   "));
    InvoiceItem a = make_item(QStringLiteral(" \t "), 1, 10.0, 0.23);
    a.unit = QStringLiteral("  ");
    a.sku = a.pkwiu = a.gtu = QStringLiteral(" ");
    // The key is good and only the value is blank, which must be enough to drop the whole pair.
    a.description_key = QStringLiteral("Kolor");
    a.description_value = QStringLiteral("  ");
    src.items = {a};
    const Doc d = generate(src);
    EXPECT_EQ(d.count("//f:Fa/f:P_1M"), 0);
    EXPECT_EQ(d.text("//f:Fa/f:KodWaluty"), QStringLiteral("EUR"));
    EXPECT_EQ(d.count("//f:Fa/f:PrzyczynaKorekty"), 0);
    // Blank references behave like missing ones: BRAK for the number, and the NrKSeFN marker in
    // place of a KSeF number.
    EXPECT_EQ(d.q->child_names(QStringLiteral("//f:DaneFaKorygowanej")),
              QStringList({"DataWystFaKorygowanej", "NrFaKorygowanej", "NrKSeFN"}));
    EXPECT_EQ(d.text("//f:NrFaKorygowanej"), QStringLiteral("BRAK"));
    EXPECT_EQ(d.q->child_names(QStringLiteral("//f:WarunkiTransakcji")), QStringList({"Umowy"}));
    EXPECT_EQ(d.q->child_names(QStringLiteral("//f:Umowy")), QStringList({"DataUmowy"}));
    // The buyer's name is optional beside a NIP, so a blank name disappears without a default.
    EXPECT_EQ(d.q->child_names(QStringLiteral("//f:Podmiot2/f:DaneIdentyfikacyjne")), QStringList({"NIP"}));
    EXPECT_EQ(d.count("//f:DodatkowyOpis"), 0);
    EXPECT_EQ(d.q->child_names(QStringLiteral("//f:FaWiersz")),
              QStringList({"NrWierszaFa", "P_7", "P_8A", "P_8B", "P_9A", "P_11", "P_12"}));
    EXPECT_EQ(d.text("//f:FaWiersz/f:P_7"), QStringLiteral("Towar/Usługa"));
    EXPECT_EQ(d.text("//f:FaWiersz/f:P_8A"), QStringLiteral("szt."));
}

TEST(Fa3Generator, OverlongTextsAreCutToTheSchemaLimits) {
    // The bare company is used in both calls, so that nothing but the notes fills the footer.
    InvoiceSources src = base_sources(InvoiceKind::CorrectionWithoutKsef, bare_company());
    src.invoice.correction_reason = QString(300, QLatin1Char('x'));
    // The cut falls between the halves of a character outside the BMP.
    src.invoice.notes = QString(3499, QLatin1Char('n')) + QString::fromUtf8("\xF0\x9F\x98\x80") + QStringLiteral("tail");
    const Doc d = generate(src, bare_company());
    // 300 characters come in and 256 remain.
    EXPECT_EQ(d.text("//f:Fa/f:PrzyczynaKorekty"), QString(256, QLatin1Char('x')));
    // The character outside the BMP takes two UTF-16 units, numbers 3500 and 3501. A cut after
    // 3500 would keep a lone half, which UTF-8 cannot encode, so the text ends one unit earlier,
    // at 3499.
    EXPECT_EQ(d.text("//f:StopkaFaktury"), QString(3499, QLatin1Char('n')));
}

// Numbers and country codes typed in lower case or with prefix, spaces and hyphens must give the
// same output as clean ones.
TEST(Fa3Generator, PrefixedNipsAndLowerCaseCountries) {
    InvoiceSources src = base_sources();
    src.invoice.seller_snapshot->set(QStringLiteral("nip"), QStringLiteral("PL 526-587-76-35"));
    src.invoice.seller_snapshot->set(QStringLiteral("country_code"), QStringLiteral("pl"));
    src.invoice.buyer_snapshot->set(QStringLiteral("nip"), QStringLiteral("pl7740001454"));
    src.invoice.buyer_snapshot->set(QStringLiteral("country_code"), QStringLiteral("pl"));
    Doc d = generate(src);
    EXPECT_EQ(d.text("//f:Podmiot1/f:DaneIdentyfikacyjne/f:NIP"), QStringLiteral("5265877635"));
    EXPECT_EQ(d.text("//f:Podmiot1/f:Adres/f:KodKraju"), QStringLiteral("PL"));
    EXPECT_EQ(d.text("//f:Podmiot2/f:DaneIdentyfikacyjne/f:NIP"), QStringLiteral("7740001454"));
    EXPECT_EQ(d.text("//f:Podmiot2/f:Adres/f:KodKraju"), QStringLiteral("PL"));
    // A German number is not mistaken for a prefixed Polish one.
    src.invoice.buyer_snapshot->set(QStringLiteral("nip"), QStringLiteral("de123456789"));
    // The lower-case country is put in capitals as well, and the prefix still leads to the EU form
    // of the number.
    src.invoice.buyer_snapshot->set(QStringLiteral("country_code"), QStringLiteral("de"));
    d = generate(src);
    EXPECT_EQ(d.q->child_names(QStringLiteral("//f:Podmiot2/f:DaneIdentyfikacyjne")),
              QStringList({"KodUE", "NrVatUE", "Nazwa"}));
    EXPECT_EQ(d.text("//f:Podmiot2/f:DaneIdentyfikacyjne/f:NrVatUE"), QStringLiteral("123456789"));
    EXPECT_EQ(d.text("//f:Podmiot2/f:Adres/f:KodKraju"), QStringLiteral("DE"));
}

// The footer has two independent parts, register numbers and notes, and each must be able to
// appear without the other.
TEST(Fa3Generator, FooterOnlyWithContent) {
    InvoiceSources src = base_sources(InvoiceKind::Transfer, bare_company());
    Doc d = generate(src, bare_company());
    EXPECT_EQ(d.count("//f:Stopka"), 0);

    CompanyConfig c = bare_company();
    // One register number is enough for Rejestry and must not bring an empty Informacje with it.
    c.regon = QStringLiteral("12345678512347");
    d = generate(src, c);
    EXPECT_EQ(d.count("//f:Stopka/f:Informacje"), 0);
    EXPECT_EQ(d.q->child_names(QStringLiteral("//f:Stopka/f:Rejestry")), QStringList({"REGON"}));

    // Notes keep their line breaks; characters XML cannot hold are dropped.
    src.invoice.notes = QStringLiteral("Linia 1\r\nLinia 2\x01");
    d = generate(src, bare_company());
    // An XML parser turns a literal CR LF into a single LF, so the CR is found here only if it was
    // written as a character reference.
    EXPECT_EQ(d.q->texts(QStringLiteral("//f:StopkaFaktury")), QStringList({"Linia 1\r\nLinia 2"}));
    EXPECT_EQ(d.count("//f:Rejestry"), 0);
}

// The basis for the exemption comes from the invoice, from the company, or from a default, and its
// type selects the element.
TEST(Fa3Generator, ExemptionBasisFromTheCompany) {
    InvoiceSources src = base_sources(InvoiceKind::Exempt);
    CompanyConfig c = sample_company();
    c.vat_exemption_basis = QStringLiteral("Art. 113 ust. 1 ustawy o VAT");
    Doc d = generate(src, c);
    EXPECT_EQ(d.text("//f:Zwolnienie/f:P_19A"), QStringLiteral("Art. 113 ust. 1 ustawy o VAT"));
    c.vat_exemption_basis = QStringLiteral("  ");  // blanks are no basis
    d = generate(src, c);
    // The default applies when neither the invoice nor the company gives a usable text.
    EXPECT_EQ(d.text("//f:Zwolnienie/f:P_19A"), QStringLiteral("Art. 43 ust. 1"));

    // The invoice's own basis, in the element of its type (code or the editor's text).
    struct Case { const char *type; const char *element; };
    // A type is recognised by its code or by a longer Polish text; an empty one counts as the act,
    // P_19A.
    const Case cases[] = {{"USTAWA", "P_19A"}, {"DYREKTYWA", "P_19B"}, {"INNE", "P_19C"},
                          {"Przepis dyrektywy 2006/112/WE, który zwalnia od podatku", "P_19B"},
                          {"Inna podstawa prawna", "P_19C"}, {"", "P_19A"}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.type);
        src.invoice.exemption_basis_type = QString::fromUtf8(k.type);
        // The company's basis is still blank from the step above, so this text can only have come
        // from the invoice.
        src.invoice.exemption_basis = QStringLiteral("art. 132 ust. 1 lit. i dyrektywy");
        d = generate(src, c);
        // Only one basis element may follow the P_19 flag.
        EXPECT_EQ(d.q->child_names(QStringLiteral("//f:Zwolnienie")), QStringList({"P_19", k.element}));
        EXPECT_EQ(d.text("//f:Zwolnienie/*[2]"), QStringLiteral("art. 132 ust. 1 lit. i dyrektywy"));
    }
}

// Calls the generator directly instead of through the helper, because these sources must end in an
// exception and leave no document to check.
TEST(Fa3Generator, MissingDataFailsWithPolishErrors) {
    // spoil removes one thing from otherwise complete sources, and phrase is a part of the message
    // that must come out. The company is optional here so that a case can take it away.
    struct Case { const char *what; std::function<void(InvoiceSources &, std::optional<CompanyConfig> &)> spoil; const char *phrase; };
    const Case cases[] = {
        {"no company", [](InvoiceSources &, std::optional<CompanyConfig> &c) { c.reset(); }, "Brak danych firmy"},
        {"no buyer",
         [](InvoiceSources &s, std::optional<CompanyConfig> &) {
             // Both have to go, since either of them is enough to describe the buyer.
             s.invoice.buyer_snapshot.reset();
             s.contractor.reset();
         },
         "nie ma danych nabywcy"},
        {"no issue date", [](InvoiceSources &s, std::optional<CompanyConfig> &) { s.invoice.date_issue = QDateTime(); },
         "nie ma daty wystawienia"},
        {"no sale date", [](InvoiceSources &s, std::optional<CompanyConfig> &) { s.invoice.date_sale = QDateTime(); },
         "nie ma daty sprzedaży"},
    };
    for (const Case &c : cases) {
        // Fresh sources for each case keep one case's damage out of the next.
        InvoiceSources src = base_sources();
        std::optional<CompanyConfig> company = sample_company();
        c.spoil(src, company);
        // Written out with try and catch because the message has to be inspected, not just the
        // type. Another type of exception is not caught here and fails the test.
        try {
            KsefXmlGenerator::generate_invoice_xml(src, company);
            ADD_FAILURE() << c.what << ": no error";
        } catch (const KsefXmlError &e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.phrase))) << c.what << ": " << e.message().toStdString();
        }
    }
    // An empty buyer snapshot is no snapshot: the contractor is used.
    InvoiceSources src = base_sources();
    // The optional holds a value, but the object is empty, so testing only whether a snapshot is
    // set would not be enough.
    src.invoice.buyer_snapshot = JsonObject();
    EXPECT_NO_THROW(KsefXmlGenerator::generate_invoice_xml(src, sample_company()));
}
