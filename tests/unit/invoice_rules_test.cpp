// The editor's smaller rules on the core: contractors found by NIP, the VAT
// limit banner, loading defaults and number texts.
#include "database/database.h"
#include "logic/clock.h"
#include "database/relations.h"
#include "invoicing/contractor_match.h"
#include "invoicing/invoice_load.h"
#include "invoicing/invoice_locks.h"
#include "invoicing/invoice_save.h"
#include "support/fixtures.h"
#include "support/invoice_fixtures.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

using namespace tarvalo;

namespace {
// A line of that net amount at 23 %.
test::NewItem net(double amount) { return test::NewItem{amount, 1.0, 0.23, std::nullopt, std::nullopt}; }
// Holds one open session per test on a new database. db_ is declared after dir_ and so destroyed
// first, which closes the session before the folder object goes.
class InvoiceRulesTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = test::fresh_database();
        // The session is optional because it can only be opened once the database exists, which is
        // after the fixture object has been constructed.
        db_.emplace(get_db());
    }
    Session &db() { return *db_; }
    std::unique_ptr<test::TempDataDir> dir_;
    std::optional<Session> db_;
};
}  // namespace

TEST_F(InvoiceRulesTest, OnlyARealNipFindsAContractor) {
    Contractor person;
    person.name = QStringLiteral("Jan Kowalski");
    // Blanks only: the number must be stored as null, not as text. Otherwise buyers without a NIP
    // would share a value and could be found by it.
    person.nip = QStringLiteral("  ");
    insert_new_contractor(db(), person);
    Contractor second;
    second.name = QStringLiteral("Anna Nowak");
    insert_new_contractor(db(), second);  // a second buyer without NIP is stored beside the first
    Contractor firm;
    firm.name = QStringLiteral("Firma");
    firm.nip = QStringLiteral("526-025-02-74");
    insert_new_contractor(db(), firm);
    db().commit();

    EXPECT_TRUE(db().get<Contractor>(person.id)->nip.isNull());
    // The dashes are removed on saving, so "526-025-02-74" is stored as ten digits and lookups can
    // compare plain digits.
    EXPECT_EQ(db().get<Contractor>(firm.id)->nip, QStringLiteral("5260250274"));
    // Each of these has no digits left once separators and the country prefix are gone. None may
    // match the two stored persons without a NIP.
    for (const char *empty : {"", " ", "-", "PL"}) {
        SCOPED_TRACE(empty);
        EXPECT_FALSE(find_contractor_by_nip(db(), QString::fromLatin1(empty)));
    }
    // The typed text is normalised like the stored one: prefix in either case, spaces and dashes
    // make no difference.
    for (const char *typed : {"5260250274", "PL5260250274", "pl 526 025 02 74", "526-025-02-74"}) {
        SCOPED_TRACE(typed);
        const auto found = find_contractor_by_nip(db(), QString::fromLatin1(typed));
        ASSERT_TRUE(found);
        EXPECT_EQ(found->id, firm.id);
    }
    // Differs from the stored number in the last digit only, so a near match does not count.
    EXPECT_FALSE(find_contractor_by_nip(db(), QStringLiteral("5260250275")));
}

TEST_F(InvoiceRulesTest, VatLimitBannerAndWhenItBlocksSaving) {
    CompanyConfig c = test::sample_company();
    // The exemption limit matters only for a company that does not pay VAT. Warning starts at 800
    // and the limit is 1000.
    c.is_vat_payer = false;
    c.vat_exemption_limit = 1000;
    c.vat_warning_threshold = 800;
    test::insert_company(db(), c);
    test::NewInvoice f;
    // Dated in the clock's current year rather than a fixed one, so the test does not go stale
    // when the year changes.
    f.date_issue = QDateTime(QDate(tarvalo::clock::today().year(), 1, 2), QTime(12, 0));
    // 850 lies between the threshold and the limit. The banner counts net amounts: with 23 % VAT
    // this sale would be 1045.50 and already over 1000.
    test::add_invoice(db(), f, {net(850.0)});
    db().commit();

    VatLimitBanner b = vat_limit_banner(db(), InvoiceCategory::SALES, DraftMode::New);
    EXPECT_EQ(b.status, QStringLiteral("WARNING"));
    EXPECT_EQ(b.text, QStringLiteral("UWAGA: Zbliżasz się do limitu VAT. (Sprzedaż: 850.00 zł)"));
    EXPECT_FALSE(b.blocks_save);

    // 850.00 + 150.01 = 1000.01, one grosz above the limit.
    test::add_invoice(db(), f, {net(150.01)});  // over the limit
    db().commit();
    // Status and blocking are separate results. Over the limit every sales mode shows BLOCKED, but
    // only a new invoice or a duplicate is stopped, since both add a sale; corrections and edits
    // can still be saved. A purchase is not measured against the limit at all.
    struct Case { InvoiceCategory category; DraftMode mode; QString status; bool blocks; };
    const Case cases[] = {
        {InvoiceCategory::SALES, DraftMode::New, QStringLiteral("BLOCKED"), true},
        {InvoiceCategory::SALES, DraftMode::Duplicate, QStringLiteral("BLOCKED"), true},
        {InvoiceCategory::SALES, DraftMode::Correction, QStringLiteral("BLOCKED"), false},
        {InvoiceCategory::SALES, DraftMode::Edit, QStringLiteral("BLOCKED"), false},
        {InvoiceCategory::PURCHASE, DraftMode::New, QStringLiteral("OK"), false},
    };
    for (const Case &k : cases) {
        b = vat_limit_banner(db(), k.category, k.mode);
        EXPECT_EQ(b.status, k.status);
        EXPECT_EQ(b.blocks_save, k.blocks);
    }
    EXPECT_EQ(vat_limit_banner(db(), InvoiceCategory::SALES, DraftMode::New).text,
              QStringLiteral("ALARM: Przekroczono limit zwolnienia VAT! (Sprzedaż: 1000.01 zł / Limit: 1000.00 zł)"));
}

TEST_F(InvoiceRulesTest, NewDraftTakesTheCompanysDefaults) {
    CompanyConfig c = test::sample_company();
    c.taxation_form = TaxationForm::RYCZALT;
    c.is_cash_method = true;
    c.bank_account = QStringLiteral("PL61109010140000071219812874");
    test::insert_company(db(), c);
    db().commit();

    const InvoiceDraft sale = load_invoice_draft(db(), DraftMode::New, InvoiceCategory::SALES).draft;
    EXPECT_TRUE(sale.lump_sum);
    // A lump-sum taxpayer who pays VAT may use the cash method.
    EXPECT_TRUE(sale.cash_accounting);
    EXPECT_EQ(sale.place_of_issue, c.city);
    // The account is shown without its PL prefix, as two check digits followed by groups of four.
    EXPECT_EQ(sale.bank_account, QStringLiteral("61 1090 1014 0000 0712 1981 2874"));
    // Must hold before payments[0] is read below.
    ASSERT_EQ(sale.payments.size(), 1u);
    EXPECT_EQ(sale.payments[0].method, QStringLiteral("Przelew"));
    // The due date is counted from the same clock the code uses, seven days on, so a pinned day
    // works as well as the real one.
    EXPECT_EQ(sale.payments[0].date, tarvalo::clock::today().addDays(7));

    // The same company's lump-sum, cash-method and account settings must not leak into a purchase,
    // where the company is the buyer.
    const InvoiceDraft purchase = load_invoice_draft(db(), DraftMode::New, InvoiceCategory::PURCHASE).draft;
    EXPECT_FALSE(purchase.lump_sum);
    EXPECT_FALSE(purchase.cash_accounting);
    EXPECT_TRUE(purchase.bank_account.isEmpty());
}

TEST_F(InvoiceRulesTest, ShortestDecimalReadsBackAsTheStoredNumber) {
    struct Case { double value; int min_decimals; const char *text; };
    // min_decimals pads short numbers but never cuts long ones: 33.5 with 2 becomes "33.50", while
    // 0.1 + 0.2 keeps all 17 decimals because fewer would read back as another number. Negative
    // zero loses its sign.
    const Case cases[] = {{1.0, 1, "1.0"}, {2.5, 1, "2.5"}, {0.1 + 0.2, 1, "0.30000000000000004"},
                          {10.0, 2, "10.00"}, {33.5, 2, "33.50"}, {100.0 / 3.0, 2, "33.333333333333336"},
                          {-0.0, 2, "0.00"}, {1234567.125, 2, "1234567.125"}};
    for (const Case &c : cases) {
        const QString text = shortest_decimal(c.value, c.min_decimals);
        EXPECT_EQ(text, QString::fromLatin1(c.text));
        // Exact equality is intended: the text must give back the same double. For -0.0 it holds
        // too, as it compares equal to 0.0.
        EXPECT_EQ(text.toDouble(), c.value);
    }
}

TEST_F(InvoiceRulesTest, LineValuesInBothPriceModes) {
    test::insert_company(db());
    const Contractor buyer = test::insert_contractor(db(), test::domestic_contractor());
    db().commit();
    // 2,5 × 10 at 23 %: net mode gives net 25 and gross 30.75; gross mode gross 25, VAT 25 × 23/123 = 4.67
    // and net 20.33, whose unit net price 8.132 is only derived (the gross price stays as typed).
    struct Case { bool gross_prices; double net; double gross; double unit_net; };
    const Case cases[] = {{false, 25.0, 30.75, 10.0}, {true, 20.33, 25.0, 20.33 / 2.5}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.gross_prices ? "gross" : "net");
        InvoiceDraft d;
        d.date_issue = d.date_sale = QDate(2026, 3, 5);
        d.gross_prices = c.gross_prices;
        d.contractor_id = buyer.id;
        DraftItem it;
        it.name = QStringLiteral("Usługa");
        // Quantity and price are text as typed in the editor, here with a decimal comma. No VAT
        // rate is set, so the 23 % comes from the draft's defaults.
        it.quantity = QStringLiteral("2,5");
        it.price = QStringLiteral("10");
        d.items = {it};
        // The total shown before saving must match the total stored below, so both are checked
        // against the same number.
        EXPECT_DOUBLE_EQ(draft_gross_total(d), c.gross);
        DraftPayment p;
        // The payment covers the whole gross total, written with two decimals, such as "30.75" in
        // net mode.
        p.amount = QString::number(c.gross, 'f', 2);
        d.payments = {p};
        const SavedInvoice saved = save_invoice(db(), d);
        const Invoice inv = *db().get<Invoice>(saved.id);
        EXPECT_DOUBLE_EQ(*inv.total_net, c.net);
        EXPECT_DOUBLE_EQ(*inv.total_gross, c.gross);
        EXPECT_EQ(inv.price_type, c.gross_prices ? QStringLiteral("GROSS") : QStringLiteral("NET"));
        const auto items = items_of(db(), saved.id);
        ASSERT_EQ(items.size(), 1u);
        // In gross mode this is 20.33 / 2.5 = 8.132, left unrounded; rounding it to 8.13 would
        // give 20.325 for the line.
        EXPECT_DOUBLE_EQ(items[0].net_price, c.unit_net);
        EXPECT_DOUBLE_EQ(items[0].gross_value, c.gross);
        // The typed price of 10 is kept as the gross price only in gross mode; in net mode the
        // field stays empty.
        EXPECT_EQ(items[0].gross_price, c.gross_prices ? std::optional<double>(10.0) : std::nullopt);
    }
}
