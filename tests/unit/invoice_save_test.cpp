// Saving an invoice from the editor's draft: refusals, payments, numbers,
// uniqueness, one transaction, and what an edit keeps.
#include "database/database.h"
#include "logic/clock.h"
#include "database/relations.h"
#include "invoicing/invoice_load.h"
#include "invoicing/invoice_numbering.h"
#include "invoicing/invoice_save.h"
#include "ksef/xml_generator.h"
#include "support/fa3_check.h"
#include "support/xml_query.h"
#include "logic/money.h"
#include "support/db_dump.h"
#include "support/fixtures.h"
#include "settlements/settlement_payment.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

using namespace tarvalo;
using Draft = tarvalo::InvoiceDraft;

namespace {

// The fixed day behind the expected texts: it gives the "/2026" in generated numbers and the
// "05.03.2026" in correction labels, and tests that need an earlier or later day name their own
// date.
const QDate kDay(2026, 3, 5);

// Quantity and price stay text, as an editor would hand them over, so a test can pass "dwa", an
// empty price or "-0,5" and exercise the parsing too. The rate and its name are separate arguments
// and may disagree on purpose, as in a row named "OO" with a rate of 0.23.
DraftItem line(const QString &name, const QString &qty, const QString &price, double rate = 0.23,
               const QString &rate_name = QStringLiteral("23%")) {
    DraftItem it;
    it.name = name;
    it.quantity = qty;
    it.price = price;
    it.vat_rate = rate;
    it.vat_rate_name = rate_name;
    return it;
}

// The date has two meanings, which the save tells apart by method: for a transfer it becomes the
// payment deadline, for cash it is also the day the money was paid.
DraftPayment pay(const QString &method, const QString &amount, const QDate &date = kDay) {
    DraftPayment p;
    p.method = method;
    p.amount = amount;
    p.date = date;
    return p;
}

// Each test gets a database of its own, holding one company and one domestic buyer, so the first
// sale saved in a test can expect the number 1/2026 whatever ran before it.
class InvoiceSaveTest : public ::testing::Test {
protected:
    // The database has to exist before a session is opened on it. The closing commit matters as
    // well: a rollback later in a test would otherwise take the company and the buyer away, and a
    // second session could not see them.
    void SetUp() override {
        dir_ = test::fresh_database();
        db_.emplace(get_db());
        company_ = test::insert_company(db());
        buyer_ = test::insert_contractor(db(), test::domestic_contractor());
        db().commit();
    }
    Session &db() { return *db_; }

    // A sale of 100.00 net at 23 % (123.00 gross) to the domestic buyer.
    Draft sale(std::vector<DraftPayment> payments = {}) {
        // The number is left unset, which makes the save assign the next one. A test that changes
        // the lines must also replace the payments, because the default row of 123.00 only matches
        // the default line.
        Draft d;
        d.date_issue = d.date_sale = kDay;
        d.contractor_id = buyer_.id;
        d.items = {line(QStringLiteral("Usługa"), QStringLiteral("1"), QStringLiteral("100"))};
        // An empty list stands for the default transfer, so a draft with no payment rows at all
        // cannot be made through this argument.
        d.payments = payments.empty() ? std::vector<DraftPayment>{pay(QStringLiteral("Przelew"), QStringLiteral("123.00"))}
                                      : payments;
        return d;
    }

    // Keeps the line and payment of a sale, so the amounts agree and a refusal in a purchase test
    // comes from the number or the supplier rather than from the totals.
    Draft purchase(const QString &number, qint64 supplier) {
        Draft d = sale();
        d.category = InvoiceCategory::PURCHASE;
        d.number = number;
        d.contractor_id = supplier;
        return d;
    }

    // The refusal of a save, or a failed expectation when it stored.
    InvoiceSaveError refusal(const Draft &d) {
        // Only InvoiceSaveError counts as a refusal. Another exception type passes through and
        // fails the test, so an unexpected error is not mistaken for a message to the user.
        try {
            const SavedInvoice s = save_invoice(db(), d);
            ADD_FAILURE() << "stored as " << s.number.toStdString();
        } catch (const InvoiceSaveError &e) {
            return e;
        }
        // Reached only when the draft was stored. ADD_FAILURE does not stop the test, so an empty
        // error is returned and the caller's own comparisons can still run.
        return InvoiceSaveError({}, {});
    }

    // Reads the row back by id, so the tests check what was stored and not what the draft held.
    // The result is dereferenced without a check, so the id must belong to an existing invoice.
    Invoice stored(qint64 id) { return *db().get<Invoice>(id); }

    // Commits at once, so that the new record is not part of a transaction which a refused save
    // may roll back.
    Contractor supplier(const QString &name, const QString &nip) {
        Contractor c = test::domestic_contractor();
        c.name = name;
        c.nip = nip;
        c = test::insert_contractor(db(), c);
        db().commit();
        return c;
    }

    // Declared before the session on purpose: members are destroyed in reverse order, so the
    // session goes first and the directory object outlives it.
    std::unique_ptr<test::TempDataDir> dir_;
    // Optional because a session can only be opened once SetUp has created the database, which is
    // after the fixture's members are constructed.
    std::optional<Session> db_;
    CompanyConfig company_;
    Contractor buyer_;
};

}  // namespace

// The accepted draft writes one amount with a decimal comma and one with a point, so both forms
// must parse. Its sum is 123.04, off by 0.04; the refused sum is 123.06, off by 0.06.
TEST_F(InvoiceSaveTest, PaymentRowsMustMatchTheGrossTotalWithinFiveGrosze) {
    // 123.00 gross: 100.00 + 23.04 is close enough, 23.06 is not.
    Draft close = sale({pay(QStringLiteral("Przelew"), QStringLiteral("100,00")),
                        pay(QStringLiteral("Gotówka"), QStringLiteral("23.04"))});
    close.items.push_back(line(QString(), QStringLiteral("1"), QStringLiteral("")));  // an empty row left at the end
    const SavedInvoice ok = save_invoice(db(), close);
    // The row with neither a name nor a price is dropped without an error, which leaves only the
    // service line stored.
    EXPECT_EQ(items_of(db(), ok.id).size(), 1u);

    // Taken after the accepted save, so the comparison at the end covers the refused draft alone.
    const QString before = test::database_dump(db());
    const InvoiceSaveError e = refusal(sale({pay(QStringLiteral("Przelew"), QStringLiteral("100.00")),
                                             pay(QStringLiteral("Gotówka"), QStringLiteral("23.06"))}));
    EXPECT_EQ(e.title(), QStringLiteral("Błąd kwoty"));
    EXPECT_EQ(e.text(), QStringLiteral("Suma płatności (123.06) nie zgadza się z wartością brutto faktury (123.00).\n"
                                       "Różnica: 0.06.\n\nProszę poprawić kwoty w zakładce Płatności."));
    EXPECT_EQ(e.field(), DraftField::Payments);
    EXPECT_TRUE(e.is_warning());
    EXPECT_EQ(test::database_dump(db()), before);
}

TEST_F(InvoiceSaveTest, PaymentMethodsGivePaidStatusDateAndParts) {
    const QDate transfer_due = kDay.addDays(14);
    // One row of the table: the payment rows and the paid box go in, the stored payment fields
    // come out. parts counts the stored breakdown rows, which exist only when several payment rows
    // are given; a single payment leaves it at 0.
    struct Case {
        const char *what;
        std::vector<DraftPayment> rows;
        bool box;
        QString method;
        bool paid;
        double paid_amount;
        QDate paid_date;  // invalid: NULL; "now" checked separately
        bool paid_now;
        QDate deadline;
        size_t parts;
    };
    // In the mixed case the two rows fill different fields: the cash 23.00 gives the paid amount
    // and the paid date of 5 March, the transfer of 100.00 gives the deadline of 19 March. Since
    // 23.00 is less than 123.00, the invoice stays unpaid. The box turns a lone transfer into a
    // paid one without moving its deadline.
    const std::vector<Case> cases = {
        {"cash", {pay(QStringLiteral("Gotówka"), QStringLiteral("123.00"), kDay)}, false, QStringLiteral("Gotówka"),
         true, 123.0, kDay, false, kDay, 0},
        {"transfer, box", {pay(QStringLiteral("Przelew"), QStringLiteral("123.00"), transfer_due)}, true,
         QStringLiteral("Przelew"), true, 123.0, {}, true, transfer_due, 0},
        {"transfer", {pay(QStringLiteral("Przelew"), QStringLiteral("123.00"), transfer_due)}, false,
         QStringLiteral("Przelew"), false, 0.0, {}, false, transfer_due, 0},
        {"mixed", {pay(QStringLiteral("Przelew"), QStringLiteral("100.00"), transfer_due),
                   pay(QStringLiteral("Gotówka"), QStringLiteral("23.00"), kDay)},
         false, kMixedPaymentLabel, false, 23.0, kDay, false, transfer_due, 2},
        {"gotowka without diacritic", {pay(QStringLiteral("gotowka"), QStringLiteral("123.00"), kDay)}, false,
         QStringLiteral("gotowka"), true, 123.0, kDay, false, kDay, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Draft d = sale(c.rows);
        d.paid_box = c.box;
        // One second of slack, so a stored time that has lost its fraction of a second still does
        // not fall before the start.
        const QDateTime started = tarvalo::clock::now_warsaw().addSecs(-1);
        const Invoice inv = stored(save_invoice(db(), d).id);
        EXPECT_EQ(inv.payment_method, c.method);
        EXPECT_EQ(inv.is_paid, c.paid);
        // A missing paid amount turns into -1, which matches no case, so a NULL shows up as a
        // failed expectation instead of an access to an empty optional.
        EXPECT_NEAR(inv.paid_amount.value_or(-1), c.paid_amount, 1e-9);
        if (c.paid_now) {
            EXPECT_GE(inv.paid_date, started);
        } else {
            // For the unpaid transfer both sides are invalid dates, and Qt compares two invalid
            // dates as equal; this is how the table expects a NULL.
            EXPECT_EQ(inv.paid_date.date(), c.paid_date);
        }
        EXPECT_EQ(inv.payment_deadline.date(), c.deadline);
        const auto parts = payment_breakdowns_of(db(), inv.id);
        // The loop below indexes the case's rows by part, so a wrong count has to end the test
        // here. With a single payment the count is 0 and the loop body does not run.
        ASSERT_EQ(parts.size(), c.parts);
        for (size_t i = 0; i < parts.size(); ++i) {
            EXPECT_EQ(parts[i].payment_method, c.rows[i].method);
            EXPECT_EQ(parts[i].payment_deadline.date(), c.rows[i].date);
        }
    }
}

// Each draft starts from one that would be stored and breaks a single rule. Where the lines
// change, the payments are usually changed with them, so that the check of the sum does not answer
// in place of the rule being tested.
TEST_F(InvoiceSaveTest, RefusesInputBeforeWritingAnything) {
    Draft no_number = purchase(QStringLiteral("  "), buyer_.id);
    Draft rc_without_nip = sale();
    rc_without_nip.reverse_charge = true;
    rc_without_nip.contractor_id.reset();
    Draft rc_taxed_row = sale();
    rc_taxed_row.reverse_charge = true;
    // The first row is a correct reverse-charge row, the second carries the same mark in capitals
    // with a rate of 23%. The refusal must name row 2, which also shows that the mark is
    // recognised whatever its case. Both prices are 0, so the payment of 0 agrees with the total.
    rc_taxed_row.items = {line(QStringLiteral("A"), QStringLiteral("1"), QStringLiteral("0"), 0.0, QStringLiteral("oo")),
                          line(QStringLiteral("B"), QStringLiteral("1"), QStringLiteral("0"), 0.23, QStringLiteral("OO"))};
    rc_taxed_row.payments = {pay(QStringLiteral("Przelew"), QStringLiteral("0"))};
    Draft unreadable = sale();
    unreadable.items.push_back(line(QStringLiteral("Druga"), QStringLiteral("dwa"), QStringLiteral("5")));
    Draft nameless_value = sale();
    // The name holds only spaces and counts as empty, but the row is worth 10 net, that is 12.30
    // gross. Unlike a row without a value it may not be dropped silently, since the total would
    // change. The payment of 135.30 is 123.00 plus 12.30.
    nameless_value.items.push_back(line(QStringLiteral("  "), QStringLiteral("1"), QStringLiteral("10")));
    nameless_value.payments = {pay(QStringLiteral("Przelew"), QStringLiteral("135.30"))};
    Draft correction_without_reason = sale();
    correction_without_reason.mode = DraftMode::Correction;
    Draft negative_sale = sale({pay(QStringLiteral("Przelew"), QStringLiteral("-123.00"))});
    negative_sale.items = {line(QStringLiteral("Zwrot"), QStringLiteral("1"), QStringLiteral("-100"))};
    Draft mistyped_account = sale();
    // This account has the full 26 digits of a Polish number, so its length is right and only the
    // check digits can give it away.
    mistyped_account.bank_account = QStringLiteral("61 1090 1014 0000 0712 1981 2875");
    Draft short_iban = sale();
    // Without spaces this is 21 characters, one fewer than a GB IBAN has, and the message must
    // report the length rather than a wrong check digit.
    short_iban.bank_account = QStringLiteral("GB29 NWBK 6016 1331 9268 1");

    struct Case {
        const char *what;
        Draft draft;
        QString title;
        QString text_start;
        DraftField field;
        // Rows are counted from 1, as in the message texts; 0 means the refusal does not point at
        // a particular line.
        int row;
    };
    const std::vector<Case> cases = {
        {"purchase without number", no_number, QStringLiteral("Brak Numeru"),
         QStringLiteral("Dla faktur zakupu wymagane jest podanie numeru dokumentu"), DraftField::Number, 0},
        {"reverse charge without NIP", rc_without_nip, QStringLiteral("Błąd Odwrotnego Obciążenia"),
         QStringLiteral("Dla faktur z odwrotnym obciążeniem wymagany jest NIP nabywcy"), DraftField::Contractor, 0},
        {"reverse-charge row taxed", rc_taxed_row, QStringLiteral("Błąd Stawki VAT"),
         QStringLiteral("Pozycja 2 jest oznaczona jako 'oo', ale ma stawkę > 0%."), DraftField::Items, 2},
        {"unreadable row", unreadable, QStringLiteral("Błąd pozycji"),
         QStringLiteral("Nie można odczytać ilości lub ceny w pozycji 2"), DraftField::Items, 2},
        {"row without name but with a value", nameless_value, QStringLiteral("Błąd pozycji"),
         QStringLiteral("Pozycja 2 nie ma nazwy, a ma wartość 12.30."), DraftField::Items, 2},
        {"correction without reason", correction_without_reason, QStringLiteral("Błąd"),
         QStringLiteral("Dla faktury korygującej wymagane jest podanie przyczyny korekty."), DraftField::CorrectionReason, 0},
        {"negative sale outside a correction", negative_sale, QStringLiteral("Błąd kwoty"),
         QStringLiteral("Wartość brutto faktury sprzedaży jest ujemna (-123.00)."), DraftField::Items, 0},
        {"account with a wrong check digit", mistyped_account, QStringLiteral("Błąd numeru konta"),
         QStringLiteral("Nieprawidłowy numer konta: cyfra kontrolna"), DraftField::BankAccount, 0},
        {"IBAN one character short", short_iban, QStringLiteral("Błąd numeru konta"),
         QStringLiteral("Nieprawidłowy numer konta: numer IBAN kraju GB ma 22 znaków, wpisano 21."), DraftField::BankAccount, 0},
    };
    // One dump before the loop and one after it are enough: if a single refused draft had left a
    // row or used up a number, the two would differ.
    const QString before = test::database_dump(db());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const InvoiceSaveError e = refusal(c.draft);
        EXPECT_EQ(e.title(), c.title);
        EXPECT_TRUE(e.text().startsWith(c.text_start)) << e.text().toStdString();
        EXPECT_EQ(e.field(), c.field);
        EXPECT_EQ(e.row(), c.row);
    }
    EXPECT_EQ(test::database_dump(db()), before);
}

// The country and bank letters are part of a foreign account number, so a clean-up that kept only
// digits would damage it. The spaces are expected back as typed too.
TEST_F(InvoiceSaveTest, AForeignIbanKeepsItsLettersIntoTheStoredInvoice) {
    Draft d = sale();
    d.bank_account = QStringLiteral("GB29 NWBK 6016 1331 9268 19");
    const SavedInvoice saved = save_invoice(db(), d);
    EXPECT_EQ(stored(saved.id).bank_account_number, QStringLiteral("GB29 NWBK 6016 1331 9268 19"));
}

TEST_F(InvoiceSaveTest, AFailureLateInTheSaveLeavesEveryTableAsItWas) {
    // A database fault at the second line: the header, payment parts, the old
    // lines an edit deletes, a new product and the numbering setting a new
    // invoice creates on the way must all be taken back.
    const SavedInvoice saved = save_invoice(db(), sale());
    db().exec(QStringLiteral("DELETE FROM numbering_settings"));
    // The trigger fires only for one product name, so the lines before it are inserted and the
    // fault comes in the middle of the save. In SQLite, RAISE(ABORT) undoes only the failing
    // statement; the earlier writes stay pending until the save itself rolls back.
    db().exec(QStringLiteral("CREATE TRIGGER refuse_line BEFORE INSERT ON invoice_items WHEN NEW.product_name = 'Zła' "
                             "BEGIN SELECT RAISE(ABORT, 'wstrzyknięty błąd'); END"));
    // The trigger and the deleted setting must be committed first. Left pending, they would be
    // undone by the first rollback, and the second pass of the loop would meet no fault.
    db().commit();
    const QString before = test::database_dump(db());

    // The two modes write different things before the fault: an edit replaces the lines of an
    // existing invoice, a duplicate adds a new header and needs a number.
    for (DraftMode mode : {DraftMode::Edit, DraftMode::Duplicate}) {
        SCOPED_TRACE(mode == DraftMode::Edit ? "edit" : "duplicate");
        Draft d = load_invoice_draft(db(), mode, InvoiceCategory::SALES, saved.id).draft;
        d.items.push_back(line(QStringLiteral("Zła"), QStringLiteral("1"), QStringLiteral("10")));
        // The amounts agree with the lines, 110 net being 135.30 gross, so the draft passes the
        // payment check and gets as far as the database.
        d.payments = {pay(QStringLiteral("Przelew"), QStringLiteral("100")), pay(QStringLiteral("Gotówka"), QStringLiteral("35.30"))};
        d.save_new_products = true;
        d.notes = QStringLiteral("zmienione");
        const InvoiceSaveError e = refusal(d);
        EXPECT_EQ(e.field(), DraftField::Items);
        EXPECT_EQ(e.row(), 2);
        EXPECT_TRUE(e.text().contains(QStringLiteral("wstrzyknięty błąd"))) << e.text().toStdString();
        // A transaction left open would keep its lock and mix the remains of this save into the
        // next one.
        EXPECT_FALSE(db().in_transaction());
        EXPECT_EQ(test::database_dump(db()), before);
        // A second session sees committed data only, so this checks the database itself and not
        // just what the first session reports.
        Session other = get_db();
        EXPECT_EQ(test::database_dump(other), before);
    }
}

TEST_F(InvoiceSaveTest, AProposalCommitsItsNewSettingOnlyWhenNothingElseIsPending) {
    Draft d = sale();
    propose_number(db(), d);  // nothing pending: the default setting stands alone and the lock is let go
    EXPECT_FALSE(db().in_transaction());
    // Read through a fresh session, which could not see the setting if the proposal had left it
    // uncommitted.
    EXPECT_EQ(get_db().select<NumberingSetting>().size(), 1u);

    d.mode = DraftMode::Correction;
    db().exec(QStringLiteral("UPDATE contractors SET city = 'Sopot'"));  // the caller's own pending write
    // The proposal now runs inside the caller's open transaction and must not commit: that would
    // store the caller's half-finished change of the city along with any setting of its own.
    propose_number(db(), d);
    EXPECT_TRUE(db().in_transaction());
    db().rollback();
    // The rollback leaves the one setting committed earlier and brings the old city back, which
    // proves that the second proposal committed nothing.
    EXPECT_EQ(db().select<NumberingSetting>().size(), 1u);
    EXPECT_EQ(db().get<Contractor>(buyer_.id)->city, buyer_.city);
}

TEST_F(InvoiceSaveTest, PurchaseNumbersAreDuplicatesOnlyForTheSameSupplier) {
    const Contractor a = supplier(QStringLiteral("Dostawca A"), QStringLiteral("5260250274"));
    const Contractor b = supplier(QStringLiteral("Dostawca B"), QStringLiteral("1234563218"));
    const Contractor no_nip_1 = test::insert_contractor(db(), test::foreign_contractor_without_nip());
    Contractor other = test::foreign_contractor_without_nip();
    other.name = QStringLiteral("Inny Handel GmbH");
    const Contractor no_nip_2 = test::insert_contractor(db(), other);
    db().commit();

    // The company's own "1/2026" and two suppliers' "1/2026" coexist.
    EXPECT_EQ(save_invoice(db(), sale()).number, QStringLiteral("1/2026"));
    // The two suppliers without a NIP must count as different: an empty NIP is no identity, and
    // comparing two empty values as equal would refuse the second one.
    for (const Contractor *c : {&a, &b, &no_nip_1, &no_nip_2}) {
        SCOPED_TRACE(c->name.toStdString());
        EXPECT_EQ(save_invoice(db(), purchase(QStringLiteral("1/2026"), c->id)).number, QStringLiteral("1/2026"));
    }
    // The same supplier again, also as another record with the NIP written differently.
    const Contractor a_again = supplier(QStringLiteral("Dostawca A (stary wpis)"), QStringLiteral("PL 526-025-02-74"));
    // a_again is a separate record, but "PL 526-025-02-74" without its prefix and dashes is the
    // 5260250274 of the first supplier. no_nip_1 has no NIP to compare and is recognised as the
    // same record.
    for (const Contractor *c : {&a, &a_again, &no_nip_1}) {
        SCOPED_TRACE(c->name.toStdString());
        const InvoiceSaveError e = refusal(purchase(QStringLiteral("1/2026"), c->id));
        EXPECT_EQ(e.title(), QStringLiteral("Duplikat faktury"));
        EXPECT_EQ(e.field(), DraftField::Number);
    }
    // A sale typed with a number the company already gave is refused too.
    Draft typed = sale();
    typed.number = QStringLiteral("1/2026");
    EXPECT_EQ(refusal(typed).field(), DraftField::Number);
    // One sale and four purchases were stored; the four refusals added no rows.
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT count(*) FROM invoices")).toInt(), 5);
}

TEST_F(InvoiceSaveTest, EditingKeepsSettlementPaymentsTheRowsDoNotExplain) {
    const SavedInvoice saved = save_invoice(db(), sale());  // transfer, unpaid
    // The settlements book 50.00 on 10 March.
    register_thread_payment(db(), saved.id, QStringLiteral("50"), QDate(2026, 3, 10));
    db().commit();
    Draft edit = load_invoice_draft(db(), DraftMode::Edit, InvoiceCategory::SALES, saved.id).draft;
    edit.notes = QStringLiteral("poprawka");
    save_invoice(db(), edit);
    Invoice inv = stored(saved.id);
    // The only payment row is an unpaid transfer, so the rows explain none of the 50.00. An edit
    // that worked out the paid amount from the rows alone would set it to 0 and lose the booked
    // payment with its date.
    EXPECT_NEAR(*inv.paid_amount, 50.0, 1e-9);
    EXPECT_EQ(inv.paid_date.date(), QDate(2026, 3, 10));
    EXPECT_FALSE(inv.is_paid);

    // Paid in full in the settlements: still paid after an edit; and a cash
    // part added now adds to what was paid before.
    register_thread_payment(db(), saved.id, QStringLiteral("50"), QDate(2026, 3, 10));
    // The flag is cleared by hand so that a true value later can only come from the save's own
    // sum: two bookings of 50.00 plus the 23.00 cash part added below make 123.00, the full gross.
    db().exec(QStringLiteral("UPDATE invoices SET is_paid = 0 WHERE id = ?"), {saved.id});
    db().commit();
    edit = load_invoice_draft(db(), DraftMode::Edit, InvoiceCategory::SALES, saved.id).draft;
    edit.payments = {pay(QStringLiteral("Przelew"), QStringLiteral("100")), pay(QStringLiteral("Gotówka"), QStringLiteral("23"))};
    save_invoice(db(), edit);
    inv = stored(saved.id);
    EXPECT_NEAR(*inv.paid_amount, 123.0, 1e-9);
    EXPECT_TRUE(inv.is_paid);

    // Saved again unchanged: the cash part is explained by the rows, not counted twice.
    edit = load_invoice_draft(db(), DraftMode::Edit, InvoiceCategory::SALES, saved.id).draft;
    save_invoice(db(), edit);
    // Counting the cash row again on top of the stored amount would give 146.00 here.
    EXPECT_NEAR(*stored(saved.id).paid_amount, 123.0, 1e-9);
}

// Guards against drift: an invoice opened and saved without changes must keep its values exactly,
// however often this happens, so lines are compared without a tolerance.
TEST_F(InvoiceSaveTest, UntouchedLinesReloadAndSaveToTheSameValues) {
    Draft d = sale();
    d.gross_prices = true;
    // The price has more digits than money needs: 3 x 33.333333333333336 gives 100.00, while a
    // price cut to 33.33 on reload would give 99.99. With 0.07 from the second line the total is
    // 100.07.
    d.items = {line(QStringLiteral("Trzy sztuki"), QStringLiteral("3"), QStringLiteral("33.333333333333336")),
               line(QStringLiteral("Ułamek"), QStringLiteral("0.1"), QStringLiteral("0.7"), 0.08, QStringLiteral("8%"))};
    d.items[0].gtu = QStringLiteral("GTU_12");
    d.items[0].description_key = QStringLiteral("Kolor");
    d.items[0].description_value = QStringLiteral("Zielony");
    d.payments = {pay(QStringLiteral("Przelew"), QStringLiteral("100.07"))};
    const SavedInvoice saved = save_invoice(db(), d);
    const auto items_before = items_of(db(), saved.id);
    const Invoice before = stored(saved.id);
    EXPECT_NEAR(*before.total_gross, 100.07, 1e-9);

    for (DraftMode mode : {DraftMode::Edit, DraftMode::Duplicate}) {
        const Draft again = load_invoice_draft(db(), mode, InvoiceCategory::SALES, saved.id).draft;
        ASSERT_EQ(again.items.size(), 2u);
        // A whole quantity comes back with a decimal part, "3.0" and not the "3" that was typed;
        // the value is the same, only the text differs.
        EXPECT_EQ(again.items[0].quantity, QStringLiteral("3.0"));
        EXPECT_EQ(again.items[1].quantity, QStringLiteral("0.1"));
        for (size_t i = 0; i < items_before.size(); ++i) {
            // The gross price as it was typed, not one derived from the line's value.
            ASSERT_TRUE(items_before[i].gross_price);
            EXPECT_EQ(parse_amount(again.items[i].price), *items_before[i].gross_price);
        }
        // Edit writes to the same invoice and Duplicate creates another, so the lines are read by
        // the returned id. The duplicate is loaded after the edit has been saved, so its values
        // have been through two rounds.
        const SavedInvoice s = save_invoice(db(), again);
        const auto items = items_of(db(), s.id);
        ASSERT_EQ(items.size(), items_before.size());
        for (size_t i = 0; i < items.size(); ++i) {
            EXPECT_EQ(items[i].gross_value, items_before[i].gross_value);
            EXPECT_EQ(items[i].net_price, items_before[i].net_price);
            EXPECT_EQ(items[i].gtu, items_before[i].gtu);
            EXPECT_EQ(items[i].description_value, items_before[i].description_value);
        }
        EXPECT_EQ(stored(s.id).total_gross, before.total_gross);
    }
}

TEST_F(InvoiceSaveTest, CorrectionsFollowTheChainAndKeepWhatMakesThemCorrections) {
    Draft original = sale();
    original.use_period = true;
    original.period_start = QDate(2026, 2, 1);
    original.period_end = QDate(2026, 2, 28);
    const SavedInvoice root = save_invoice(db(), original);

    // Loads a correction of the given invoice, fills in what the user would enter and saves it.
    // Both results are returned, because the tests look at what loading proposed as well as at
    // what was stored.
    auto correct = [&](qint64 id, const QString &reason, int type) {
        LoadedDraft l = load_invoice_draft(db(), DraftMode::Correction, InvoiceCategory::SALES, id);
        l.draft.correction_reason = reason;
        l.draft.correction_type = type;
        // Set explicitly so that the number's year and the date in the label do not depend on the
        // day the test runs.
        l.draft.date_issue = kDay;
        return std::make_pair(l, save_invoice(db(), l.draft));
    };
    const auto [first_load, first] = correct(root.id, QStringLiteral("Zwrot towaru"), 1);
    EXPECT_TRUE(first_load.redirect_message.isNull());
    EXPECT_EQ(first.number, QStringLiteral("KOR/1/2026"));
    // The corrected invoice's period is the correction's too.
    EXPECT_TRUE(first_load.draft.use_period);
    EXPECT_EQ(stored(first.id).date_period_start.date(), QDate(2026, 2, 1));
    // The sale date follows the end of the period, 28 February, and not the 5 March that the
    // original draft carried as its sale date.
    EXPECT_EQ(stored(first.id).date_sale.date(), QDate(2026, 2, 28));
    // Asks to correct the root again although it already has a correction. The new one must attach
    // to that first correction, which the parent checks below confirm, so the chain stays a single
    // line.
    const auto [second_load, second] = correct(root.id, QStringLiteral("Błąd w cenie"), 2);

    // A third correction of the root corrects the last one and says so.
    const LoadedDraft third = load_invoice_draft(db(), DraftMode::Correction, InvoiceCategory::SALES, root.id);
    EXPECT_EQ(third.draft.source_id, second.id);
    EXPECT_EQ(third.redirect_message,
              QStringLiteral("Wybrany dokument posiada już korekty.\nSystem automatycznie przełączył się na ostatnią korektę "
                             "w łańcuchu:\nNr: KOR/2/2026 z dn. 05.03.2026"));
    EXPECT_EQ(third.corrected_label, QStringLiteral("Nr: KOR/2/2026 z dn. 05.03.2026 | Brak numeru KSeF (Faktura lokalna)"));
    const Invoice c2 = stored(second.id);
    EXPECT_EQ(c2.parent_id, first.id);
    EXPECT_EQ(c2.related_invoice_number, QStringLiteral("KOR/1/2026"));

    // The stored correction edited in plain edit mode stays a correction.
    db().exec(QStringLiteral("DELETE FROM invoices WHERE parent_id = ?"), {second.id});
    Draft edit = load_invoice_draft(db(), DraftMode::Edit, InvoiceCategory::SALES, second.id).draft;
    // The reason and type are emptied as if the plain edit form did not supply them. The save must
    // then keep the stored values instead of overwriting them, and must not turn the document into
    // an ordinary invoice.
    edit.correction_reason.clear();
    edit.correction_type.reset();
    edit.notes = QStringLiteral("uwagi");
    save_invoice(db(), edit);
    const Invoice after = stored(second.id);
    EXPECT_EQ(after.type, InvoiceType::KOREKTA);
    EXPECT_EQ(after.correction_reason, QStringLiteral("Błąd w cenie"));
    EXPECT_EQ(after.correction_effect, 2);
    EXPECT_EQ(after.parent_id, first.id);
    EXPECT_EQ(after.number, QStringLiteral("KOR/2/2026"));
}

// Two separate causes lock an invoice, a KSeF number or an existing correction, and each has its
// own button text and reason. The lock is found both when loading and when saving.
TEST_F(InvoiceSaveTest, LockedInvoicesAreNamedAndNotSaved) {
    const SavedInvoice sent = save_invoice(db(), sale());
    const SavedInvoice corrected = save_invoice(db(), sale());
    db().exec(QStringLiteral("UPDATE invoices SET ksef_number = '5260250274-20260305-0123456789AB-CD' WHERE id = ?"), {sent.id});
    db().commit();
    Draft c = load_invoice_draft(db(), DraftMode::Correction, InvoiceCategory::SALES, corrected.id).draft;
    c.correction_reason = QStringLiteral("Pomyłka");
    const SavedInvoice correction = save_invoice(db(), c);

    const LoadedDraft a = load_invoice_draft(db(), DraftMode::Edit, InvoiceCategory::SALES, sent.id);
    EXPECT_EQ(a.lock.reasons(), QStringList{QStringLiteral("Dokument został zatwierdzony w KSeF.")});
    EXPECT_EQ(a.lock.button_text(), QStringLiteral("Zablokowane (KSeF)"));
    const LoadedDraft b = load_invoice_draft(db(), DraftMode::Edit, InvoiceCategory::SALES, corrected.id);
    EXPECT_EQ(b.lock.button_text(), QStringLiteral("Zablokowane (Korekta)"));
    EXPECT_EQ(b.lock.banner(), QStringLiteral("BLOKADA EDYCJI:\nIstnieje faktura korygująca nr %1.\n\n"
                                              "Aby zmienić dane, musisz wystawić fakturę korygującą.")
                                   .arg(correction.number));
    EXPECT_EQ(b.lock.tooltip(), QStringLiteral("Nie można edytować: Istnieje faktura korygująca nr %1").arg(correction.number));
    // The correction is the last document in its chain and has no KSeF number, so neither cause
    // applies and it can still be edited.
    const LoadedDraft free = load_invoice_draft(db(), DraftMode::Edit, InvoiceCategory::SALES, correction.id);
    EXPECT_FALSE(free.lock.locked());

    const QString before = test::database_dump(db());
    // The save checks the lock itself and answers with the same text as the banner, so a caller
    // that ignores what loading reported still cannot change the invoice.
    for (const LoadedDraft *l : {&a, &b}) EXPECT_EQ(refusal(l->draft).text(), l->lock.banner());
    EXPECT_EQ(test::database_dump(db()), before);
}

TEST_F(InvoiceSaveTest, EditedUnsentInvoiceLosesItsStoredDocument) {
    const SavedInvoice saved = save_invoice(db(), sale());
    db().exec(QStringLiteral("UPDATE invoices SET ksef_xml = '<Faktura/>' WHERE id = ?"), {saved.id});
    db().commit();
    // The draft is saved exactly as loaded. Even so the stored XML is dropped, since it was made
    // from the invoice before this save. Without a KSeF number the invoice is not locked.
    save_invoice(db(), load_invoice_draft(db(), DraftMode::Edit, InvoiceCategory::SALES, saved.id).draft);
    EXPECT_TRUE(stored(saved.id).ksef_xml.isNull());
}

TEST_F(InvoiceSaveTest, NumberProposalsFollowTheIssueDate) {
    save_invoice(db(), sale());                       // 1/2026, 5 March
    const SavedInvoice second = save_invoice(db(), sale());  // 2/2026
    Draft edit = load_invoice_draft(db(), DraftMode::Edit, InvoiceCategory::SALES, second.id).draft;

    edit.date_issue = QDate(2026, 3, 20);  // same month: keeps its number
    ProposalResult same = propose_number(db(), edit);
    EXPECT_TRUE(same.restored);
    EXPECT_EQ(same.proposal.number, QStringLiteral("2/2026"));
    EXPECT_EQ(proposal_message(same), QStringLiteral("Przywrócono numer: 2/2026\nZapisz fakturę aby zatwierdzić."));

    edit.date_issue = QDate(2026, 4, 2);  // another month, yearly numbering: the next number
    // The number 2/2026 still belongs to this invoice in the database, so the sequence goes on
    // after it with 3.
    ProposalResult moved = propose_number(db(), edit);
    EXPECT_FALSE(moved.restored);
    EXPECT_EQ(moved.proposal.number, QStringLiteral("3/2026"));
    EXPECT_EQ(proposal_message(moved), QStringLiteral("Wygenerowano nowy numer: 3/2026\nZapisz fakturę aby zatwierdzić."));
    // A proposal takes effect only when it is put into the draft; the save then stores its number
    // and its place in the sequence.
    edit.proposal = moved.proposal;
    EXPECT_EQ(save_invoice(db(), edit).number, QStringLiteral("3/2026"));
    EXPECT_EQ(stored(second.id).sequence_number, 3);

    // A new invoice dated before the last one, with no gap that fits: refused with the numbering's text.
    Draft early = sale();
    // At this point 1/2026 is dated 5 March and 3/2026 is dated 2 April. Number 2 is free, but it
    // only fits a date between those two, so 1 March has no place.
    early.date_issue = QDate(2026, 3, 1);
    EXPECT_THROW(propose_number(db(), early), NumberingException);
    // The same problem reaches the user as a save error: asking for a number throws
    // NumberingException, while saving turns it into InvoiceSaveError pointing at the issue date.
    const InvoiceSaveError e = refusal(early);
    EXPECT_EQ(e.field(), DraftField::DateIssue);
    EXPECT_TRUE(e.text().startsWith(QStringLiteral("Data wystawienia (2026-03-01)"))) << e.text().toStdString();
}

TEST_F(InvoiceSaveTest, SalesThatCouldNotBeIssuedAreRefusedBeforeTheyTakeANumber) {
    Contractor german = test::foreign_contractor_without_nip();
    german = test::insert_contractor(db(), german);
    Contractor german_with_vat = test::foreign_contractor_without_nip();
    german_with_vat.nip = QStringLiteral("DE 136 695 976");
    german_with_vat = test::insert_contractor(db(), german_with_vat);
    db().commit();
    // The rate is 0, so net and gross are both 100. It is the rate's name that marks the line as
    // an intra-Community supply and brings in the demand for the buyer's EU VAT number.
    const auto wdt_line = [] {
        return line(QStringLiteral("Paleta"), QStringLiteral("1"), QStringLiteral("100"), 0.0, QStringLiteral("0% WDT"));
    };

    Draft no_buyer = sale();
    no_buyer.contractor_id.reset();
    Draft no_lines = sale({pay(QStringLiteral("Przelew"), QStringLiteral("0"))});
    no_lines.items = {line(QStringLiteral(" "), QStringLiteral("1"), QStringLiteral("0"))};
    // The line of -0.5 x 100 lowers the net to 50, which is 61.50 gross. The total stays positive
    // and matches the payment, so the refusal must come from the negative quantity itself.
    Draft negative = sale({pay(QStringLiteral("Przelew"), QStringLiteral("61.50"))});
    negative.items.push_back(line(QStringLiteral("Rabat"), QStringLiteral("-0,5"), QStringLiteral("100")));
    Draft wdt_domestic = sale({pay(QStringLiteral("Przelew"), QStringLiteral("100"))});
    wdt_domestic.items = {wdt_line()};
    // Copied from the domestic case with only the buyer changed. A buyer from another EU country
    // is not enough; the number has to be there as well.
    Draft wdt_without_number = wdt_domestic;
    wdt_without_number.contractor_id = german.id;

    struct Case {
        const char *what;
        Draft draft;
        QString title;
        QString text_start;
        DraftField field;
        int row;
    };
    const std::vector<Case> cases = {
        {"no buyer", no_buyer, QStringLiteral("Brak nabywcy"), QStringLiteral("Faktura sprzedaży musi mieć nabywcę."),
         DraftField::Contractor, 0},
        {"no named line", no_lines, QStringLiteral("Brak pozycji"),
         QStringLiteral("Faktura sprzedaży musi mieć co najmniej jedną pozycję z nazwą."), DraftField::Items, 1},
        {"negative quantity", negative, QStringLiteral("Błąd pozycji"),
         QStringLiteral("Pozycja 2 (\"Rabat\") ma ujemną ilość -0,5.\nUjemna ilość jest dopuszczalna tylko w fakturze "
                        "korygującej."),
         DraftField::Items, 2},
        {"WDT to a Polish buyer", wdt_domestic, QStringLiteral("Brak numeru VAT UE"),
         QStringLiteral("Pozycja 1 jest wewnątrzwspólnotową dostawą towarów (WDT)"), DraftField::Contractor, 0},
        {"WDT to an EU buyer without a number", wdt_without_number, QStringLiteral("Brak numeru VAT UE"),
         QStringLiteral("Pozycja 1 jest wewnątrzwspólnotową dostawą towarów (WDT)"), DraftField::Contractor, 0},
    };
    const QString before = test::database_dump(db());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const InvoiceSaveError e = refusal(c.draft);
        EXPECT_EQ(e.title(), c.title);
        EXPECT_TRUE(e.text().startsWith(c.text_start)) << e.text().toStdString();
        EXPECT_EQ(e.field(), c.field);
        EXPECT_EQ(e.row(), c.row);
        EXPECT_TRUE(e.is_warning());
    }
    // Nothing was numbered: the first sale that may be issued takes the first number.
    EXPECT_EQ(test::database_dump(db()), before);
    Draft wdt = wdt_domestic;
    wdt.contractor_id = german_with_vat.id;
    // The same supply goes through once the buyer has an EU number, and "DE 136 695 976" is
    // accepted with its spaces. Getting 1/2026 also shows that no refused draft used up a number.
    EXPECT_EQ(save_invoice(db(), wdt).number, QStringLiteral("1/2026"));

    // A correction may take quantities back.
    const SavedInvoice root = save_invoice(db(), sale());
    Draft back = load_invoice_draft(db(), DraftMode::Correction, InvoiceCategory::SALES, root.id).draft;
    back.correction_reason = QStringLiteral("Zwrot");
    // Quantity -1 at 100 net gives -123.00 gross, matched by the payment. Both the negative
    // quantity and the negative total would be refused in an ordinary sale.
    back.items.front().quantity = QStringLiteral("-1");
    back.payments = {pay(QStringLiteral("Przelew"), QStringLiteral("-123"))};
    EXPECT_NO_THROW(save_invoice(db(), back));
}

TEST_F(InvoiceSaveTest, TypedSalesNumbersFitTheSequenceOrAreConfirmedExceptionsThatDoNotDerailIt) {
    // Builds a sale for a given day. An empty number asks the save to assign one; a typed number
    // is checked against the sequence, and the confirmed flag is the user's yes to the question
    // such a check can raise.
    auto dated = [&](const QDate &day, const QString &number = {}, bool confirmed = false) {
        Draft d = sale();
        d.date_issue = d.date_sale = day;
        d.number = number;
        d.number_confirmed = confirmed;
        return d;
    };
    EXPECT_EQ(save_invoice(db(), dated(QDate(2026, 1, 10))).number, QStringLiteral("1/2026"));
    EXPECT_EQ(save_invoice(db(), dated(QDate(2026, 1, 20))).number, QStringLiteral("2/2026"));

    struct Case {
        const char *what;
        Draft draft;
        QString title;
        QString text_start;
        // True when the user may confirm and go on. A number that breaks the order of dates is a
        // plain refusal, while a jump ahead or a number outside the template is only asked about.
        bool question;
    };
    const std::vector<Case> cases = {
        {"before the date of a lower number", dated(QDate(2026, 1, 12), QStringLiteral("99/2026")),
         QStringLiteral("Numer poza kolejnością"),
         QStringLiteral("Numer 99/2026 z datą 12.01.2026 byłby po fakturze nr 2/2026 z dnia 20.01.2026."), false},
        {"far ahead", dated(QDate(2026, 2, 1), QStringLiteral("99/2026")), QStringLiteral("Numer poza kolejnością"),
         QStringLiteral("Numer 99/2026 wyprzedza numerację: kolejny wolny numer to 3/2026, numery 3/2026–98/2026 "
                        "zostałyby pominięte."),
         true},
        {"off the template", dated(QDate(2026, 2, 1), QStringLiteral("FV-7")), QStringLiteral("Numer spoza wzoru"),
         QStringLiteral("Numer FV-7 nie odpowiada wzorowi numeracji {nr}/{rok} (np. 1/2026)."), true},
    };
    const QString before = test::database_dump(db());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const InvoiceSaveError e = refusal(c.draft);
        EXPECT_EQ(e.title(), c.title);
        EXPECT_TRUE(e.text().startsWith(c.text_start)) << e.text().toStdString();
        EXPECT_EQ(e.field(), DraftField::Number);
        EXPECT_EQ(e.is_question(), c.question);
        EXPECT_TRUE(e.is_warning());
    }
    EXPECT_EQ(test::database_dump(db()), before);

    // The next number typed takes its place in the sequence.
    const SavedInvoice third = save_invoice(db(), dated(QDate(2026, 2, 1), QStringLiteral("3/2026")));
    EXPECT_EQ(stored(third.id).sequence_number, 3);
    EXPECT_FALSE(stored(third.id).number_outside_sequence);
    // Confirmed exceptions are stored as typed, outside the sequence.
    const SavedInvoice ahead = save_invoice(db(), dated(QDate(2026, 2, 2), QStringLiteral("99/2026"), true));
    const SavedInvoice odd = save_invoice(db(), dated(QDate(2026, 2, 2), QStringLiteral("FV-7"), true));
    // An exception has no sequence number at all. If 99 were stored as one, the next proposal
    // would be 100/2026; as it is, the sequence goes on from 3 to 4/2026.
    for (qint64 id : {ahead.id, odd.id}) {
        EXPECT_TRUE(stored(id).number_outside_sequence);
        EXPECT_FALSE(stored(id).sequence_number.has_value());
    }
    EXPECT_EQ(stored(ahead.id).number, QStringLiteral("99/2026"));
    // The proposals go on from the sequence, not from the exception, and never take its text.
    EXPECT_EQ(save_invoice(db(), dated(QDate(2026, 2, 3))).number, QStringLiteral("4/2026"));
    // The confirmation sets aside the rules of order and template but not uniqueness, so a
    // confirmed number that is already taken is still refused.
    EXPECT_EQ(refusal(dated(QDate(2026, 2, 3), QStringLiteral("99/2026"), true)).text(),
              QStringLiteral("Numer 99/2026 ma już inna faktura sprzedaży. Wybierz inny numer."));
}

// A correction's lines match the corrected lines by identity, kept from loading to
// saving and into the FA(3) document: removing, adding and reordering lines says
// what changed, never "Alfa became Beta".
TEST_F(InvoiceSaveTest, CorrectionLinesMatchTheCorrectedLinesByIdentity) {
    // The gross is (1 x 100 + 2 x 50) x 1.23 = 246.00.
    Draft original = sale({pay(QStringLiteral("Przelew"), QStringLiteral("246.00"))});
    original.items = {line(QStringLiteral("Alfa"), QStringLiteral("1"), QStringLiteral("100")),
                      line(QStringLiteral("Beta"), QStringLiteral("2"), QStringLiteral("50"))};
    const SavedInvoice root = save_invoice(db(), original);
    const std::vector<InvoiceItem> corrected = items_of(db(), root.id);
    ASSERT_EQ(corrected.size(), 2u);

    // FaWiersz rows as "number name quantity [przed]".
    auto document_rows = [&](qint64 id) {
        // The rows are read from the generated document, since that is where lines matched by
        // position would show up as false changes. The schema check comes first, because right row
        // texts would mean little in an invalid document.
        const QString xml = ksef::KsefXmlGenerator::generate_invoice_xml(db(), stored(id), company_);
        EXPECT_EQ(test::fa3_schema_problems(xml).toStdString(), "");
        // The document's elements are in a namespace, and XPath does not match an unprefixed name
        // against it, so the query needs a prefix bound to it.
        test::XmlQuery q(xml.toUtf8(), {{"f", QString::fromLatin1(ksef::kFa3Namespace)}});
        QStringList rows;
        for (int i = 1; i <= q.count(QStringLiteral("//f:FaWiersz")); ++i) {
            // The parentheses make the index count over all the rows in the document; without them
            // it would apply within each parent element. XPath positions start at 1, hence the
            // loop from 1 to the count inclusive.
            const QString at = QStringLiteral("(//f:FaWiersz)[%1]/f:").arg(i);
            rows << (q.text(at + "NrWierszaFa") + ' ' + q.text(at + "P_7") + ' ' + q.text(at + "P_8B") +
                     (q.text(at + "StanPrzed").isNull() ? QString() : QStringLiteral(" przed")));
        }
        return rows;
    };
    auto correction = [&](qint64 source) {
        Draft d = load_invoice_draft(db(), DraftMode::Correction, InvoiceCategory::SALES, source).draft;
        d.correction_reason = QStringLiteral("Zmiana pozycji");
        return d;
    };

    // Alfa removed, Gamma added: Beta stays as it was.
    Draft removed = correction(root.id);
    ASSERT_EQ(removed.items.size(), 2u);
    EXPECT_EQ(removed.items[0].corrected_line_id, corrected[0].id);
    // Beta moves up into the first place. Matching by position would now compare it with Alfa; the
    // corrected line's id travels with the item and prevents that.
    removed.items.erase(removed.items.begin());
    removed.items.push_back(line(QStringLiteral("Gamma"), QStringLiteral("1"), QStringLiteral("10")));
    removed.payments = {pay(QStringLiteral("Przelew"), QStringLiteral("135.30"))};
    const SavedInvoice first = save_invoice(db(), removed);
    const std::vector<InvoiceItem> stated = items_of(db(), first.id);
    ASSERT_EQ(stated.size(), 2u);
    // Beta is the first line of the correction but still points at the second line of the
    // corrected invoice. Gamma has nothing to point at, which marks it as added.
    EXPECT_EQ(stated[0].corrected_item_id, corrected[1].id);
    EXPECT_FALSE(stated[1].corrected_item_id.has_value());
    // Alfa is stated as it was and then with quantity 0.00, both under its old number 1, which is
    // how a removal is told. Beta did not change and is left out. Gamma gets 3, because 1 and 2
    // belong to lines of the corrected invoice.
    EXPECT_EQ(document_rows(first.id), (QStringList{"1 Alfa 1.00 przed", "1 Alfa 0.00", "3 Gamma 1.00"}));

    // Editing the stored correction keeps its links.
    Draft edit = load_invoice_draft(db(), DraftMode::Edit, InvoiceCategory::SALES, first.id).draft;
    edit.notes = QStringLiteral("poprawka");
    save_invoice(db(), edit);
    EXPECT_EQ(items_of(db(), first.id)[0].corrected_item_id, corrected[1].id);

    // Of a second invoice the lines are swapped and the second one's quantity changes: only it is told.
    const SavedInvoice other = save_invoice(db(), original);
    Draft swapped = correction(other.id);
    std::swap(swapped.items[0], swapped.items[1]);
    // After the swap Alfa is at index 1, so it is Alfa's quantity that goes from 1 to 3. The gross
    // becomes (3 x 100 + 2 x 50) x 1.23 = 492.00.
    swapped.items[1].quantity = QStringLiteral("3");
    swapped.payments = {pay(QStringLiteral("Przelew"), QStringLiteral("492.00"))};
    const SavedInvoice second = save_invoice(db(), swapped);
    // A new order alone is not a change, so Beta does not appear, and Alfa keeps the number 1 it
    // had in the corrected invoice although it now stands second.
    EXPECT_EQ(document_rows(second.id), (QStringList{"1 Alfa 1.00 przed", "1 Alfa 3.00"}));
}
