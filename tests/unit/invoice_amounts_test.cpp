// The one computation of an invoice's amounts, and that every place which shows,
// stores, sends or reports an amount states the same one: the editor's totals,
// the stored invoice, the FA(3) document, the printed page (read back by
// pdftotext) and the JPK_FA row.
#include "database/database.h"
#include "invoicing/invoice_save.h"
#include "ksef/xml_generator.h"
#include "logic/invoice_amounts.h"
#include "logic/jpk_service.h"
#include "support/fixtures.h"
#include "support/qt_print.h"
#include "support/test_env.h"
#include "support/xml_query.h"

#include <QFile>
#include <cmath>
#include <gtest/gtest.h>

using namespace tarvalo;
using namespace tarvalo::test;

namespace {

// The kind defaults to TAXED, so only exempt and zero-rated rows have to name theirs.
AmountLine line(double quantity, double price, double rate, RateKind kind = RateKind::TAXED) {
    return {quantity, price, rate, kind};
}

// Dereferences the parse result directly, so it takes only literals that Money::parse accepts.
Money zl(const char *text) { return *Money::parse(QString::fromLatin1(text)); }

// Lines of each rate add up to the rate's sums, the rates to the totals.
void expect_lines_add_up(const InvoiceAmounts &a) {
    // Amounts are compared exactly, with no tolerance: a difference of one grosz in a single line
    // fails.
    Money net, vat, gross;
    for (const LineAmounts &l : a.lines) {
        EXPECT_EQ(l.net + l.vat, l.gross);
        net += l.net;
        vat += l.vat;
        gross += l.gross;
    }
    EXPECT_EQ(net, a.net);
    EXPECT_EQ(vat, a.vat);
    EXPECT_EQ(gross, a.gross);
    // The line sums above never look at the rates. Adding the rates separately catches a line that
    // was left out of its rate or counted in two.
    Money rates_gross;
    for (const RateAmounts &r : a.rates) rates_gross += r.gross;
    EXPECT_EQ(rates_gross, a.gross);
}

}  // namespace

TEST(MoneyValue, ParsesTypedAmountsAndRoundsHalfUpToTheGrosz) {
    // Expected values are whole grosze, so no floating-point number enters the expectation.
    struct Case { const char *text; qint64 grosze; };
    // Halves round away from zero, hence 0.005 gives 1 and -0.005 gives -1. 2.675 is the telling
    // case: the nearest double lies just below it, so rounding that double would give 267 instead
    // of 268. Comma and dot both work as the decimal mark, plain and no-break spaces separate
    // thousands, and empty text is zero, not a failure.
    const Case cases[] = {{"1 234,56", 123456}, {"1234.56", 123456}, {"-0,5", -50},  {"", 0},
                          {"0.015", 2},         {"0.005", 1},        {"-0.005", -1}, {"13.5", 1350},
                          {"2.675", 268},       {"1\u00a0000", 100000}};
    for (const Case &c : cases) {
        const auto m = Money::parse(QString::fromUtf8(c.text));
        // Stops the test here, because the next check dereferences the optional.
        ASSERT_TRUE(m) << c.text;
        EXPECT_EQ(m->grosze(), c.grosze) << c.text;
    }
    // One stray letter refuses the whole text; it is not read as 12.30 up to the letter.
    EXPECT_FALSE(Money::parse(QStringLiteral("12,3a")));
    // text_pl() groups thousands and uses a comma, text() uses a dot. With -5 grosze the whole
    // part is 0, which has no sign of its own, so the minus has to be written separately.
    EXPECT_EQ(Money::from_grosze(123456).text_pl(), QStringLiteral("1 234,56"));
    EXPECT_EQ(Money::from_grosze(-5).text(), QStringLiteral("-0.05"));
    // Through a REAL column and back unchanged.
    EXPECT_EQ(Money::from_double(Money::from_grosze(10029).to_double()).grosze(), 10029);
    // The double lies a hair under 100.29. Truncating would give 10028, so the conversion has to
    // round to the nearest grosz.
    EXPECT_EQ(Money::from_double(100.2899999999999).grosze(), 10029);
}

TEST(InvoiceAmountsRule, LinesToTheGroszThenTheVatOfEachRatesSum) {
    struct Case {
        const char *what;
        std::vector<AmountLine> lines;
        Pricing pricing;
        const char *net, *vat, *gross;
    };
    // At 0.02 net a line's own VAT is 0.0046, which rounds to nothing. VAT rounded line by line
    // would be 0.00 in total, not the 0.18 of the sum 0.80.
    std::vector<AmountLine> forty(40, line(1, 0.015, 0.23));
    // Each line rounds to 0.33 and the three make 0.99, while a single line of 3 x 0.333 = 0.999
    // rounds to 1.00. The two invoices therefore differ by a grosz in net, though not in VAT.
    std::vector<AmountLine> thirds(3, line(1, 0.333, 0.23));
    // With gross pricing the VAT is taken out of the gross: 209.30 x 0.23 / 1.23 = 39.137, so
    // 39.14, and the net is the rest, 170.16. The 22 % and 23 % lines round separately: 2.211
    // gives 2.21, 2.3115 gives 2.31, together 4.52.
    const Case cases[] = {
        // Every line shows 0.02, so the sums are 0.80 and its VAT, not 0.60 / 0.74.
        {"40 x 0.015", forty, Pricing::Net, "0.80", "0.18", "0.98"},
        {"3 x 0.333 as one line", {line(3, 0.333, 0.23)}, Pricing::Net, "1.00", "0.23", "1.23"},
        {"three lines of 0.333", thirds, Pricing::Net, "0.99", "0.23", "1.22"},
        {"13.50 at 23 %", {line(1, 13.5, 0.23)}, Pricing::Net, "13.50", "3.11", "16.61"},  // 3.105 up
        {"7 x 29.90 gross", {line(7, 29.90, 0.23)}, Pricing::Gross, "170.16", "39.14", "209.30"},
        {"1.125 kg x 6.189", {line(1.125, 6.189, 0.08)}, Pricing::Net, "6.96", "0.56", "7.52"},
        {"22 % and 23 % apart", {line(1, 10.05, 0.22), line(1, 10.05, 0.23)}, Pricing::Net, "20.10", "4.52", "24.62"},
        {"a negative line", {line(-1, 13.5, 0.23)}, Pricing::Net, "-13.50", "-3.11", "-16.61"},
        {"exempt and 0 %", {line(2, 9.995, 0.0, RateKind::ZW), line(1, 5, 0.0, RateKind::ZERO_WDT)}, Pricing::Net,
         "24.99", "0.00", "24.99"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const InvoiceAmounts a = compute_invoice_amounts(c.lines, c.pricing);
        EXPECT_EQ(a.net, zl(c.net));
        EXPECT_EQ(a.vat, zl(c.vat));
        EXPECT_EQ(a.gross, zl(c.gross));
        // The three totals don't tell how the VAT was shared among the lines. In the case of forty
        // lines, 0.18 has to be spread over lines that have less than half a grosz each.
        expect_lines_add_up(a);
    }
    // A hundred lines of mixed rates: the VAT is that of each rate's sum.
    std::vector<AmountLine> mixed;
    // The 0.0 lines keep the default TAXED kind and still form a rate of their own, which makes
    // four rates below.
    const double rates[] = {0.23, 0.08, 0.05, 0.0};
    // Quantities run from 1 to 1.75 in steps of 0.125, repeating every 7 lines, while rates repeat
    // every 4. The cycles share no factor, so every rate meets every quantity within 28 lines.
    for (int n = 0; n < 100; ++n) mixed.push_back(line(1 + n % 7 * 0.125, 0.99 + n * 0.173, rates[n % 4]));
    for (Pricing p : {Pricing::Net, Pricing::Gross}) {
        const InvoiceAmounts a = compute_invoice_amounts(mixed, p);
        expect_lines_add_up(a);
        ASSERT_EQ(a.rates.size(), 4u);
        for (const RateAmounts &r : a.rates) {
            // Recomputes the VAT from the rate's own stated sum. Net pricing multiplies the net by
            // the rate; gross pricing takes the part held in the gross, so 123.00 at 23 % holds
            // 23.00.
            const double exact = p == Pricing::Net ? r.net.to_double() * r.rate
                                                   : r.gross.to_double() * r.rate / (1.0 + r.rate);
            EXPECT_EQ(r.vat, Money::from_double(exact)) << r.rate;
        }
    }
}

TEST(InvoiceAmountsRule, VatInZlotyIsTheStatedVatAtTheInvoicesRate) {
    // The last argument is the exchange rate. The złoty VAT starts from the rounded VAT: 2.67
    // gives 11.51, whereas the unrounded 2.6664 would give 11.498, so 11.50.
    const InvoiceAmounts a = compute_invoice_amounts({line(2, 100, 0.23), line(1, 33.33, 0.08)}, Pricing::Net, 4.3123);
    // Guards the indexing below, which expects the 23 % sum first, like its line.
    ASSERT_EQ(a.rates.size(), 2u);
    EXPECT_EQ(a.rates[0].vat_pln, zl("198.37"));  // 46.00 x 4.3123 = 198.3658
    EXPECT_EQ(a.rates[1].vat, zl("2.67"));        // 2.6664
    EXPECT_EQ(a.rates[1].vat_pln, zl("11.51"));   // 2.67 x 4.3123 = 11.5138
    EXPECT_EQ(a.vat_pln, zl("209.88"));
}

namespace {

// All invoices here are dated from this day. statements() asks for the JPK of this month only, so
// a date moved out of March would leave the invoice without a row there.
const QDate kDay(2026, 3, 5);

// Quantity and price stay text, as typed in the editor, so a case can use "13,50" with a comma.
// The rate and its name are separate fields; a caller changing one must pass the other too.
DraftItem item(const QString &quantity, const QString &price, double rate = 0.23,
               const QString &rate_name = QStringLiteral("23%")) {
    DraftItem it;
    it.name = QStringLiteral("Towar");
    it.quantity = quantity;
    it.price = price;
    it.vat_rate = rate;
    it.vat_rate_name = rate_name;
    return it;
}

// A number of the texts: an element's text, a sum of several.
double num(const QString &text) { return text.toDouble(); }

// Each test starts from a fresh database with one company and one buyer. A test saves a draft()
// and then hands the id to statements(), which rebuilds every document from the stored rows.
class AmountsEverywhere : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fresh_database();
        Session s = get_db();
        CompanyConfig company = sample_company();
        company.tax_office_code = QStringLiteral("1471");
        company.voivodeship = QStringLiteral("mazowieckie");
        company.county = QStringLiteral("Warszawa");
        company_ = insert_company(s, company);
        buyer_ = insert_contractor(s, domestic_contractor());
        // Later sessions and the separate command-line process read the same database, so the rows
        // must be committed first.
        s.commit();
    }

    tarvalo::InvoiceDraft draft(std::vector<DraftItem> items, bool gross_prices = false) const {
        tarvalo::InvoiceDraft d;
        d.date_issue = d.date_sale = kDay;
        d.contractor_id = buyer_.id;
        d.gross_prices = gross_prices;
        d.items = std::move(items);
        DraftPayment p;
        // Computed after the items and the pricing are set, since the total is worked out from
        // them. One payment of the full gross keeps payments and total equal; a test that changes
        // the items afterwards has to set the payment again.
        p.amount = format_money(draft_gross_total(d));
        p.date = kDay;
        d.payments = {p};
        return d;
    }

    // Every place's statement of one saved invoice.
    struct Statements {
        Invoice stored;
        std::unique_ptr<XmlQuery> fa3;
        QString page;
        std::unique_ptr<XmlQuery> jpk;
    };
    // Needs an invoice that is already saved, as both the session here and the program started
    // below look it up by id.
    Statements statements(qint64 id) {
        Statements out;
        Session s = get_db();
        out.stored = *s.get<Invoice>(id);
        const QString xml = ksef::KsefXmlGenerator::generate_invoice_xml(s, out.stored, s.first<CompanyConfig>());
        // XPath matches an unprefixed name only to elements without a namespace, so the queries
        // bind their own prefix, f here and j for the JPK.
        out.fa3 = std::make_unique<XmlQuery>(xml.toUtf8(), QList<QPair<QString, QString>>{{"f", ksef::kFa3Namespace}});
        // The id in the file names keeps the documents of several invoices in one test apart.
        const QString jpk_path = dir_->file(QStringLiteral("jpk_%1.xml").arg(id));
        JpkService(s).generate_jpk_fa(kDay.year(), kDay.month(), jpk_path);
        // Closed before the command-line program opens the same database.
        s.close();
        QFile f(jpk_path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        out.jpk = std::make_unique<XmlQuery>(
            f.readAll(), QList<QPair<QString, QString>>{{"j", QStringLiteral("http://jpk.mf.gov.pl/wzor/2022/02/17/02171/")}});
        const QString pdf = dir_->file(QStringLiteral("page_%1.pdf").arg(id));
        const ProcessResult r = run_cli(dir_->db_path(), {"pdf", "--invoice", QString::number(id), "-o", pdf});
        EXPECT_EQ(r.exit_code, 0) << r.err_text().toStdString();
        // The -layout option keeps the columns of a table row on one line of text, and the final
        // "-" sends the text to standard output.
        const ProcessResult t = run_program(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
        EXPECT_EQ(t.exit_code, 0);
        // Collapses runs of whitespace, no-break spaces included, into single spaces, so column
        // gaps don't matter when a row is searched for.
        out.page = t.out_text().simplified();
        return out;
    }

    std::unique_ptr<TempDataDir> dir_;
    CompanyConfig company_;
    Contractor buyer_;
};

// The sum of the texts of every element the XPath finds.
double sum_of(const XmlQuery &q, const QString &xpath) {
    // An XPath that finds nothing gives 0, and so does text that is not a number. The sum carries
    // binary rounding error, so callers compare it through format_money().
    double s = 0.0;
    for (const QString &t : q.texts(xpath)) s += num(t);
    return s;
}

}  // namespace

TEST_F(AmountsEverywhere, AwkwardInvoicesStateTheSameAmountsInEveryPlace) {
    std::vector<DraftItem> forty(40, item(QStringLiteral("1"), QStringLiteral("0.015")));
    std::vector<DraftItem> hundred;
    const struct { double rate; const char *name; } rates[] = {{0.23, "23%"}, {0.08, "8%"}, {0.05, "5%"}, {0.0, "zw"}};
    // The same quantities and prices as the mixed list of the rule test, now as text, with the
    // zero rate entered as "zw".
    for (int n = 0; n < 100; ++n) {
        const auto &r = rates[n % 4];
        hundred.push_back(item(format_exact(1 + n % 7 * 0.125, 6), format_exact(0.99 + n * 0.173, 8), r.rate,
                               QString::fromLatin1(r.name)));
    }
    // A null currency leaves the draft's own; a null gross drops only the check against a fixed
    // total, and the places are still compared with each other.
    struct Case {
        const char *what;
        std::vector<DraftItem> items;
        bool gross_prices;
        const char *currency;  // with its rate
        const char *gross;     // the expected total, when fixed
    };
    // The EUR case: 200.00 + 46.00 and 33.33 + 2.67 make 282.00, in the invoice's currency.
    const std::vector<Case> cases = {
        {"40 x 0.015", forty, false, nullptr, "0.98"},
        {"3 x 0.333", {item(QStringLiteral("3"), QStringLiteral("0.333"))}, false, nullptr, "1.23"},
        {"13.50 at 23 %", {item(QStringLiteral("1"), QStringLiteral("13,50"))}, false, nullptr, "16.61"},
        {"7 x 29.90 gross", {item(QStringLiteral("7"), QStringLiteral("29.90"))}, true, nullptr, "209.30"},
        {"1.125 kg x 6.189", {item(QStringLiteral("1.125"), QStringLiteral("6.189"), 0.08, QStringLiteral("8%"))}, false,
         nullptr, "7.52"},
        {"100 lines of mixed rates", hundred, false, nullptr, nullptr},
        {"EUR", {item(QStringLiteral("2"), QStringLiteral("100")), item(QStringLiteral("1"), QStringLiteral("33.33"), 0.08,
                                                                        QStringLiteral("8%"))},
         false, "4.3123", "282.00"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        tarvalo::InvoiceDraft d = draft(c.items, c.gross_prices);
        if (c.currency) {
            d.currency = QStringLiteral("EUR");
            d.currency_rate = QString::fromLatin1(c.currency);
            d.currency_date = kDay.addDays(-1);
        }
        // Taken from the draft before saving, so the comparison below sets two separate results
        // side by side.
        const double editor_gross = draft_gross_total(d);
        const InvoiceAmounts editor = draft_item_amounts(d.items, d.gross_prices);
        qint64 id = 0;
        {
            Session s = get_db();
            id = save_invoice(s, d).id;
        }
        const Statements st = statements(id);
        // An absent total becomes -1, which no case here expects, so it fails the checks instead
        // of passing as zero.
        const double stored_gross = st.stored.total_gross.value_or(-1);
        const double stored_net = st.stored.total_net.value_or(-1);
        // Stored exactly, in whole grosze, as the editor showed them.
        EXPECT_EQ(Money::from_double(stored_gross).to_double(), stored_gross);
        EXPECT_EQ(Money::from_double(stored_net).to_double(), stored_net);
        if (c.gross) {
            EXPECT_EQ(format_money(stored_gross), QString::fromLatin1(c.gross));
        }
        // Plain equality of doubles holds because both are the nearest double to the same whole
        // number of grosze.
        EXPECT_EQ(editor_gross, stored_gross);
        EXPECT_EQ(editor.net.to_double(), stored_net);

        // FA(3): the parts add up to P_15, which is the stored total; the lines add up to the parts.
        const XmlQuery &fa3 = *st.fa3;
        const QString cur = QString::fromLatin1(c.currency ? "EUR" : "PLN");
        EXPECT_EQ(fa3.text("//f:Fa/f:P_15"), format_money(stored_gross));
        // Takes the net sum of every rate by prefix, so the exempt lines of the mixed case count
        // too.
        const double p13 = sum_of(fa3, "//f:Fa/*[starts-with(local-name(), 'P_13_')]");
        // The names with W hold the same VAT converted to złoty; adding them would count it twice.
        const double p14 = sum_of(fa3, "//f:Fa/*[starts-with(local-name(), 'P_14_') and not(contains(local-name(), 'W'))]");
        EXPECT_EQ(format_money(p13), format_money(stored_net));
        EXPECT_EQ(format_money(p13 + p14), format_money(stored_gross));
        // With gross prices the lines carry P_11A and no net unit price P_9A, and they add up to
        // the gross total instead of the net.
        if (c.gross_prices) {
            EXPECT_EQ(format_money(sum_of(fa3, "//f:FaWiersz/f:P_11A")), format_money(stored_gross));
            EXPECT_EQ(fa3.count("//f:FaWiersz/f:P_9A"), 0);
        } else {
            EXPECT_EQ(format_money(sum_of(fa3, "//f:FaWiersz/f:P_11")), format_money(stored_net));
        }

        // The page's total row, in the page's Polish form.
        auto shown = [&cur](double v) { return format_amount_pl(v, cur).simplified(); };
        // The VAT figure comes from the FA(3) sums, which ties the page to the document as well as
        // to the stored invoice.
        const QString total_row =
            QStringLiteral("RAZEM %1 %2 %3").arg(shown(stored_net), shown(p14), shown(stored_gross));
        EXPECT_TRUE(st.page.contains(total_row)) << total_row.toStdString() << "\n" << st.page.toStdString();

        // JPK_FA: the same sums and total.
        const QString row = QStringLiteral("//j:Faktura[j:P_2A='%1']").arg(st.stored.number);
        // All cases share one database and month, so the file also holds the earlier invoices. The
        // row is picked by invoice number.
        const XmlQuery &jpk = *st.jpk;
        EXPECT_EQ(jpk.text(row + QStringLiteral("/j:P_15")), format_money(stored_gross));
        EXPECT_EQ(format_money(sum_of(jpk, row + QStringLiteral("/*[starts-with(local-name(), 'P_13_')]"))),
                  format_money(stored_net));
        for (const char *el : {"P_13_1", "P_14_1", "P_13_2", "P_14_2", "P_14_1W", "P_14_2W"})
            EXPECT_EQ(jpk.text(row + QStringLiteral("/j:") + QLatin1String(el)),
                      fa3.text(QStringLiteral("//f:Fa/f:") + QLatin1String(el)))
                << el;
        if (c.currency) {
            // 2.67 x 4.3123 = 11.51; with 198.37 from the 23 % line the page shows 209.88.
            EXPECT_EQ(fa3.text("//f:Fa/f:P_14_2W"), QStringLiteral("11.51"));
            EXPECT_TRUE(st.page.contains(QStringLiteral("razem 209,88 zł"))) << st.page.toStdString();
        }
    }
}

TEST_F(AmountsEverywhere, ACorrectionStatesTheSameDifferenceInFa3AndJpk) {
    qint64 parent = 0;
    {
        Session s = get_db();
        parent = save_invoice(s, draft({item(QStringLiteral("1"), QStringLiteral("13.50")),
                                        item(QStringLiteral("40"), QStringLiteral("0.015"))}))
                     .id;
    }
    // A correction draft states the whole invoice as it should now be, not the change: quantity 2
    // replaces 1, and the unchanged line is repeated.
    tarvalo::InvoiceDraft c = draft({item(QStringLiteral("2"), QStringLiteral("13.50")), item(QStringLiteral("40"), QStringLiteral("0.015"))});
    c.mode = DraftMode::Correction;
    c.source_id = parent;
    c.correction_reason = QStringLiteral("Zła ilość");
    c.date_issue = c.date_sale = kDay.addDays(2);
    qint64 id = 0;
    {
        Session s = get_db();
        id = save_invoice(s, c).id;
    }
    Session s = get_db();
    // Read after the correction was saved, so it also shows that the parent keeps its own total.
    const double before = s.get<Invoice>(parent)->total_gross.value_or(0);
    s.close();
    const Statements st = statements(id);
    // 13.50 + 0.60 = 14.10 net, VAT 3.24; after 27.60 net, VAT 6.35: a difference of 13.50 and 3.11.
    EXPECT_EQ(format_money(before), QStringLiteral("17.34"));
    // The stored correction holds the full new state. FA(3) and JPK state the change: 33.95 -
    // 17.34 = 16.61, which is 13.50 + 3.11.
    EXPECT_EQ(format_money(*st.stored.total_gross), QStringLiteral("33.95"));
    EXPECT_EQ(st.fa3->text("//f:Fa/f:P_13_1"), QStringLiteral("13.50"));
    EXPECT_EQ(st.fa3->text("//f:Fa/f:P_14_1"), QStringLiteral("3.11"));
    EXPECT_EQ(st.fa3->text("//f:Fa/f:P_15"), format_money(*st.stored.total_gross - before));
    const QString row = QStringLiteral("//j:Faktura[j:P_2A='%1']").arg(st.stored.number);
    for (const char *el : {"P_13_1", "P_14_1", "P_15"})
        EXPECT_EQ(st.jpk->text(row + QStringLiteral("/j:") + QLatin1String(el)),
                  st.fa3->text(QStringLiteral("//f:Fa/f:") + QLatin1String(el)))
            << el;
    // The printed total row gives the state after the correction, not the difference.
    EXPECT_TRUE(st.page.contains(QStringLiteral("RAZEM 27,60 zł 6,35 zł 33,95 zł"))) << st.page.toStdString();
}

TEST_F(AmountsEverywhere, ShareOfTheTotalPaymentsAreStoredInWholeGrosze) {
    // 81.31 net at 23 %: 100.01 gross, whose halves are 50.005 each before rounding.
    tarvalo::InvoiceDraft d = draft({item(QStringLiteral("1"), QStringLiteral("81.31"))});
    ASSERT_EQ(draft_gross_total(d), 100.01);
    DraftPayment cash, transfer;
    cash.method = QStringLiteral("Gotówka");
    transfer.method = QStringLiteral("Przelew");
    // The amount is a share written as text, and the percent flag below marks it as such.
    cash.amount = transfer.amount = QStringLiteral("50%");
    cash.percent = transfer.percent = true;
    cash.date = transfer.date = kDay;
    d.payments = {cash, transfer};
    Session s = get_db();
    const qint64 id = save_invoice(s, d).id;
    s.close();
    // Reads the column with a separate program, so no rounding in the application can hide a
    // stored 50.005. The comparison gives 1 only for exactly 50.01, and "1,1" also proves there
    // are two rows.
    const ProcessResult r = run_program(
        QStringLiteral("sqlite3"),
        {dir_->db_path(), QStringLiteral("SELECT group_concat(amount = 50.01) FROM invoice_payment_breakdowns WHERE invoice_id = %1")
                              .arg(id)});
    EXPECT_EQ(r.out_text().trimmed(), QStringLiteral("1,1"));
}
