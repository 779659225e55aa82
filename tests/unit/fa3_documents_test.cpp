// Every kind of stored invoice yields a schema-valid FA(3) document whose
// payment, annotation and correction parts say what the invoice says.
#include "database/database.h"
#include "ksef/xml_generator.h"
#include "support/fa3_check.h"
#include "support/fixtures.h"
#include "support/qt_print.h"
#include "support/test_env.h"
#include "support/xml_query.h"

#include <gtest/gtest.h>

using namespace tarvalo;
using namespace tarvalo::test;

namespace {

// Each test gets its own fresh database holding the fixture set. Tests pick an invoice by kind,
// have generate() build its XML from what is stored, and read the result through query().
class Fa3Documents : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fresh_database();
        Session s = get_db();
        set_ = insert_fixture_set(s);
    }
    // Loads the invoice again by its id instead of using the copy in set_, so the document
    // reflects what the database gives back. The kind must be in the fixture set and its row must
    // exist, because the loaded result is dereferenced directly.
    QString generate(InvoiceKind kind) {
        Session s = get_db();
        const auto inv = s.get<Invoice>(set_.invoices.at(kind).id);
        return ksef::KsefXmlGenerator::generate_invoice_xml(s, *inv, s.first<CompanyConfig>());
    }
    // Owned by the fixture so that it lasts as long as the test body; a local variable in SetUp()
    // would be destroyed before the first generate() call.
    std::unique_ptr<TempDataDir> dir_;
    FixtureSet set_;
};

// Elements of the document are in a default namespace, and XPath 1.0 does not match those by a
// bare name. Binding the prefix f to that namespace is what makes paths such as //f:Fa find
// anything.
XmlQuery query(const QString &xml) {
    return XmlQuery(xml.toUtf8(), {{QStringLiteral("f"), QString::fromLatin1(ksef::kFa3Namespace)}});
}

}  // namespace

TEST_F(Fa3Documents, EveryFixtureKindIsValidAgainstTheOfficialSchema) {
    for (InvoiceKind kind : all_invoice_kinds()) {
        const QString xml = generate(kind);
        EXPECT_EQ(fa3_schema_problems(xml).toStdString(), "") << invoice_kind_name(kind) << "\n" << xml.toStdString();
    }
}

TEST_F(Fa3Documents, PaymentPartsFollowTheMethods) {
    // What Platnosc must hold for each way of paying. A full cash payment sets Zaplacono. Mixed
    // pays 100.00 in cash and leaves the rest to a transfer, hence marker 1, form 6 and a due
    // date. CardAndCash is settled in two parts, 50.00 and 73.00, hence marker 2 and neither a
    // top-level form nor a due date.
    struct Case {
        InvoiceKind kind;
        const char *zaplacono;      // null: absent
        const char *znacznik;       // ZnacznikZaplatyCzesciowej, null: absent
        QStringList partial;        // "amount/code" of each ZaplataCzesciowa
        const char *forma;          // top-level FormaPlatnosci, null: absent
        const char *termin;
    };
    const Case cases[] = {
        {InvoiceKind::Cash, "1", nullptr, {}, "1", nullptr},
        {InvoiceKind::Transfer, nullptr, nullptr, {}, "6", "2026-03-16"},
        {InvoiceKind::Mixed, nullptr, "1", {"100.00/1"}, "6", "2026-03-16"},
        {InvoiceKind::CardAndCash, nullptr, "2", {"50.00/1", "73.00/2"}, nullptr, nullptr},
    };
    for (const Case &c : cases) {
        const QString xml = generate(c.kind);
        const XmlQuery q = query(xml);
        SCOPED_TRACE(invoice_kind_name(c.kind));
        // No settlement block: the unpaid rest is not DoZaplaty, and no overpayment is declared.
        EXPECT_EQ(q.count("//f:Rozliczenie"), 0);
        // An absent element reads as an empty string, which is why a null in the table becomes
        // QString(). The date is counted as well, so a DataZaplaty written without Zaplacono also
        // fails.
        EXPECT_EQ(q.text("//f:Platnosc/f:Zaplacono"), c.zaplacono ? QString::fromLatin1(c.zaplacono) : QString());
        EXPECT_EQ(q.count("//f:Platnosc/f:DataZaplaty"), c.zaplacono ? 1 : 0);
        if (c.zaplacono) {
            EXPECT_EQ(q.text("//f:Platnosc/f:DataZaplaty"), QStringLiteral("2026-03-02"));
        }
        EXPECT_EQ(q.text("//f:Platnosc/f:ZnacznikZaplatyCzesciowej"),
                  c.znacznik ? QString::fromLatin1(c.znacznik) : QString());
        QStringList partial;
        const QStringList amounts = q.texts("//f:ZaplataCzesciowa/f:KwotaZaplatyCzesciowej");
        const QStringList codes = q.texts("//f:ZaplataCzesciowa/f:FormaPlatnosci");
        // Amounts and codes are paired by position. value(i) gives an empty string when a code is
        // missing, so a part without its FormaPlatnosci appears as 50.00/ in the failure instead
        // of reading past the list.
        for (int i = 0; i < amounts.size(); ++i) partial << amounts[i] + QLatin1Char('/') + codes.value(i);
        EXPECT_EQ(partial, c.partial);
        EXPECT_EQ(q.text("//f:Platnosc/f:FormaPlatnosci"), c.forma ? QString::fromLatin1(c.forma) : QString());
        EXPECT_EQ(q.text("//f:Platnosc/f:TerminPlatnosci/f:Termin"), c.termin ? QString::fromLatin1(c.termin) : QString());
    }
}

TEST_F(Fa3Documents, AnnotationsAndRateSumsOfSpecialProcedures) {
    {
        const XmlQuery q = query(generate(InvoiceKind::Exempt));
        EXPECT_EQ(q.text("//f:Zwolnienie/f:P_19"), QStringLiteral("1"));
        EXPECT_EQ(q.text("//f:Zwolnienie/f:P_19A"), QStringLiteral("Art. 43 ust. 1"));
        // P_19 and P_19N are two answers to the same question, so an exempt invoice must have the
        // first and lack the second; the split-payment invoice below gives the other answer.
        EXPECT_EQ(q.count("//f:Zwolnienie/f:P_19N"), 0);
        EXPECT_EQ(q.text("//f:Fa/f:P_13_7"), QStringLiteral("1500.00"));
        EXPECT_EQ(q.count("//f:Fa/f:P_13_1"), 0);
        EXPECT_EQ(q.text("//f:FaWiersz/f:P_12"), QStringLiteral("zw"));
    }
    {
        const XmlQuery q = query(generate(InvoiceKind::ReverseCharge));
        EXPECT_EQ(q.text("//f:Adnotacje/f:P_18"), QStringLiteral("1"));
        EXPECT_EQ(q.text("//f:FaWiersz/f:P_12"), QStringLiteral("oo"));
        // The reverse-charge supply has its own sum and no VAT one.
        EXPECT_EQ(q.texts("//f:Fa/*[starts-with(local-name(), 'P_13') or starts-with(local-name(), 'P_14')]"),
                  QStringList({"1500.60"}));
        EXPECT_EQ(q.text("//f:Fa/f:P_13_10"), QStringLiteral("1500.60"));
        // The net sum and the total are the same 1500.60, because no VAT is added for a supply the
        // buyer accounts for.
        EXPECT_EQ(q.text("//f:Fa/f:P_15"), QStringLiteral("1500.60"));
    }
    {
        const XmlQuery q = query(generate(InvoiceKind::SplitPayment));
        EXPECT_EQ(q.text("//f:Adnotacje/f:P_18A"), QStringLiteral("1"));
        // This annotation is answered with 1 for yes and 2 for no, so on an invoice without
        // reverse charge P_18 is expected with 2 and not left out.
        EXPECT_EQ(q.text("//f:Adnotacje/f:P_18"), QStringLiteral("2"));
        EXPECT_EQ(q.text("//f:Zwolnienie/f:P_19N"), QStringLiteral("1"));
        EXPECT_EQ(q.text("//f:RachunekBankowy/f:NrRB"), QStringLiteral("27114020040000300201355387"));
        EXPECT_EQ(q.text("//f:RachunekBankowy/f:SWIFT"), QStringLiteral("WBKPPLPP"));
        EXPECT_EQ(q.text("//f:RachunekBankowy/f:NazwaBanku"), QStringLiteral("Bank Przykładowy S.A."));
        EXPECT_EQ(q.text("//f:FaWiersz/f:GTU"), QStringLiteral("GTU_07"));
    }
}

TEST_F(Fa3Documents, CorrectionsNameTheCorrectedInvoice) {
    {
        const XmlQuery q = query(generate(InvoiceKind::CorrectionWithKsef));
        EXPECT_EQ(q.text("//f:Fa/f:RodzajFaktury"), QStringLiteral("KOR"));
        EXPECT_EQ(q.text("//f:Fa/f:PrzyczynaKorekty"), QStringLiteral("Błędna ilość\nw pozycji 1"));
        // Stored 1 (decreasing, at the correcting invoice's date) is FA(3) type 2.
        EXPECT_EQ(q.text("//f:Fa/f:TypKorekty"), QStringLiteral("2"));
        EXPECT_EQ(q.text("//f:DaneFaKorygowanej/f:DataWystFaKorygowanej"), QStringLiteral("2026-03-02"));
        EXPECT_EQ(q.text("//f:DaneFaKorygowanej/f:NrFaKorygowanej"), QStringLiteral("FV/8/03/2026"));
        EXPECT_EQ(q.text("//f:DaneFaKorygowanej/f:NrKSeF"), QStringLiteral("1"));
        // NrKSeF is only a flag with the value 1; the number itself follows in its own element.
        // NrKSeFN is the opposite flag, so it must be missing here and replace NrKSeF in the case
        // without a KSeF number.
        EXPECT_EQ(q.text("//f:DaneFaKorygowanej/f:NrKSeFFaKorygowanej"),
                  QStringLiteral("5265877635-20260302-0100001AF629-AF"));
        EXPECT_EQ(q.count("//f:DaneFaKorygowanej/f:NrKSeFN"), 0);
        // The stored correction (60 at 23 %) against its stored parent (100 at 23 %, 2 x 50 at 8 %).
        EXPECT_EQ(q.texts("//f:Fa/*[starts-with(local-name(), 'P_13') or starts-with(local-name(), 'P_14') or "
                          "local-name() = 'P_15']"),
                  QStringList({"-40.00", "-9.20", "-100.00", "-8.00", "-157.20"}));
        // Each changed line gives a row before and a row after. The first falls from 100.00 to
        // 60.00, so -40.00 net and -9.20 VAT; the second is gone, from 100.00 to 0.00, so -100.00
        // and -8.00. Together that is the -157.20 in P_15.
        EXPECT_EQ(q.texts("//f:FaWiersz/f:P_11"), QStringList({"100.00", "60.00", "100.00", "0.00"}));
    }
    {
        const XmlQuery q = query(generate(InvoiceKind::CorrectionWithoutKsef));
        EXPECT_EQ(q.text("//f:DaneFaKorygowanej/f:NrKSeFN"), QStringLiteral("1"));
        EXPECT_EQ(q.count("//f:DaneFaKorygowanej/f:NrKSeF"), 0);
        EXPECT_EQ(q.text("//f:DaneFaKorygowanej/f:NrFaKorygowanej"), QStringLiteral("FV/9/03/2026"));
    }
}

TEST_F(Fa3Documents, ForeignBuyerWithoutNipAndLongInvoices) {
    {
        const XmlQuery q = query(generate(InvoiceKind::ForeignBuyer));
        EXPECT_EQ(q.child_names("//f:Podmiot2/f:DaneIdentyfikacyjne"), QStringList({"BrakID", "Nazwa"}));
        EXPECT_EQ(q.text("//f:Podmiot2/f:DaneIdentyfikacyjne/f:Nazwa"), QStringLiteral("Müller Handel GmbH"));
        EXPECT_EQ(q.text("//f:Podmiot2/f:Adres/f:KodKraju"), QStringLiteral("DE"));
        EXPECT_EQ(q.text("//f:Podmiot2/f:Adres/f:AdresL1"), QStringLiteral("Hauptstraße 5"));
        EXPECT_EQ(q.text("//f:Podmiot2/f:Adres/f:AdresL2"), QStringLiteral("10115 Berlin"));
        EXPECT_EQ(q.text("//f:Fa/f:KodWaluty"), QStringLiteral("EUR"));
    }
    {
        const XmlQuery q = query(generate(InvoiceKind::ManyLines));
        EXPECT_EQ(q.count("//f:FaWiersz"), 40);
        // Stored in reverse of their index: line 1 is the item with index 1.
        EXPECT_EQ(q.text("//f:FaWiersz[1]/f:P_7"), QStringLiteral("Pozycja 40"));
        EXPECT_EQ(q.text("//f:FaWiersz[40]/f:P_7"), QStringLiteral("Pozycja 1"));
        EXPECT_EQ(q.texts("//f:FaWiersz/f:NrWierszaFa").last(), QStringLiteral("40"));
        // Descriptions name the line they belong to: items 1, 10, 19, 28, 37 in storage.
        EXPECT_EQ(q.texts("//f:DodatkowyOpis/f:NrWiersza"), QStringList({"4", "13", "22", "31", "40"}));
        EXPECT_EQ(q.text("//f:DodatkowyOpis[1]/f:Wartosc"), QStringLiteral("P-36"));
        // Each of the four sums can occur at most once in a document that passes the schema, so a
        // total of 4 proves that all four rate classes are present.
        EXPECT_EQ(q.count("//f:Fa/f:P_13_1") + q.count("//f:Fa/f:P_13_2") + q.count("//f:Fa/f:P_13_3") +
                      q.count("//f:Fa/f:P_13_7"),
                  4);
    }
}

TEST_F(Fa3Documents, NotesFooterRegistersAndTransactionTerms) {
    const QString xml = generate(InvoiceKind::NotesAndFooter);
    const XmlQuery q = query(xml);
    // Four texts: the schema allows three Informacje, the last two share the third.
    const QStringList texts = q.texts("//f:Stopka/f:Informacje/f:StopkaFaktury");
    // An ASSERT, because the lines below index into the list.
    ASSERT_EQ(texts.size(), 3);
    EXPECT_EQ(texts[0], QStringLiteral("Kapitał zakładowy: 5 000,00 zł"));
    EXPECT_EQ(texts[1], QStringLiteral("Sąd: Sąd Rejonowy dla m.st. Warszawy, XII Wydział Gospodarczy KRS"));
    EXPECT_EQ(texts[2], QStringLiteral("Dziękujemy za zakupy & zapraszamy <ponownie>\n"
                                       "Towar odebrano osobiście.\nReklamacje w ciągu 14 dni."));
    // The query returns text already unescaped, so the escaping of the ampersand and the angle
    // brackets is checked in the raw XML.
    EXPECT_TRUE(xml.contains(QStringLiteral("zakupy &amp; zapraszamy &lt;ponownie&gt;")));
    EXPECT_EQ(q.child_names("//f:Stopka/f:Rejestry"), QStringList({"KRS", "REGON", "BDO"}));
    EXPECT_EQ(q.child_names("//f:WarunkiTransakcji"), QStringList({"Umowy", "Zamowienia"}));
    EXPECT_EQ(q.text("//f:Umowy/f:DataUmowy"), QStringLiteral("2025-11-03"));
    EXPECT_EQ(q.text("//f:Umowy/f:NrUmowy"), QStringLiteral("UM/2025/11"));
    EXPECT_EQ(q.text("//f:Zamowienia/f:DataZamowienia"), QStringLiteral("2026-02-20"));
    EXPECT_EQ(q.text("//f:Zamowienia/f:NrZamowienia"), QStringLiteral("ZAM/7/2026"));
}
