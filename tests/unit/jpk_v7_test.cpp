/*
 * Checks the amounts, markers, row order and refusals of generated JPK_V7 files against invoices
 * whose results can be worked out by hand. Each test stores its documents, generates one or more
 * months and queries the XML by document number. Register fields (K_) are compared with two
 * decimals, declaration fields (P_) in whole złoty. Some tests depend on the order of their steps,
 * because company changes add up and a month's surplus passes to the next.
 */
#include "logic/jpk_company.h"
#include "logic/jpk_error.h"
#include "unit/jpk_fixture.h"

#include <QFileInfo>
#include <QRegularExpression>

using namespace tarvalo;
using namespace tarvalo::test;

namespace {

class JpkV7Test : public JpkTest {
protected:
    static XmlQuery query(const QByteArray &xml, const QString &ns = kV7mNs) { return XmlQuery(xml, {{"j", ns}}); }
    static QString sales_row(const QString &number) { return row_of("SprzedazWiersz", "DowodSprzedazy", number); }
    // The K_ fields of a sales row, in file order, with their values.
    static QStringList fields_of(const XmlQuery &q, const QString &number) {
        // Takes the names from the row itself, so an unexpected extra field or a changed order
        // fails the comparison as well as a wrong value.
        QStringList out;
        for (const QString &name : q.child_names(sales_row(number))) {
            if (name.startsWith(QLatin1String("K_"))) out << name + QLatin1Char('=') + q.text(sales_row(number) + "/j:" + name);
        }
        return out;
    }
    // Passes only if a JpkError is thrown, its message holds the fragment and no file appears. The
    // fragment is usually the invoice number or the missing detail, so the user can find what to
    // correct.
    void expect_refused(int year, int month, const QString &fragment, std::optional<int> quarter = std::nullopt) {
        const QString path = out_file(QStringLiteral("refused.xml"));
        try {
            JpkService(db()).generate_jpk_v7m(year, month, path, quarter);
            ADD_FAILURE() << "no refusal, expected: " << fragment.toStdString();
        } catch (const JpkError &e) {
            EXPECT_TRUE(e.message().contains(fragment)) << e.message().toStdString();
        }
        EXPECT_FALSE(QFileInfo::exists(path));
    }
};

TEST_F(JpkV7Test, EmptyMonthHasZeroControlsAndDeclaration) {
    const XmlQuery q = query(v7(2026, 1));
    EXPECT_EQ(q.text("//j:SprzedazCtrl/j:LiczbaWierszySprzedazy"), "0");
    EXPECT_EQ(q.text("//j:SprzedazCtrl/j:PodatekNalezny"), "0.00");
    EXPECT_EQ(q.text("//j:ZakupCtrl/j:LiczbaWierszyZakupow"), "0");
    EXPECT_EQ(q.text("//j:ZakupCtrl/j:PodatekNaliczony"), "0.00");
    // The whole list is compared: an empty month still declares these totals, and no other field
    // may appear.
    EXPECT_EQ(q.child_names("//j:PozycjeSzczegolowe"), (QStringList{"P_37", "P_38", "P_48", "P_51", "P_62"}));
    for (const char *p : {"P_37", "P_38", "P_48", "P_51", "P_62"}) EXPECT_EQ(q.text(QStringLiteral("//j:%1").arg(p)), "0") << p;
    EXPECT_EQ(q.text("//j:KodFormularza/@kodSystemowy"), "JPK_V7M (3)");
    EXPECT_EQ(q.text("//j:KodUrzedu"), "1471");
    // The company's NIP is stored with dashes, which must be gone here.
    EXPECT_EQ(q.text("//j:OsobaNiefizyczna/j:NIP"), "5265877635");
    EXPECT_EQ(q.text("//j:CelZlozenia"), "1");
}

// Every rate class lands in the field the schema's documentation names, and
// the fields of one row keep the schema's order.
TEST_F(JpkV7Test, RateClassesLandInTheirFieldsInSchemaOrder) {
    struct Case {
        std::vector<Line> lines;
        QStringList fields;
    };
    // Where the rate is 0.0 the name decides the field, and no name means the plain 0% class in
    // K_13. The old 7% rate shares its fields with 8%. "np. u p." fills K_12 in addition to K_11,
    // and "oo" reports a zero tax in K_32.
    const std::vector<Case> cases = {
        {{{1, 1000, 0.23}, {1, 100, 0.08}}, {"K_17=100.00", "K_18=8.00", "K_19=1000.00", "K_20=230.00"}},
        {{{1, 100, 0.07}}, {"K_17=100.00", "K_18=7.00"}},
        {{{1, 100, 0.05}}, {"K_15=100.00", "K_16=5.00"}},
        {{{1, 100, 0.0, "zw"}}, {"K_10=100.00"}},
        {{{1, 100, 0.0, "np."}}, {"K_11=100.00"}},
        {{{1, 100, 0.0, "np. u p."}}, {"K_11=100.00", "K_12=100.00"}},
        {{{1, 100, 0.0, "0% wdt"}}, {"K_21=100.00"}},
        {{{1, 100, 0.0, "0% exp"}}, {"K_22=100.00"}},
        {{{1, 100, 0.0, "oo"}}, {"K_31=100.00", "K_32=0.00"}},
        {{{1, 100, 0.0}}, {"K_13=100.00"}},
    };
    std::vector<qint64> ids;
    // One invoice for each case, so ids[i] belongs to cases[i] in the loop below.
    for (const Case &c : cases) ids.push_back(sale(day(2026, 2, 10), c.lines));
    const XmlQuery q = query(v7(2026, 2));
    for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(fields_of(q, number(ids[i])), cases[i].fields) << i;
    EXPECT_EQ(q.text("//j:LiczbaWierszySprzedazy"), QString::number(cases.size()));
    // 230 + 8 + 7 + 5 + 0
    EXPECT_EQ(q.text("//j:PodatekNalezny"), "250.00");
    EXPECT_EQ(q.text("//j:P_38"), "250");
    // The declared tax must equal the sum of its own rounded parts: 5 + 15 + 230 + 0 = 250.
    EXPECT_EQ(q.text("//j:P_38").toLongLong(), q.text("//j:P_16").toLongLong() + q.text("//j:P_18").toLongLong() +
                                                     q.text("//j:P_20").toLongLong() + q.text("//j:P_32").toLongLong());
    // Both "np." invoices count here, 100 + 100; only the "np. u p." one counts in P_12.
    EXPECT_EQ(q.text("//j:P_11"), "200");
    EXPECT_EQ(q.text("//j:P_12"), "100");
    // P_12 is a part of P_11 and does not count twice in the base.
    EXPECT_EQ(q.text("//j:P_37"), "2000");
}

TEST_F(JpkV7Test, RateWithoutFieldIsRefusedNamingTheInvoice) {
    // No field exists for 4%, and the file must be refused rather than written without the sale.
    const qint64 id = sale(day(2026, 2, 10), {{1, 100, 0.04}});
    expect_refused(2026, 2, number(id));
}

TEST_F(JpkV7Test, CorrectionsCountAsTheDifferenceToTheDocumentBefore) {
    // Both corrections name the original as parent, yet the second is measured against the first:
    // 800 − 1000 = −200, then 700 − 800 = −100. Measuring both against the original would report
    // −300 for the second.
    const qint64 original = sale(day(2026, 1, 10), {{1, 1000, 0.23}});
    const qint64 first = correction(original, day(2026, 3, 5), {{1, 800, 0.23}});
    const qint64 second = correction(original, day(2026, 3, 20), {{1, 700, 0.23}});
    const qint64 unchanged = sale(day(2026, 1, 12), {{1, 500, 0.23}});
    // Repeats the amounts of its parent, so the difference is zero and no row is written; the row
    // count of 2 below confirms it.
    const qint64 same = correction(unchanged, day(2026, 3, 7), {{1, 500, 0.23}});
    const XmlQuery jan = query(v7(2026, 1));
    EXPECT_EQ(fields_of(jan, number(original)), (QStringList{"K_19=1000.00", "K_20=230.00"}));
    const XmlQuery mar = query(v7(2026, 3));
    EXPECT_EQ(fields_of(mar, number(first)), (QStringList{"K_19=-200.00", "K_20=-46.00"}));
    EXPECT_EQ(fields_of(mar, number(second)), (QStringList{"K_19=-100.00", "K_20=-23.00"}));
    EXPECT_EQ(mar.count(sales_row(number(same))), 0);
    EXPECT_EQ(mar.text("//j:LiczbaWierszySprzedazy"), "2");
    // −46 − 23 = −69. Tax due may go below zero, but the amount to pay stops at 0.
    EXPECT_EQ(mar.text("//j:P_38"), "-69");
    EXPECT_EQ(mar.text("//j:P_51"), "0");
}

// Cash accounting (art. 21 ust. 1): the paid part in the month of payment, the
// rest of a sale to a buyer without a VAT number on day 180; never twice.
TEST_F(JpkV7Test, CashAccountingReportsEachPartOnce) {
    // Day 180 after 5 January is 4 July, so the whole sale is expected in month 7 and in no other.
    const qint64 unpaid = sale(day(2026, 1, 5), {{1, 1000, 0.23}}, [this](Invoice &i) {
        i.is_cash_accounting = true;
        i.contractor_id = consumer_;
    });
    const qint64 half_paid = sale(day(2026, 1, 20), {{1, 1000, 0.23}}, [](Invoice &i) {
        i.is_cash_accounting = true;
        // 615 is half of the gross 1230, so February gets half of the net and tax: 500 and 115.
        i.paid_amount = 615.0;
        i.paid_date = day(2026, 2, 10);
    });
    // Same payment as above but a buyer without a NIP, so the other half follows in July, 180 days
    // after 21 January.
    const qint64 half_paid_consumer = sale(day(2026, 1, 21), {{1, 1000, 0.23}}, [this](Invoice &i) {
        i.is_cash_accounting = true;
        i.contractor_id = consumer_;
        i.paid_amount = 615.0;
        i.paid_date = day(2026, 2, 11);
    });
    std::map<qint64, double> reported_net;
    // Runs one month past July, so a part reported a second time in August would show up in the
    // sums.
    for (int month = 1; month <= 8; ++month) {
        const XmlQuery q = query(v7(2026, month));
        for (qint64 id : {unpaid, half_paid, half_paid_consumer}) {
            const QString net = q.text(sales_row(number(id)) + "/j:K_19");
            // A null text stands for a month in which the invoice has no row.
            if (!net.isNull()) reported_net[id] += net.toDouble();
            if (id == unpaid) {
                EXPECT_EQ(net.isNull(), month != 7) << "month " << month;
            }
        }
        if (month == 2) {
            EXPECT_EQ(fields_of(q, number(half_paid)), (QStringList{"K_19=500.00", "K_20=115.00"}));
            EXPECT_EQ(fields_of(q, number(half_paid_consumer)), (QStringList{"K_19=500.00", "K_20=115.00"}));
        }
        if (month == 7) {
            EXPECT_EQ(fields_of(q, number(unpaid)), (QStringList{"K_19=1000.00", "K_20=230.00"}));
        }
    }
    // An invoice that was never reported reads as 0 here, because the map creates the missing
    // entry, and so fails the comparison.
    EXPECT_DOUBLE_EQ(reported_net[unpaid], 1000.0);
    EXPECT_DOUBLE_EQ(reported_net[half_paid], 500.0);  // the unpaid rest waits for its payment
    EXPECT_DOUBLE_EQ(reported_net[half_paid_consumer], 1000.0);
}

TEST_F(JpkV7Test, KsefMarkersOnlyProductionNumbersAreNumbers) {
    const QString prod = QStringLiteral("5265877635-20260205-0100001AF629-AF");
    // A number the test environment gave (each number is stored once).
    const QString test = QStringLiteral("5265877635-20260205-0100001AF630-B2");
    struct Case {
        QString number, environment;
        bool sent;
        QString marker;
    };
    // A number counts only with the "prod" environment. Sent without a number gives OFF, and
    // neither sent nor numbered gives BFK.
    const std::vector<Case> cases = {
        {prod, "prod", true, "NrKSeF"},
        {test, "test", true, "BFK"},
        {{}, "prod", true, "OFF"},
        {{}, "test", false, "BFK"},
    };
    std::vector<qint64> ids;
    for (const Case &c : cases) {
        ids.push_back(sale(day(2026, 2, 5), {{1, 100, 0.23}}, [&c](Invoice &i) {
            i.ksef_number = c.number;
            i.environment = c.environment;
            i.is_sent_to_ksef = c.sent;
        }));
    }
    const XmlQuery q = query(v7(2026, 2));
    // DI is expected in no case; it is listed so that a stray one fails. Each row must carry
    // exactly one of the four markers.
    const QStringList markers{"NrKSeF", "OFF", "BFK", "DI"};
    for (size_t i = 0; i < cases.size(); ++i) {
        QStringList present;
        for (const QString &m : markers) {
            if (q.count(sales_row(number(ids[i])) + "/j:" + m)) present << m;
        }
        EXPECT_EQ(present, QStringList{cases[i].marker}) << i;
    }
    EXPECT_EQ(q.text(sales_row(number(ids[0])) + "/j:NrKSeF"), prod);
}

TEST_F(JpkV7Test, QuarterlyFileDeclaresOnlyInTheQuartersLastMonth) {
    sale(day(2026, 1, 10), {{1, 1000, 0.23}});
    sale(day(2026, 2, 10), {{1, 2000, 0.23}});
    const qint64 march = sale(day(2026, 3, 10), {{1, 100, 0.08}});
    // The third argument is the quarter, which selects V7K; the query needs that form's namespace
    // to match anything.
    const XmlQuery jan = query(v7(2026, 1, 1), kV7kNs);
    EXPECT_EQ(jan.count("//j:Deklaracja"), 0);
    EXPECT_EQ(jan.text("//j:KodFormularza/@kodSystemowy"), "JPK_V7K (3)");
    const XmlQuery mar = query(v7(2026, 3, 1), kV7kNs);
    EXPECT_EQ(mar.text("//j:KodFormularzaDekl/@kodSystemowy"), "VAT-7K (17)");
    EXPECT_EQ(mar.text("//j:WariantFormularzaDekl"), "17");
    EXPECT_EQ(mar.text("//j:Kwartal"), "1");
    // The March declaration covers the whole quarter, 1000 + 2000 from January and February, while
    // the register below holds only March's own row.
    EXPECT_EQ(mar.text("//j:P_19"), "3000");
    EXPECT_EQ(mar.text("//j:P_38"), "698");  // 230 + 460 + 8
    EXPECT_EQ(mar.text("//j:LiczbaWierszySprzedazy"), "1");
    EXPECT_EQ(mar.count(sales_row(number(march))), 1);
}

// Whole złoty as the tax ordinance rounds: half a złoty and more up.
TEST_F(JpkV7Test, DeclarationRoundsHalfUp) {
    // Nets whose 23 % is 1234.50 (5367.39), 1234.49 (5367.35) and 1235.50 (5371.74).
    struct Case { double net; double tax; QString expected; };
    // The tax is given, not computed: 23% of 5367.39 is 1234.4997, which would fall just below the
    // half this case is about.
    const std::vector<Case> cases = {{5367.39, 1234.5, "1235"}, {5367.35, 1234.49, "1234"}, {5371.74, 1235.5, "1236"}};
    int month = 1;
    // Each case gets a month of its own, so that its tax is rounded alone and not as part of a
    // sum.
    for (const auto &[net, tax, expected] : cases) {
        sale(day(2026, month, 10), {Line(1, net, 0.23, {}, net + tax)});
        const XmlQuery q = query(v7(2026, month));
        EXPECT_EQ(q.text("//j:P_20"), expected) << tax;
        EXPECT_EQ(q.text("//j:P_38"), expected) << tax;
        ++month;
    }
}

TEST_F(JpkV7Test, TaxToPayOrSurplusCarriedToTheNextDeclaration) {
    // The taxes are 1000.40 and 300.60. Each is rounded first, to 1000 and 301, and then
    // subtracted, giving 699; rounding the difference 699.80 would give 700.
    sale(day(2026, 4, 10), {Line(1, 4349.57, 0.23, {}, 4349.57 + 1000.40)});
    store(InvoiceCategory::PURCHASE, day(2026, 4, 12), {Line(1, 1306.96, 0.23, {}, 1306.96 + 300.60)});
    const XmlQuery apr = query(v7(2026, 4));
    EXPECT_EQ(apr.text("//j:P_38"), "1000");
    EXPECT_EQ(apr.text("//j:P_48"), "301");
    EXPECT_EQ(apr.text("//j:P_51"), "699");
    EXPECT_EQ(apr.text("//j:P_62"), "0");

    // Tax due is 100 against 250 deductible, so nothing is payable and 150 is carried over.
    sale(day(2026, 5, 10), {Line(1, 434.78, 0.23, {}, 434.78 + 100)});
    store(InvoiceCategory::PURCHASE, day(2026, 5, 12), {Line(1, 1086.96, 0.23, {}, 1086.96 + 250)});
    const XmlQuery may = query(v7(2026, 5));
    EXPECT_EQ(may.text("//j:P_51"), "0");
    EXPECT_EQ(may.text("//j:P_53"), "150");
    EXPECT_EQ(may.text("//j:P_62"), "150");

    // June starts from May's surplus, or from a surplus typed in by the user.
    const XmlQuery jun = query(v7(2026, 6));
    // June has no invoices, so the 150 can only come from May, whose file was generated just
    // before.
    EXPECT_EQ(jun.text("//j:P_39"), "150");
    EXPECT_EQ(jun.text("//j:P_48"), "150");
    EXPECT_EQ(jun.text("//j:P_62"), "150");
    const QString typed = out_file("typed.xml");
    // Calls the service directly because v7() has no parameter for the typed surplus. The 40 must
    // win over May's 150.
    JpkService(db()).generate_jpk_v7m(2026, 6, typed, std::nullopt, false, 40);
    EXPECT_EQ(XmlQuery(read(typed), {{"j", kV7mNs}}).text("//j:P_39"), "40");
}

TEST_F(JpkV7Test, ForeignCurrencyIsConvertedAtTheInvoiceRate) {
    // 10000 × 4.3 = 43000 net, and the tax of 2300 × 4.3 = 9890.
    const qint64 eur = sale(day(2026, 2, 3), {{1, 10000, 0.23}}, [](Invoice &i) {
        i.currency = QStringLiteral("EUR");
        i.currency_rate = 4.3;
    });
    EXPECT_EQ(fields_of(query(v7(2026, 2)), number(eur)), (QStringList{"K_19=43000.00", "K_20=9890.00"}));
    // Without a rate there is no złoty amount to report, so the file is refused and names the
    // invoice.
    const qint64 without_rate = sale(day(2026, 3, 3), {{1, 100, 0.23}}, [](Invoice &i) {
        i.currency = QStringLiteral("EUR");
        i.currency_rate.reset();
    });
    expect_refused(2026, 3, number(without_rate));
}

TEST_F(JpkV7Test, PurchasesCountInTheMonthOfReceipt) {
    // Issued in January but received in February: it belongs to February's register and keeps its
    // January date as DataZakupu. It has no contractor either, which has to appear as BRAK.
    const qint64 late = store(InvoiceCategory::PURCHASE, day(2026, 1, 28), {{1, 200, 0.23}}, [](Invoice &i) {
        i.receipt_date = day(2026, 2, 2);
        i.contractor_id.reset();
    });
    const qint64 plain = store(InvoiceCategory::PURCHASE, day(2026, 1, 15), {{1, 100, 0.23}});
    const QString row = row_of("ZakupWiersz", "DowodZakupu", number(late));
    const XmlQuery jan = query(v7(2026, 1));
    EXPECT_EQ(jan.count(row), 0);
    // With no receipt date set, the issue date takes its place.
    EXPECT_EQ(jan.text(row_of("ZakupWiersz", "DowodZakupu", number(plain)) + "/j:DataWplywu"), "2026-01-15");
    const XmlQuery feb = query(v7(2026, 2));
    EXPECT_EQ(feb.text(row + "/j:DataZakupu"), "2026-01-28");
    EXPECT_EQ(feb.text(row + "/j:DataWplywu"), "2026-02-02");
    EXPECT_EQ(feb.text(row + "/j:NrDostawcy"), "BRAK");
    EXPECT_EQ(feb.text(row + "/j:K_43"), "46.00");
    // 23% of 200 is 46; the January purchase would have made it 69.
    EXPECT_EQ(feb.text("//j:P_43"), "46");
}

TEST_F(JpkV7Test, NaturalPersonIsIdentifiedWithEtdElements) {
    change_company([](CompanyConfig &c) {
        c.is_natural_person = true;
        c.first_name = QStringLiteral("Jan");
        c.last_name = QStringLiteral("Kowalski");
        c.date_of_birth = QDateTime(QDate(1980, 1, 31), QTime(0, 0));
        c.email.clear();
    });
    // Built directly, since query() binds only the prefix j and the personal data lies partly in a
    // second namespace.
    const XmlQuery q(v7(2026, 1), {{"j", kV7mNs}, {"etd", "http://crd.gov.pl/xml/schematy/dziedzinowe/mf/2022/09/13/eD/DefinicjeTypy/"}});
    EXPECT_EQ(q.text("//j:OsobaFizyczna/etd:ImiePierwsze"), "Jan");
    EXPECT_EQ(q.text("//j:OsobaFizyczna/etd:DataUrodzenia"), "1980-01-31");
    // The e-mail was cleared above, and the placeholder fills the element instead.
    EXPECT_EQ(q.text("//j:OsobaFizyczna/j:Email"), kJpkPlaceholderEmail);
}

TEST_F(JpkV7Test, MissingIdentificationIsRefusedNamingWhatIsMissing) {
    change_company([](CompanyConfig &c) {
        c.is_natural_person = true;
        c.first_name = QStringLiteral("Jan");
        c.last_name.clear();
        c.date_of_birth = QDateTime();
    });
    expect_refused(2026, 1, "nazwisko, data urodzenia");
    // The last name and birth date are still missing from the change above, so the message has to
    // name the office code in spite of them.
    change_company([](CompanyConfig &c) { c.tax_office_code = QStringLiteral("9999"); });
    expect_refused(2026, 1, "„9999”");
    change_company([](CompanyConfig &c) { c.tax_office_code.clear(); });
    expect_refused(2026, 1, "Brak kodu urzędu skarbowego");
    // The office code is still empty here, yet the message must mention the year.
    expect_refused(2025, 12, "2025");
}

TEST_F(JpkV7Test, CorrectionFileDiffersOnlyInItsPurpose) {
    sale(day(2026, 2, 10), {{1, 1000, 0.23}});
    QString first = QString::fromUtf8(v7(2026, 2));
    QString corrected = QString::fromUtf8(v7(2026, 2, std::nullopt, true));
    // The creation time differs between two runs and would break the comparison, so it is cut from
    // both.
    const QRegularExpression time(QStringLiteral("<DataWytworzeniaJPK>[^<]*</DataWytworzeniaJPK>"));
    first.remove(time);
    corrected.remove(time);
    // Turns the purpose back to 1; everything else must then match character for character.
    EXPECT_EQ(corrected.replace(QStringLiteral("poz=\"P_7\">2<"), QStringLiteral("poz=\"P_7\">1<")), first);
    // Needed beside the check above, which would also pass if the correction flag had no effect at
    // all.
    EXPECT_NE(QString::fromUtf8(v7(2026, 2, std::nullopt, true)).indexOf(QStringLiteral("poz=\"P_7\">2<")), -1);
}

// Markers in the schema's order; a receipt invoice (FP) counts in the
// declaration but not in the register's control total.
TEST_F(JpkV7Test, MarkersAndReceiptInvoices) {
    // The codes are given out of order and in two spellings, "7" and "GTU_02"; the row must show
    // them sorted and in full form.
    Line fuel(1, 100, 0.23);
    fuel.gtu = QStringLiteral("7");
    Line tobacco(1, 100, 0.23);
    tobacco.gtu = QStringLiteral("GTU_02");
    const qint64 marked = sale(day(2026, 2, 10), {fuel, tobacco}, [](Invoice &i) {
        i.is_tp = true;
        i.margin_procedure_type = QStringLiteral("TURYSTYKA");
    });
    const qint64 receipt = sale(day(2026, 2, 11), {{1, 1000, 0.23}}, [](Invoice &i) { i.is_fp = true; });
    const XmlQuery q = query(v7(2026, 2));
    QStringList marks;
    for (const QString &name : q.child_names(sales_row(number(marked)))) {
        if (name.startsWith(QLatin1String("GTU_")) || name == QLatin1String("TP") || name.startsWith(QLatin1String("MR_")))
            marks << name;
    }
    EXPECT_EQ(marks, (QStringList{"GTU_02", "GTU_07", "TP", "MR_T"}));
    // The gross of both lines, 2 × 123.
    EXPECT_EQ(q.text(sales_row(number(marked)) + "/j:SprzedazVAT_Marza"), "246.00");
    EXPECT_EQ(q.text(sales_row(number(receipt)) + "/j:TypDokumentu"), "FP");
    // Only the marked sale counts, 2 × 23; the receipt invoice's 230 is added in the declaration,
    // which makes 276 there.
    EXPECT_EQ(q.text("//j:PodatekNalezny"), "46.00");
    EXPECT_EQ(q.text("//j:P_38"), "276");
}

}  // namespace

// Rows follow the issue moment, then the order invoices were stored in, not
// the order they were stored in alone; a cash-accounting sale of an earlier
// month paid in this one takes its place by its own issue date.
TEST_F(JpkV7Test, RowsFollowTheIssueOrderWhateverTheStoredOrder) {
    const auto at = [](int d, int hour) { return QDateTime(QDate(2026, 3, d), QTime(hour, 0)); };
    // Stored latest first, so a file that kept the stored order would fail. The two sales at nine
    // o'clock share their moment, and only the stored order separates them.
    const qint64 late = sale(at(20, 9), {{1, 100, 0.23}});
    const qint64 ten = sale(at(5, 10), {{1, 100, 0.23}});
    const qint64 nine = sale(at(5, 9), {{1, 100, 0.23}});
    const qint64 nine_again = sale(at(5, 9), {{1, 100, 0.23}});
    const qint64 paid_now = sale(day(2026, 2, 10), {{1, 100, 0.23}}, [](Invoice &i) {
        i.is_cash_accounting = true;
        // No amount is given, so store() records the full 123 as paid on 2 March, which brings
        // this February sale into March's register.
        i.is_paid = true;
        i.paid_date = day(2026, 3, 2);
    });
    const QStringList expected{number(paid_now), number(nine), number(nine_again), number(ten), number(late)};
    EXPECT_EQ(query(v7(2026, 3)).texts("//j:SprzedazWiersz/j:DowodSprzedazy"), expected);
    // JPK_FA goes by issue date, so the February sale, first in the list, is left out while the
    // rest keep their order.
    EXPECT_EQ(XmlQuery(fa(2026, 3), {{"j", kFaNs}}).texts("//j:Faktura/j:P_2A"), expected.mid(1));
}
