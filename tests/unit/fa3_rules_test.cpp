// The decisions behind the FA(3) document: rate classes, payment forms and
// how payments split into paid and owed.
#include "ksef/fa3_rules.h"
#include "support/fixtures.h"
#include "support/qt_print.h"

#include <gtest/gtest.h>

using namespace tarvalo;
using namespace tarvalo::ksef;

// Table-driven checks feed invoice items, payment methods and account texts to the rule functions
// and compare the codes they return. The line rate test chains two of them: the text fa3_rate
// returns is passed to rate_sum_group, whose result indexes rate_sum_groups(). The payment plan
// and party tests work differently, changing one Invoice step by step, so a block there relies on
// fields left by the blocks before it and cannot be moved alone.
TEST(Fa3Rules, RateClassesIncludingTheNeighboursOfEachRate) {
    struct Case { double rate; const char *name; const char *pkwiu; bool exempt_invoice; const char *code; };
    // A rate above zero decides the class by itself: the last row has an exempt name and the
    // exempt flag, yet 0.23 still gives 23. At zero, the flag, a name with zw in it or a pkwiu of
    // zW, in either letter case, turns 0 into zw. 0.04 misses class 5 and is expected in 23.
    const Case cases[] = {
        {0.23, "23%", "", false, "23"}, {0.22, "22%", "", false, "23"}, {0.08, "8%", "", false, "8"},
        // 0.08 - 0.07 is just below 0.01 in double arithmetic, 0.05 - 0.04 is not.
        {0.07, "7%", "", false, "8"},   {0.04, "4%", "", false, "23"},  {0.06, "6%", "", false, "5"},
        {0.05, "5%", "", false, "5"},   {0.0, "0%", "", false, "0"},    {0.0, "0%", "", true, "zw"},
        {0.0, "ZW", "", false, "zw"},   {0.0, "Stawka zw.", "", false, "zw"}, {0.0, "0%", "zW", false, "zw"},
        {0.0, "oo", "", false, "0"},    {0.23, "zw", "", true, "23"},
    };
    for (const Case &c : cases) {
        InvoiceItem item = test::make_item(QStringLiteral("x"), 1, 1, c.rate, QString::fromUtf8(c.name));
        item.pkwiu = QString::fromLatin1(c.pkwiu);
        EXPECT_EQ(rate_code(item, c.exempt_invoice), QString::fromLatin1(c.code)) << c.rate << " " << c.name;
    }
}

TEST(Fa3Rules, LineRatesAndTheSumsTheyCountToward) {
    struct Case { double rate; const char *name; bool exempt_invoice; const char *p12; const char *net_sum; };
    // The line rate is finer than the rate class. 0.22 keeps its own text 22 but adds to the same
    // sum as 23, and 0.04 has a group of its own, P_13_4, where rate_code puts it in 23. At rate
    // zero the name picks among the domestic, WDT, export, np and oo variants, while the exempt
    // flag turns a plain 0% into zw.
    const Case cases[] = {
        {0.23, "23%", false, "23", "P_13_1"},  {0.22, "22%", false, "22", "P_13_1"}, {0.08, "8%", false, "8", "P_13_2"},
        {0.07, "7%", false, "7", "P_13_2"},    {0.05, "5%", false, "5", "P_13_3"},   {0.04, "4%", false, "4", "P_13_4"},
        {0.06, "6%", false, "5", "P_13_3"},    {0.0, "0%", false, "0 KR", "P_13_6_1"},
        {0.0, "0% WDT", false, "0 WDT", "P_13_6_2"}, {0.0, "0% exp.", false, "0 EX", "P_13_6_3"},
        {0.0, "zw", false, "zw", "P_13_7"},    {0.0, "0%", true, "zw", "P_13_7"},    {0.0, "np", false, "np I", "P_13_8"},
        {0.0, "np. u p.", false, "np II", "P_13_9"}, {0.0, "oo", false, "oo", "P_13_10"},
        {0.0, "Odwrotne obciążenie", false, "oo", "P_13_10"},
    };
    for (const Case &c : cases) {
        const InvoiceItem item = test::make_item(QStringLiteral("x"), 1, 1, c.rate, QString::fromUtf8(c.name));
        const QString p12 = fa3_rate(item, c.exempt_invoice);
        EXPECT_EQ(p12, QString::fromLatin1(c.p12)) << c.rate << " " << c.name;
        const int g = rate_sum_group(p12);
        // Must stop the test here, because a group of -1 would index before the start of the table
        // on the next line.
        ASSERT_GE(g, 0) << c.name;
        // Compares the characters; EXPECT_EQ on two C strings would compare their addresses.
        EXPECT_STREQ(rate_sum_groups()[g].net, c.net_sum) << c.name;
    }
    EXPECT_EQ(rate_sum_group(QStringLiteral("np")), -1);
}

TEST(Fa3Rules, PaymentFormsTestedInOrder) {
    struct Case { const char *method; const char *code; bool immediate; };
    // Order matters for names that fit two forms: Karta kredytowa also contains kredyt, but must
    // come out as card, 2, and not as credit, 5. Matching ignores letter case and accepts Gotówka
    // without its accent. Unrecognised and empty methods fall back to 6, which is deferred.
    const Case cases[] = {
        {"Gotówka", "1", true},         {"GOTOWKA", "1", true},  {"Karta kredytowa", "2", true},
        {"Bon towarowy", "3", true},    {"Czek", "4", false},    {"Kredyt kupiecki", "5", false},
        {"Przelew", "6", false},        {"Płatność mobilna", "7", true}, {"BLIK", "7", true},
        {"Kompensata", "6", false},     {"Inne", "6", false},    {"", "6", false},
    };
    for (const Case &c : cases) {
        const PaymentFormInfo info = get_pm_info(QString::fromUtf8(c.method));
        EXPECT_EQ(info.code, QString::fromLatin1(c.code)) << c.method;
        EXPECT_EQ(info.immediate, c.immediate) << c.method;
    }
}

TEST(Fa3Rules, PaymentPlanOfSingleAndMixedPayments) {
    Invoice inv;
    inv.total_gross = 123.0;
    inv.payment_method = QStringLiteral("Przelew");
    PaymentPlan p = payment_plan(inv, {});
    // An unpaid transfer puts the whole 123.00 in the deferred total, so the plan is neither fully
    // nor partly paid.
    EXPECT_DOUBLE_EQ(p.deferred_total, 123.0);
    EXPECT_FALSE(p.fully_paid());
    EXPECT_FALSE(p.partly_paid());

    inv.is_paid = true;  // paid counts as immediate whatever the method
    p = payment_plan(inv, {});
    EXPECT_TRUE(p.fully_paid());
    // The paid flag changes only when the money counts, not the form: the entry keeps the transfer
    // code 6.
    EXPECT_EQ(p.entries.front().code, QStringLiteral("6"));

    // Cleared so that the split below comes from the methods of the parts and not from the paid
    // flag.
    inv.is_paid = false;
    inv.payment_method = kMixedPaymentLabel;
    InvoicePaymentBreakdown cash, transfer;
    cash.payment_method = QStringLiteral("Gotówka");
    cash.amount = 100.0;
    transfer.payment_method = QStringLiteral("Przelew");
    transfer.amount = 23.0;
    // Each part is sorted by its own method: 100.00 in cash is immediate, 23.00 by transfer is
    // deferred, together the gross 123.00. Having both kinds is what makes the plan partly paid.
    p = payment_plan(inv, {cash, transfer});
    EXPECT_DOUBLE_EQ(p.immediate_total, 100.0);
    EXPECT_DOUBLE_EQ(p.deferred_total, 23.0);
    EXPECT_TRUE(p.partly_paid());
    // A mixed label without parts is one deferred entry for the whole total.
    p = payment_plan(inv, {});
    ASSERT_EQ(p.entries.size(), 1u);
    EXPECT_DOUBLE_EQ(p.deferred_total, 123.0);

    // Negative totals owe nothing.
    inv.payment_method = QStringLiteral("Przelew");
    inv.total_gross = -50.0;
    // The method is a deferred one and the invoice is not marked paid, yet -50.00 counts as
    // settled.
    EXPECT_TRUE(payment_plan(inv, {}).fully_paid());
}

TEST(Fa3Rules, FirstAccountOnlyPolishAsDigitsForeignIbanWhole) {
    struct Case { const char *text; const char *number; };
    // Only the text before the first semicolon counts, so a leading semicolon gives an empty
    // result instead of the second account. Polish numbers lose PL, spaces and dashes. A foreign
    // IBAN keeps its country letters, in upper case, while words such as nr or Konto: are dropped
    // and just the digits stay.
    const Case cases[] = {
        {"PL61 1090 1014 0000 0712 1981 2874;PL27 1140 2004 0000 3002 0135 5387", "61109010140000071219812874"},
        {"61-1090-1014", "6110901014"},
        {";61109010140000071219812874", ""},
        {"", ""},
        {"DE89 3704 0044 0532 0130 00", "DE89370400440532013000"},
        {"gb29 nwbk 6016 1331 9268 19", "GB29NWBK60161331926819"},
        {"nr 12345", "12345"},
        {"Konto: 61 1090 1014 0000 0712 1981 2874", "61109010140000071219812874"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(first_account_number(QString::fromUtf8(c.text)), QString::fromLatin1(c.number)) << c.text;
    }
}

TEST(Fa3Rules, PartiesFromSnapshotsOrRecords) {
    CompanyConfig company = test::sample_company();
    Invoice inv;
    // With no snapshot on the invoice, the seller comes from the company settings.
    EntityData seller = seller_entity_data(inv, company);
    EXPECT_EQ(seller.name, company.company_name);
    EXPECT_EQ(seller.bank_account, company.bank_account);

    JsonObject snap;
    snap.set(QStringLiteral("nip"), QStringLiteral("1111111111"));
    snap.set(QStringLiteral("company_name"), QStringLiteral("Dawna Nazwa"));
    inv.seller_snapshot = snap;
    // Once set, the snapshot replaces the company record as a whole. A key it lacks becomes empty,
    // or PL for the country, so an old invoice never mixes past and present data.
    seller = seller_entity_data(inv, company);
    EXPECT_EQ(seller.name, QStringLiteral("Dawna Nazwa"));
    EXPECT_EQ(seller.country_code, QStringLiteral("PL"));  // key missing
    EXPECT_TRUE(seller.address.isEmpty());                  // never mixed with the company's

    Contractor c = test::domestic_contractor();
    // Neither snapshot nor contractor means no buyer at all, reported as an empty optional.
    EXPECT_FALSE(buyer_entity_data(inv, std::nullopt).has_value());
    EXPECT_EQ(buyer_entity_data(inv, c)->name, c.name);
    JsonObject b;
    b.set(QStringLiteral("name"), QStringLiteral("Z migawki"));
    b.set(QStringLiteral("country_code"), QStringLiteral("CZ"));
    inv.buyer_snapshot = b;
    // The contractor is still passed in, but the snapshot wins, and the nip it lacks stays empty
    // rather than being filled from the record.
    const auto buyer = buyer_entity_data(inv, c);
    EXPECT_EQ(buyer->name, QStringLiteral("Z migawki"));
    EXPECT_EQ(buyer->country_code, QStringLiteral("CZ"));
    EXPECT_TRUE(buyer->nip.isEmpty());
}
