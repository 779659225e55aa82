// Reading a downloaded FA(3) document: amounts per rate class, rate names,
// kinds, lines and descriptions, and what is refused before it is read.
#include "ksef/ksef_error.h"
#include "ksef/received_invoice.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace tarvalo;
using namespace tarvalo::ksef;

namespace {

// A sample that cannot be opened comes back as an empty array with no failure recorded here. The
// callers hand the bytes straight to the reader, so a wrong file name or a missing data directory
// shows up there and not in this helper.
QByteArray official(const QString &name) {
    QFile f(QStringLiteral(TARVALO_TEST_DATA "/official/fa3/") + name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A small document in no namespace: only what the reader looks at.
QByteArray document(const QString &fa_inside) {
    // The fragment is pasted in as it is, without escaping, so it has to be well-formed XML that
    // may stand inside Fa. The text is encoded as UTF-8 because the declaration says so; names
    // such as "Powtórzona" depend on the two agreeing.
    return (QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><Faktura><Podmiot1><DaneIdentyfikacyjne>"
                           "<NIP>9999999999</NIP><Nazwa>Dostawca</Nazwa></DaneIdentyfikacyjne></Podmiot1><Fa>") +
            fa_inside + QStringLiteral("</Fa></Faktura>"))
        .toUtf8();
}

// A percentage code becomes a fraction with an empty name: "23" gives 0.23 and "". The other codes
// give the rate 0.0 and come back as the name, so the name is what tells "zw" from "oo" or "0 WDT"
// once the rate alone is the same for them.
TEST(ReceivedInvoice, RateOfALine) {
    const struct {
        const char *p_12;
        double rate;
        const char *name;
    } cases[] = {{"23", 0.23, ""}, {"8", 0.08, ""}, {"5", 0.05, ""}, {"zw", 0.0, "zw"}, {"oo", 0.0, "oo"},
                 {"np I", 0.0, "np I"}, {"np II", 0.0, "np II"}, {"0 KR", 0.0, "0 KR"}, {"0 WDT", 0.0, "0 WDT"},
                 {"0 EX", 0.0, "0 EX"}};
    for (const auto &c : cases) {
        const auto [rate, name] = received_rate(QString::fromUtf8(c.p_12));
        EXPECT_DOUBLE_EQ(rate, c.rate) << c.p_12;
        EXPECT_EQ(name, QString::fromUtf8(c.name)) << c.p_12;
    }
}

TEST(ReceivedInvoice, NetIsTheSumOfEveryRateClassOrGrossLessVat) {
    const struct {
        QString fa;
        double net, gross;
    } cases[] = {
        {QStringLiteral("<P_13_7>123.00</P_13_7><P_15>123.00</P_15>"), 123.0, 123.0},                   // exempt only
        {QStringLiteral("<P_13_6_2>100</P_13_6_2><P_13_8>50</P_13_8><P_15>150</P_15>"), 150.0, 150.0},  // WDT, np
        {QStringLiteral("<P_13_10>80</P_13_10><P_13_11>20</P_13_11><P_15>100</P_15>"), 100.0, 100.0},   // reverse charge
        {QStringLiteral("<P_13_1>100</P_13_1><P_14_1>23</P_14_1><P_14_1W>23</P_14_1W><P_15>123</P_15>"), 100.0, 123.0},
        {QStringLiteral("<P_14_2>8</P_14_2><P_15>108</P_15>"), 100.0, 108.0},                           // no P_13 at all
        {QStringLiteral("<P_13_1>-162.60</P_13_1><P_14_1>-37.40</P_14_1><P_15>-200</P_15>"), -162.6, -200.0},
    };
    for (const auto &c : cases) {
        const ReceivedInvoice inv = read_received_invoice(document(c.fa));
        EXPECT_NEAR(inv.net, c.net, 1e-9) << c.fa.toStdString();
        // The gross is optional. A missing one turns into -1, which no case expects, so it fails
        // the comparison instead of reading an empty optional.
        EXPECT_NEAR(inv.gross.value_or(-1), c.gross, 1e-9) << c.fa.toStdString();
    }
    // The official export sample: 0 % at "0 EX", no 23 % guessed anywhere.
    const ReceivedInvoice export_sale = read_received_invoice(official(QStringLiteral("FA_3_Przykład_23.xml")));
    EXPECT_DOUBLE_EQ(export_sale.net, 8000.0);
    // The assertion ends the test here when no line was read, since lines[0] below would be out of
    // range.
    ASSERT_FALSE(export_sale.lines.empty());
    EXPECT_DOUBLE_EQ(export_sale.lines[0].vat_rate, 0.0);
    EXPECT_EQ(export_sale.lines[0].vat_rate_name, QStringLiteral("0 EX"));
}

TEST(ReceivedInvoice, RateOfAnInvoiceInAnotherCurrency) {
    // The places are the line number, the net value and an optional rate element. The
    // three-argument form of arg() fills them in one pass, so text put in by one argument is not
    // searched for the next marker.
    const QString line = QStringLiteral("<FaWiersz><NrWierszaFa>%1</NrWierszaFa><P_11>%2</P_11><P_12>23</P_12>%3</FaWiersz>");
    // The expected rate is empty in two ways. A USD invoice with neither line rates nor VAT leaves
    // nothing to derive a rate from, and a PLN invoice has none even though its line carries
    // KursWaluty. In the case without line rates the figure is 92.00 / 23 = 4.0.
    const struct {
        QString fa;
        std::optional<double> rate;
    } cases[] = {
        {QStringLiteral("<KodWaluty>EUR</KodWaluty>") + line.arg("1", "100", "<KursWaluty>4.3123</KursWaluty>") +
             line.arg("2", "50", "<KursWaluty>4.3123</KursWaluty>"),
         4.3123},
        // Lines of different days: weighted by their net, (100 × 4 + 300 × 5) / 400.
        {QStringLiteral("<KodWaluty>EUR</KodWaluty>") + line.arg("1", "100", "<KursWaluty>4</KursWaluty>") +
             line.arg("2", "300", "<KursWaluty>5</KursWaluty>"),
         4.75},
        // No rate on the lines: the PLN VAT over the VAT.
        {QStringLiteral("<KodWaluty>USD</KodWaluty><P_13_1>100</P_13_1><P_14_1>23</P_14_1><P_14_1W>92.00</P_14_1W>"
                        "<P_15>123</P_15>"),
         4.0},
        {QStringLiteral("<KodWaluty>USD</KodWaluty><P_13_6_3>100</P_13_6_3><P_15>100</P_15>"), std::nullopt},
        {QStringLiteral("<KodWaluty>PLN</KodWaluty>") + line.arg("1", "100", "<KursWaluty>4</KursWaluty>"), std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.fa.toStdString());
        const ReceivedInvoice inv = read_received_invoice(document(c.fa));
        // Presence is compared first and ends the test on a mismatch, because the expected and the
        // read value are both dereferenced below. For the cases without a rate this is the whole
        // check.
        ASSERT_EQ(inv.currency_rate.has_value(), c.rate.has_value());
        if (c.rate) {
            EXPECT_NEAR(*inv.currency_rate, *c.rate, 1e-12);
        }
    }
}

// A correction of an advance, KOR_ZAL, becomes KOREKTA and not ZALICZKA: being a correction
// outweighs the kind of the corrected document. ROZ and UPR are both read as VAT, and for UPR the
// is_simplified flag keeps the difference that the type loses.
TEST(ReceivedInvoice, EveryCorrectionKindIsACorrectionAndAdvancesKeepTheirKind) {
    const struct {
        const char *kind;
        InvoiceType type;
        bool correction;
    } cases[] = {{"VAT", InvoiceType::VAT, false},         {"KOR", InvoiceType::KOREKTA, true},
                 {"KOR_ZAL", InvoiceType::KOREKTA, true},  {"KOR_ROZ", InvoiceType::KOREKTA, true},
                 {"ZAL", InvoiceType::ZALICZKA, false},    {"ROZ", InvoiceType::VAT, false},
                 {"UPR", InvoiceType::VAT, false}};
    for (const auto &c : cases) {
        const ReceivedInvoice inv = read_received_invoice(
            document(QStringLiteral("<P_15>1</P_15><RodzajFaktury>%1</RodzajFaktury>").arg(QString::fromUtf8(c.kind))));
        EXPECT_EQ(inv.type, c.type) << c.kind;
        EXPECT_EQ(inv.is_correction, c.correction) << c.kind;
        // Wrapping the kind in QByteArray compares the characters. Comparing the bare pointer with
        // the literal would compare addresses.
        EXPECT_EQ(inv.is_simplified, QByteArray(c.kind) == "UPR") << c.kind;
    }
    // A correction names its original twice, by the KSeF number and by the seller's own number,
    // and the two are read into separate fields.
    const ReceivedInvoice kor = read_received_invoice(official(QStringLiteral("FA_3_Przykład_3.xml")));
    EXPECT_EQ(kor.corrected_ksef_number, QStringLiteral("9999999999-20230908-8BEF280C8D35-4D"));
    EXPECT_EQ(kor.corrected_number, QStringLiteral("FV2026/02/150"));
}

TEST(ReceivedInvoice, LinesRepeatedRowsBeforeStateAndDescriptions) {
    const ReceivedInvoice inv = read_received_invoice(document(QStringLiteral(
        "<P_15>0</P_15>"
        "<DodatkowyOpis><NrWiersza>1</NrWiersza><Klucz>kolor</Klucz><Wartosc>czerwony</Wartosc></DodatkowyOpis>"
        "<DodatkowyOpis><NrWiersza>1</NrWiersza><Klucz>rozmiar</Klucz><Wartosc>XL</Wartosc></DodatkowyOpis>"
        "<DodatkowyOpis><NrWiersza>2</NrWiersza><Klucz>uwaga</Klucz><Wartosc>a</Wartosc></DodatkowyOpis>"
        "<DodatkowyOpis><NrWiersza>2</NrWiersza><Klucz>uwaga</Klucz><Wartosc>b</Wartosc></DodatkowyOpis>"
        "<DodatkowyOpis><NrWiersza>9</NrWiersza><Klucz>nikt</Klucz><Wartosc>-</Wartosc></DodatkowyOpis>"
        "<FaWiersz><NrWierszaFa>1</NrWierszaFa><P_7>Stara</P_7><P_8B>2</P_8B><P_9A>10,50</P_9A><P_11>21</P_11>"
        "<P_12>8</P_12><StanPrzed>1</StanPrzed></FaWiersz>"
        "<FaWiersz><NrWierszaFa>1</NrWierszaFa><P_7>Stara</P_7><P_8B>9</P_8B><StanPrzed>1</StanPrzed></FaWiersz>"
        "<FaWiersz><NrWierszaFa>1</NrWierszaFa><P_7>Nowa</P_7><P_8B>3</P_8B><P_9A>10,50</P_9A><P_12>8</P_12></FaWiersz>"
        "<FaWiersz><NrWierszaFa>1</NrWierszaFa><P_7>Powtórzona</P_7></FaWiersz>"
        "<FaWiersz><NrWierszaFa>2</NrWierszaFa><P_8B>2</P_8B><P_11A>24.60</P_11A><P_12>np I</P_12></FaWiersz>"
        "<FaWiersz><NrWierszaFa>3</NrWierszaFa><P_8B>x</P_8B></FaWiersz>")));
    // The rows repeated in the same state and the unreadable one are left out;
    // the line as it was and as it is, under one number, are both kept.
    ASSERT_EQ(inv.lines.size(), 3u);
    // A row marked StanPrzed is the state being taken back, so its quantity 2 is read as -2 while
    // the price stays positive. The price is written "10,50": a decimal comma is accepted. The
    // gross follows the sign of the quantity, -21 × 1.08 = -22.68.
    const ReceivedLine &before = inv.lines[0];
    EXPECT_EQ(before.name, QStringLiteral("Stara"));
    EXPECT_DOUBLE_EQ(before.quantity, -2.0);
    EXPECT_DOUBLE_EQ(before.net_price, 10.5);
    EXPECT_NEAR(before.gross_value, -21.0 * 1.08, 1e-9);
    const ReceivedLine &after = inv.lines[1];
    EXPECT_EQ(after.name, QStringLiteral("Nowa"));
    EXPECT_DOUBLE_EQ(after.quantity, 3.0);
    // This row has no P_11, so its net comes from quantity and price: 3 × 10.5 = 31.5, and with 8
    // % the gross is 34.02.
    EXPECT_NEAR(after.gross_value, 31.5 * 1.08, 1e-9);
    // The descriptions of a line belong to it as it is.
    EXPECT_EQ(after.description_key, QStringLiteral("kolor; rozmiar"));
    // Keys and values are joined separately, both in document order, so the first key belongs to
    // the first value.
    EXPECT_EQ(after.description_value, QStringLiteral("czerwony; XL"));
    // This row gives no name and no unit, so the fallback texts stand in. Its value comes from
    // P_11A, which is already gross and is taken over as 24.6.
    const ReceivedLine &defaults = inv.lines[2];
    EXPECT_EQ(defaults.name, QStringLiteral("Towar/Usługa"));
    EXPECT_EQ(defaults.unit, QStringLiteral("szt"));
    EXPECT_DOUBLE_EQ(defaults.vat_rate, 0.0);
    EXPECT_EQ(defaults.vat_rate_name, QStringLiteral("np I"));
    EXPECT_DOUBLE_EQ(defaults.gross_value, 24.6);
    // A key repeated for one line is written once while both of its values stay, so the two texts
    // need not have the same number of parts.
    EXPECT_EQ(defaults.description_key, QStringLiteral("uwaga"));
    EXPECT_EQ(defaults.description_value, QStringLiteral("a; b"));
}

// Four inputs end in a KsefError, and the exact message shows which check refused them. The
// oversized input consists of spaces and is not XML either, yet it gets the size message: the
// length is checked before the parser sees the bytes. One byte over the limit is enough, 3000001
// against 3000000.
TEST(ReceivedInvoice, WhatIsNotReadAtAll) {
    const struct {
        QByteArray bytes;
        const char *message;
    } cases[] = {
        {QByteArray("<Faktura><Fa><P_2>1</P_2>"), "Pobrany dokument nie jest poprawnym XML."},
        {QByteArray("<?xml version=\"1.0\"?><!DOCTYPE Faktura [<!ENTITY a \"aaaa\">]><Faktura><Fa><P_2>&a;</P_2></Fa></Faktura>"),
         "Pobrany dokument zawiera niedozwoloną deklarację DTD."},
        {QByteArray("<Potwierdzenie/>"), "Pobrany dokument nie jest fakturą FA."},
        {QByteArray(kMaxReceivedDocumentBytes + 1, ' '), "Dokument faktury jest za duży (3000001 bajtów, dopuszczalne 3000000)."},
    };
    for (const auto &c : cases) {
        try {
            read_received_invoice(c.bytes);
            // ADD_FAILURE records the missing exception and lets the loop go on. FAIL would return
            // from the test and leave the later cases untried.
            ADD_FAILURE() << "read: " << c.message;
        } catch (const KsefError &e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(c.message));
        }
    }
}

}  // namespace
