/*
 * Generates JPK_FA files from invoices stored in a fresh database and checks the XML element by
 * element. Each test stores its invoices through the shared fixture, calls fa() for a month or
 * quarter, and queries the returned bytes by invoice number. Invoice amounts are compared as whole
 * ordered lists, so a surplus, absent or misplaced element fails as well as a wrong value.
 * Refusals take another path: refusal() calls the service directly and hands back the error text.
 */
#include "logic/jpk_error.h"
#include "unit/jpk_fixture.h"

#include <QDir>
#include <QFileInfo>

using namespace tarvalo;
using namespace tarvalo::test;

namespace {

class JpkFaTest : public JpkTest {
protected:
    static XmlQuery query(const QByteArray &xml) { return XmlQuery(xml, {{"j", kFaNs}}); }
    // An invoice carries its number in P_2A and its lines repeat it in P_2B, so the two row
    // queries need different key elements.
    static QString invoice(const QString &number) { return row_of("Faktura", "P_2A", number); }
    static QString lines(const QString &number) { return row_of("FakturaWiersz", "P_2B", number); }
    // The amount elements of an invoice, in file order, with their values.
    static QStringList amounts_of(const XmlQuery &q, const QString &number) {
        // Elements that are not in the file add no entry, so comparing the list also proves their
        // absence. The P_14 prefix lets in the converted tax P_14_1W too.
        QStringList out;
        for (const QString &name : q.child_names(invoice(number))) {
            if (name.startsWith(QLatin1String("P_13")) || name.startsWith(QLatin1String("P_14")) || name == QLatin1String("P_15"))
                out << name + QLatin1Char('=') + q.text(invoice(number) + "/j:" + name);
        }
        return out;
    }
    // Gives the error text, or a null string if the file was generated, which then fails the
    // caller's text check. Exceptions other than JpkError pass through and fail the test.
    QString refusal(int year, int month, std::optional<int> quarter = std::nullopt) {
        try {
            JpkService(db()).generate_jpk_fa(year, month, out_file("refused.xml"), quarter);
        } catch (const JpkError &e) {
            return e.message();
        }
        return {};
    }
};

TEST_F(JpkFaTest, InvoiceAmountsAndLine) {
    // 2 × 100.00 is 200.00 net; 23% of it is 46.00, which makes 246.00 gross. The control totals
    // equal the invoice's own figures because it is the month's single invoice.
    const qint64 id = sale(day(2026, 2, 10), {{2, 100.0, 0.23}});
    const XmlQuery q = query(fa(2026, 2));
    EXPECT_EQ(amounts_of(q, number(id)), (QStringList{"P_13_1=200.00", "P_14_1=46.00", "P_15=246.00"}));
    EXPECT_EQ(q.text(invoice(number(id)) + "/j:KodWaluty"), "PLN");
    EXPECT_EQ(q.text(invoice(number(id)) + "/j:P_3A"), "Nabywca S.A.");
    EXPECT_EQ(q.text(invoice(number(id)) + "/j:P_5B"), "5260001246");
    EXPECT_EQ(q.text(invoice(number(id)) + "/j:RodzajFaktury"), "VAT");
    EXPECT_EQ(q.child_names(lines(number(id))), (QStringList{"P_2B", "P_7", "P_8A", "P_8B", "P_9A", "P_11", "P_12"}));
    EXPECT_EQ(q.text(lines(number(id)) + "/j:P_8B"), "2.000");
    EXPECT_EQ(q.text(lines(number(id)) + "/j:P_9A"), "100.00");
    EXPECT_EQ(q.text(lines(number(id)) + "/j:P_11"), "200.00");
    EXPECT_EQ(q.text(lines(number(id)) + "/j:P_12"), "23");
    EXPECT_EQ(q.text("//j:FakturaCtrl/j:LiczbaFaktur"), "1");
    EXPECT_EQ(q.text("//j:FakturaCtrl/j:WartoscFaktur"), "246.00");
    EXPECT_EQ(q.text("//j:FakturaWierszCtrl/j:WartoscWierszyFaktur"), "200.00");
}

TEST_F(JpkFaTest, RateClassesHaveTheirElementsAndMarks) {
    struct Case {
        Line line;
        QStringList amounts;
        QString p12;
        const char *mark;  // the flag that must be "true", or nullptr
    };
    // Four of the cases share the rate 0.0 and differ only in the rate name, so the name has to
    // choose the element. Reverse charge ("oo") is the one of them that also writes a zero tax
    // amount.
    const std::vector<Case> cases = {
        {{1, 100, 0.0, "zw"}, {"P_13_7=100.00", "P_15=100.00"}, "zw", "P_19"},
        {{1, 100, 0.0, "0% exp"}, {"P_13_6=100.00", "P_15=100.00"}, "0", nullptr},
        {{1, 100, 0.0, "oo"}, {"P_13_4=100.00", "P_14_4=0.00", "P_15=100.00"}, "oo", "P_18"},
        {{1, 100, 0.0, "np."}, {"P_13_5=100.00", "P_15=100.00"}, "np", nullptr},
        {{1, 100, 0.08}, {"P_13_2=100.00", "P_14_2=8.00", "P_15=108.00"}, "8", nullptr},
    };
    std::vector<qint64> ids;
    // ids runs parallel to cases: ids[i] is the invoice stored for cases[i].
    for (const Case &c : cases) ids.push_back(sale(day(2026, 3, 2), {c.line}));
    const XmlQuery q = query(fa(2026, 3));
    for (size_t i = 0; i < cases.size(); ++i) {
        const QString n = number(ids[i]);
        EXPECT_EQ(amounts_of(q, n), cases[i].amounts) << i;
        EXPECT_EQ(q.text(lines(n) + "/j:P_12"), cases[i].p12) << i;
        for (const char *flag : {"P_18", "P_19"}) {
            // The null check comes first because two of the three plain cases have no mark to
            // compare. Both flags must be present on every invoice, with "false" written out,
            // since an absent element would not match that text.
            const bool expected = cases[i].mark && QLatin1String(cases[i].mark) == QLatin1String(flag);
            EXPECT_EQ(q.text(invoice(n) + "/j:" + flag), expected ? "true" : "false") << i << flag;
        }
    }
}

TEST_F(JpkFaTest, TriangularProcedureAndNewMeansOfTransportAreMarked) {
    // This invoice has the same rate class as the car's and none of the flags, so the marks must
    // come from the flags and not from the "0% wdt" rate.
    const qint64 plain = sale(day(2026, 3, 2), {{1, 100, 0.0, "0% wdt"}});
    const qint64 car = sale(day(2026, 3, 3), {{1, 90000, 0.0, "0% wdt"}});
    // The stored invoice is read back and changed as a whole, so the fields set by the fixture
    // survive the update.
    Invoice inv = *db().get<Invoice>(car);
    inv.is_triangular = true;
    inv.is_new_transport_intra = true;
    inv.new_vehicle_first_use = QDateTime(QDate(2026, 1, 15), QTime(0, 0));
    inv.new_vehicle_kind = QStringLiteral("WATER");
    inv.new_vehicle_usage = QStringLiteral("40");
    db().update(inv);
    const XmlQuery q = query(fa(2026, 3));
    EXPECT_EQ(q.text(invoice(number(plain)) + "/j:P_22"), "false");
    EXPECT_EQ(q.text(invoice(number(plain)) + "/j:P_23"), "false");
    EXPECT_EQ(q.text(invoice(number(car)) + "/j:P_22"), "true");
    EXPECT_EQ(q.text(invoice(number(car)) + "/j:P_22A"), "2026-01-15");
    EXPECT_EQ(q.text(invoice(number(car)) + "/j:P_22C"), "40");  // hours of a vessel, not a mileage
    // The kind WATER selects P_22C for the usage; P_22B must then be left out altogether.
    EXPECT_EQ(q.count(invoice(number(car)) + "/j:P_22B"), 0);
    EXPECT_EQ(q.text(invoice(number(car)) + "/j:P_23"), "true");
}

TEST_F(JpkFaTest, SeveralRatesInTheSchemasOrder) {
    // The lines are stored as zw, 8%, 23% and must come out as 23%, 8%, zw. The total is 10 + 2.30
    // + 50 + 4 + 100 = 166.30.
    const qint64 id = sale(day(2026, 3, 2), {{1, 100, 0.0, "zw"}, {1, 50, 0.08}, {1, 10, 0.23}});
    EXPECT_EQ(amounts_of(query(fa(2026, 3)), number(id)),
              (QStringList{"P_13_1=10.00", "P_14_1=2.30", "P_13_2=50.00", "P_14_2=4.00", "P_13_7=100.00", "P_15=166.30"}));
}

TEST_F(JpkFaTest, CorrectionReportsTheDifferenceAndReversesTheOldLines) {
    const qint64 original = sale(day(2026, 1, 10), {{2, 100, 0.23}});
    // The correction's line holds the new state, not the change. Net goes from 200 to 150, so -50;
    // tax from 46.00 to 34.50, so -11.50; gross from 246.00 to 184.50, so -61.50.
    const qint64 fix = correction(original, day(2026, 2, 3), {{1, 150, 0.23}});
    const XmlQuery q = query(fa(2026, 2));
    EXPECT_EQ(amounts_of(q, number(fix)), (QStringList{"P_13_1=-50.00", "P_14_1=-11.50", "P_15=-61.50"}));
    EXPECT_EQ(q.text(invoice(number(fix)) + "/j:RodzajFaktury"), "KOREKTA");
    EXPECT_EQ(q.text(invoice(number(fix)) + "/j:NrFaKorygowanej"), number(original));
    EXPECT_EQ(q.count(invoice(number(fix)) + "/j:OkresFaKorygowanej"), 0);
    // The old line appears reversed ahead of the new one, so the lines add up to the same -50.00
    // as the invoice's net difference.
    EXPECT_EQ(q.texts(lines(number(fix)) + "/j:P_11"), (QStringList{"-200.00", "150.00"}));
    EXPECT_EQ(q.text("//j:WartoscWierszyFaktur"), "-50.00");
}

TEST_F(JpkFaTest, QuarterCoversItsThreeMonths) {
    const qint64 april = sale(day(2026, 4, 1), {{1, 10, 0.23}});
    const qint64 june = sale(day(2026, 6, 30), {{1, 10, 0.23}});
    const qint64 july = sale(day(2026, 7, 1), {{1, 10, 0.23}});
    // The third argument asks for quarter 2. The sales on 1 April and 30 June test that both end
    // days are included, and the one on 1 July that the next day is not.
    const XmlQuery q = query(fa(2026, 4, 2));
    EXPECT_EQ(q.text("//j:DataOd"), "2026-04-01");
    EXPECT_EQ(q.text("//j:DataDo"), "2026-06-30");
    EXPECT_EQ(q.count(invoice(number(april))), 1);
    EXPECT_EQ(q.count(invoice(number(june))), 1);
    EXPECT_EQ(q.count(invoice(number(july))), 0);
}

TEST_F(JpkFaTest, ForeignCurrencyKeepsItsAmountsAndAddsTheTaxInZloty) {
    const qint64 id = sale(day(2026, 2, 3), {{1, 1000, 0.23}}, [](Invoice &i) {
        i.currency = QStringLiteral("EUR");
        i.currency_rate = 4.25;
    });
    const XmlQuery q = query(fa(2026, 2));
    EXPECT_EQ(q.text(invoice(number(id)) + "/j:KodWaluty"), "EUR");
    // Only the tax is converted: 230.00 × 4.25 = 977.50, placed right after the tax in euro. The
    // base and the total stay in the invoice's currency.
    EXPECT_EQ(amounts_of(q, number(id)), (QStringList{"P_13_1=1000.00", "P_14_1=230.00", "P_14_1W=977.50", "P_15=1230.00"}));
}

TEST_F(JpkFaTest, CompanyAddressIsWrittenAsStored) {
    sale(day(2026, 2, 3), {{1, 10, 0.23}});
    // The address parts belong to the etd namespace, so they need a second prefix; under j they
    // would not be found. The fixture's "ul. Prosta 1/2" has to be split into street, house 1 and
    // flat 2.
    const XmlQuery q(fa(2026, 2), {{"j", kFaNs}, {"etd", "http://crd.gov.pl/xml/schematy/dziedzinowe/mf/2018/08/24/eD/DefinicjeTypy/"}});
    EXPECT_EQ(q.child_names("//j:AdresPodmiotu"), (QStringList{"KodKraju", "Wojewodztwo", "Powiat", "Gmina", "Ulica",
                                                               "NrDomu", "NrLokalu", "Miejscowosc", "KodPocztowy"}));
    EXPECT_EQ(q.text("//etd:Wojewodztwo"), "mazowieckie");
    EXPECT_EQ(q.text("//etd:Ulica"), "ul. Prosta");
    EXPECT_EQ(q.text("//etd:NrDomu"), "1");
    EXPECT_EQ(q.text("//etd:NrLokalu"), "2");
}

TEST_F(JpkFaTest, RefusalsNameWhatIsMissing) {
    EXPECT_TRUE(refusal(2026, 5).contains(QStringLiteral("Brak faktur sprzedaży w okresie 2026-05-01 – 2026-05-31")));
    // From here on the month has an invoice, so the refusals that follow must come from the
    // company's data and not from the empty period.
    sale(day(2026, 5, 3), {{1, 10, 0.23}});
    change_company([](CompanyConfig &c) { c.voivodeship.clear(); });
    EXPECT_TRUE(refusal(2026, 5).contains(QStringLiteral("województwo"))) << refusal(2026, 5).toStdString();
    // The voivodeship is still empty at this point, yet the message has to name the tax office
    // code.
    change_company([](CompanyConfig &c) { c.tax_office_code = QStringLiteral("3222"); });
    EXPECT_TRUE(refusal(2026, 5).contains(QStringLiteral("„3222”")));
}

// What the schema refuses is never written: here a currency code outside its list.
TEST_F(JpkFaTest, FileTheSchemaRefusesIsNotWritten) {
    sale(day(2026, 6, 3), {{1, 10, 0.23}}, [](Invoice &i) {
        i.currency = QStringLiteral("ABC");
        // A rate is given so that the currency code is the one thing wrong with the invoice.
        i.currency_rate = 2.0;
    });
    const QString message = refusal(2026, 6);
    EXPECT_TRUE(message.startsWith(QStringLiteral("Wygenerowany plik nie jest zgodny z oficjalnym schematem"))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("KodWaluty"))) << message.toStdString();
    EXPECT_FALSE(QFile::exists(out_file("refused.xml")));
    // The bytes are written while the check runs: nothing of them may stay behind.
    EXPECT_EQ(QDir(QFileInfo(out_file("refused.xml")).path()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

}  // namespace
