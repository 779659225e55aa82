// Settlement threads, payments and transfer data on a small stored database.
#include "database/database.h"
#include "database/models.h"
#include "logic/money.h"
#include "settlements/bank_qr_image.h"
#include "settlements/settlement_entries.h"
#include "settlements/settlement_payment.h"
#include "settlements/settlement_thread.h"
#include "settlements/settlement_transfer.h"
#include "support/fixtures.h"
#include "support/qt_print.h"
#include "support/test_env.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tarvalo;
using namespace tarvalo::test;

namespace {
// Each test starts from a new database holding one company and one contractor. The helpers open a
// session of their own per call, so data written through another session must be committed before
// a helper is asked to read it.
class SettlementsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The database has to exist before get_db is called. dir_ is kept as a member so that the
        // directory object lives as long as the test, and the command line test takes the database
        // path from it.
        dir_ = fresh_database();
        Session s = get_db();
        company_ = insert_company(s);
        buyer_ = insert_contractor(s, domestic_contractor());
        s.commit();
    }
    // An invoice stored directly with one item; a correction when `parent` is set.
    Invoice add(const QString &number, double gross, double paid = 0.0, std::optional<qint64> parent = std::nullopt,
                InvoiceCategory category = InvoiceCategory::SALES, const QDate &issued = QDate(2026, 3, 5)) {
        return insert_one_item_invoice(number, buyer_.id, gross, paid, parent, category, QDateTime(issued, QTime(10, 0)));
    }
    // Returns a snapshot by value, so it has to be loaded again after a payment or an account
    // change. The result is dereferenced unchecked: the id must belong to a stored document.
    SettlementThread thread(qint64 id) {
        Session s = get_db();
        return *load_settlement_thread(s, id);
    }
    // "Wszystkie" for both arguments filters nothing out, and the period of the filter is left
    // unset, so documents of any date are listed.
    std::vector<SettlementThread> threads(const QString &type = QStringLiteral("Wszystkie"),
                                          const QString &status = QStringLiteral("Wszystkie")) {
        Session s = get_db();
        SettlementFilter f;
        f.type = type;
        f.status = status;
        return load_settlement_threads(s, f);
    }
    void pay(qint64 id, const QString &amount) {
        Session s = get_db();
        // A refusal is thrown from here, which skips the commit below, so a refused payment leaves
        // nothing stored.
        register_thread_payment(s, id, amount, QDate(2026, 3, 20));
        s.commit();
    }
    // An empty result means the payment was accepted and is now booked, so a call expected to
    // succeed also changes the state for the lines after it. Only SettlementError is turned into
    // text; another exception fails the test.
    QString refusal_of_payment(qint64 id, const QString &amount) {
        try {
            pay(id, amount);
        } catch (const SettlementError &e) {
            return e.text();
        }
        return {};
    }

    std::unique_ptr<TempDataDir> dir_;
    CompanyConfig company_;
    Contractor buyer_;
};
}  // namespace

// The remainder is due minus paid, and a difference inside the tolerance is reported as exactly 0,
// not as the small rest. So 100.00 against 99.985 is settled with 0.0 left, while 100.00 against
// 105.00 is a refund of -5.0. The sign of the remainder decides between debt and refund, even when
// nothing has been paid.
TEST(SettlementStatus, OneRuleWithinThePaymentTolerance) {
    const struct {
        double due, paid;
        SettlementState state;
        double remaining;
    } cases[] = {
        {100.0, 99.985, SettlementState::Settled, 0.0},   // 0.015 left
        {100.0, 100.015, SettlementState::Settled, 0.0},  // 0.015 over
        {100.0113, 100.01, SettlementState::Settled, 0.0},
        {100.0, 105.0, SettlementState::Refund, -5.0},
        {100.0, 0.0, SettlementState::Unpaid, 100.0},
        {100.0, 30.0, SettlementState::Partial, 70.0},
        {-5.0, 0.0, SettlementState::Refund, -5.0},       // refund owed without any payment
    };
    for (const auto &c : cases) {
        const SettlementStatus s = settlement_status(c.due, c.paid);
        EXPECT_EQ(s.state, c.state) << c.due << " / " << c.paid;
        EXPECT_NEAR(s.remaining, c.remaining, 1e-9) << c.due << " / " << c.paid;
    }
    EXPECT_EQ(settlement_status(100, 30).text(), QStringLiteral("Częściowo"));
    EXPECT_EQ(settlement_status(100, 105).colour(), QColor(QStringLiteral("blue")));
}

TEST_F(SettlementsTest, AThreadIsTheInvoiceWithItsCorrectionsAndFiltersByItsStatus) {
    // The root is dated before the default day of the other documents, so the correction below is
    // the later one of the two.
    const Invoice root = add(QStringLiteral("FV/1/2026"), 1000.0, 500.0, std::nullopt, InvoiceCategory::SALES, QDate(2026, 1, 10));
    const Invoice kor = add(QStringLiteral("KOR/1/2026"), 800.0, 300.0, root.id);
    add(QStringLiteral("FV/2/2026"), 100.0, 30.0);
    add(QStringLiteral("FV/3/2026"), 100.0);
    const auto all = threads();
    ASSERT_EQ(all.size(), 3u);
    // The thread is looked up by its root's id, so the test does not depend on the order of the
    // list.
    const auto it = std::find_if(all.begin(), all.end(), [&](const auto &t) { return t.root.id == root.id; });
    ASSERT_NE(it, all.end());
    EXPECT_EQ(it->corrections(), 1);
    EXPECT_EQ(it->latest().id, kor.id);
    // The amount due is the gross of the latest document, while the payments of all documents are
    // added up: due is 800, not 1000 + 800, and paid is 500 + 300 = 800.
    EXPECT_DOUBLE_EQ(it->due(), 800.0);
    EXPECT_DOUBLE_EQ(it->paid(), 800.0);
    EXPECT_EQ(it->status().text(), QStringLiteral("Rozliczona"));

    // The status filter judges the thread, not the flags of each document.
    auto numbers = [](const std::vector<SettlementThread> &ts) {
        QStringList out;
        for (const auto &t : ts) out << t.root.number;
        return out;
    };
    // Seen alone, the root has 500 of 1000 paid and the correction 300 of 800, so both would look
    // partly paid. Only the thread's totals put FV/1/2026 among the paid ones.
    EXPECT_EQ(numbers(threads(QStringLiteral("Wszystkie"), QStringLiteral("Opłacone"))), QStringList{"FV/1/2026"});
    EXPECT_EQ(numbers(threads(QStringLiteral("Wszystkie"), QStringLiteral("Częściowo"))), QStringList{"FV/2/2026"});
    EXPECT_EQ(numbers(threads(QStringLiteral("Wszystkie"), QStringLiteral("Nieopłacone"))), QStringList{"FV/3/2026"});

    // Manual entries: a sale is listed under "Sprzedaż" and "Inne", a purchase under "Inne" only.
    Session s = get_db();
    ManualEntry sale;
    sale.type = QStringLiteral("Sprzedaż");
    sale.party = QStringLiteral("Klient z ulicy");
    sale.amount = 50.0;
    const qint64 manual_sale = add_manual_entry(s, sale);
    ManualEntry purchase;
    purchase.type = QStringLiteral("Zakup");
    purchase.amount = 20.0;
    const qint64 manual_purchase = add_manual_entry(s, purchase);
    // The lambda below lists threads through a session of its own, so both entries must be
    // committed first.
    s.commit();
    const auto has = [&](const QString &type, qint64 id) {
        const auto ts = threads(type);
        return std::any_of(ts.begin(), ts.end(), [&](const auto &t) { return t.root.id == id; });
    };
    EXPECT_TRUE(has(QStringLiteral("Sprzedaż"), manual_sale));
    EXPECT_TRUE(has(QStringLiteral("Inne"), manual_sale));
    EXPECT_TRUE(has(QStringLiteral("Inne"), manual_purchase));
    EXPECT_FALSE(has(QStringLiteral("Zakup"), manual_purchase));
    const auto a = s.get<Invoice>(manual_sale), b = s.get<Invoice>(manual_purchase);
    EXPECT_TRUE(a->number.startsWith(QStringLiteral("MANUAL/")));
    // Neither entry has a description to take a number from, so the numbers are generated, and two
    // entries added in a row must still not collide.
    EXPECT_NE(a->number, b->number);
}

// One invoice is taken through its whole life here, and each accepted amount is the starting point
// of the next check, so the order of the lines matters.
TEST_F(SettlementsTest, PaymentsAndRefundsStayWithinWhatIsOwedAndWhatWasPaid) {
    const Invoice inv = add(QStringLiteral("FV/1/2026"), 100.0);
    EXPECT_EQ(refusal_of_payment(inv.id, QStringLiteral("100.02")),
              QStringLiteral("Kwota wpłaty (100.02) przewyższa pozostałą należność (100.00)"));
    for (const QString &bad : {QStringLiteral("nan"), QStringLiteral("inf"), QStringLiteral("abc"), QString()})
        EXPECT_EQ(refusal_of_payment(inv.id, bad), QStringLiteral("Nieprawidłowa kwota")) << bad.toStdString();
    EXPECT_EQ(refusal_of_payment(inv.id, QStringLiteral("40,5")), QString());  // a decimal comma
    EXPECT_EQ(refusal_of_payment(inv.id, QStringLiteral("59.505")), QString());  // within a grosz of the rest
    SettlementThread t = thread(inv.id);
    EXPECT_EQ(t.status().state, SettlementState::Settled);
    EXPECT_TRUE(t.root.is_paid);
    // 40.50 and 59.505 add up to 100.005, and the stored sum is 100.01: payments are kept in whole
    // grosze. The extra grosz is inside the tolerance, so the invoice counts as settled and not as
    // overpaid.
    EXPECT_DOUBLE_EQ(*t.root.paid_amount, 100.01);
    EXPECT_TRUE(refusal_of_payment(inv.id, QStringLiteral("1")).contains(QStringLiteral("w pełni opłacony")));

    // A refund gives back at most what was paid: the paid amount never goes below zero.
    EXPECT_TRUE(refusal_of_payment(inv.id, QStringLiteral("-150")).contains(QStringLiteral("przewyższa kwotę wpłaconą")));
    // The invoice is settled, with no overpayment to return, yet the whole 100.01 may go back.
    // That leaves 0 paid, and the paid flag has to be cleared with it.
    EXPECT_EQ(refusal_of_payment(inv.id, QStringLiteral("-100.01")), QString());
    t = thread(inv.id);
    EXPECT_DOUBLE_EQ(*t.root.paid_amount, 0.0);
    EXPECT_FALSE(t.root.is_paid);

    // Overpaid by 50: a refund of 50 settles it, 60 is more than the overpayment.
    const Invoice over = add(QStringLiteral("FV/2/2026"), 100.0, 150.0);
    // The 60 is well below the 150 received, so the limit that applies here is the overpayment,
    // 150 - 100 = 50. For an overpaid thread this limit is tighter than the amount paid.
    EXPECT_EQ(refusal_of_payment(over.id, QStringLiteral("-60")),
              QStringLiteral("Kwota zwrotu (60.00) przewyższa wartość nadpłaty (50.00)"));
    EXPECT_EQ(refusal_of_payment(over.id, QStringLiteral("-50")), QString());
    EXPECT_EQ(thread(over.id).status().state, SettlementState::Settled);

    // A correction lowering the amount: paying the thread's rest marks the root paid.
    const Invoice root = add(QStringLiteral("FV/3/2026"), 1000.0);
    add(QStringLiteral("KOR/1/2026"), 800.0, 0.0, root.id);
    // The payment is booked on the root, whose own gross is still 1000. The flag is judged by the
    // thread's 800, otherwise the root would stay unpaid for good.
    EXPECT_EQ(refusal_of_payment(root.id, QStringLiteral("800")), QString());
    EXPECT_TRUE(thread(root.id).root.is_paid);

    // Paid in full at an unrounded total, then corrected to zero: the overpayment
    // shown (38.34) goes back whole although 38.336 was received.
    const Invoice exact = add(QStringLiteral("FV/4/2026"), 38.336, 38.336);
    add(QStringLiteral("KOR/2/2026"), 0.0, 0.0, exact.id);
    EXPECT_EQ(format_money(thread(exact.id).status().remaining), QStringLiteral("-38.34"));
    // The 38.34 asked for is 0.004 more than the 38.336 received. A strict comparison would refuse
    // the very amount shown to the user, so the tolerance has to apply to refunds as well.
    EXPECT_EQ(refusal_of_payment(exact.id, QStringLiteral("-38.34")), QString());
    EXPECT_EQ(thread(exact.id).status().state, SettlementState::Settled);
}

TEST_F(SettlementsTest, TransferDataAndTheBankCode) {
    // Three documents and no payment: the remainder is the last correction's 100.29, and the title
    // names the root first and then its corrections in order.
    const Invoice root = add(QStringLiteral("FV/1/2026"), 1000.0);
    add(QStringLiteral("KOR/1/2026"), 900.0, 0.0, root.id);
    add(QStringLiteral("KOR/2/2026"), 100.29, 0.0, root.id);
    std::optional<CompanyConfig> company = company_;
    // The name contains "|", the character that separates the fields of the code. If it got
    // through, the text would split into ten parts and shift all the later fields.
    company->company_name = QStringLiteral("Bardzo Długa Nazwa | Firmy Handlowej Sp. z o.o.");
    TransferData d = transfer_data(thread(root.id), company);
    EXPECT_EQ(d.title, QStringLiteral("Faktura FV/1/2026 / Korekty: KOR/1/2026, KOR/2/2026"));
    EXPECT_DOUBLE_EQ(d.remaining, 100.29);
    const QString account = QStringLiteral("61109010140000071219812874");
    BankQr qr = bank_qr(d, account);
    const QStringList f = qr.text.split(QLatin1Char('|'));
    ASSERT_EQ(f.size(), 9) << qr.text.toStdString();
    EXPECT_EQ(f[0], d.recipient_nip);
    EXPECT_EQ(f[1], QStringLiteral("PL"));
    EXPECT_EQ(f[2], account);
    // The amount is written in grosze, padded with zeros to six digits: 100.29 becomes 10029 and
    // then 010029. Six digits end at 9999,99 zł, which is why 10000.00 is refused further down.
    EXPECT_EQ(f[3], QStringLiteral("010029"));
    EXPECT_EQ(f[4], QStringLiteral("Bardzo Długa Nazwa  "));  // "|" removed after the cut to 20
    // An ordinary title is simply cut to 32 characters, here in the middle of a correction's
    // number. The VAT message below is not treated this way.
    EXPECT_EQ(f[5], QStringLiteral("Faktura FV/1/2026 / Korekty: KOR"));
    EXPECT_EQ(f[6] + f[7] + f[8], QString());
    EXPECT_EQ(qr.caption, QStringLiteral("Przelew standardowy"));

    // zbarimg reads the picture back to exactly the text.
    QTemporaryDir tmp;
    const QString png = tmp.filePath(QStringLiteral("qr.png"));
    ASSERT_TRUE(bank_qr_image(qr.text).save(png));
    // This needs the zbarimg program on the machine. With --raw it prints the bare content, and
    // since the text ends in "|", trimming the output removes just the final line break.
    const ProcessResult z = run_program(QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"), png});
    EXPECT_EQ(z.out_text().trimmed(), qr.text);

    struct Case { const char *what; QString account; double remaining; QString currency; const char *refusal; };
    // Each row spoils one thing in data that otherwise gives a code, so the refusal can be traced
    // to that one cause.
    const QList<Case> cases = {
        {"empty account", QString(), 10.0, "PLN", "Wprowadź numer konta, aby wygenerować kod QR."},
        {"25 digits", account.left(25), 10.0, "PLN", "Nieprawidłowy numer konta (wymagane 26 cyfr)."},
        {"settled", account, 0.0, "PLN", "Należność zapłacona."},
        {"euro", account, 10.0, "EUR", "tylko kwoty w PLN"},
        {"too large", account, 10000.0, "PLN", "przekracza 9999,99 zł"},
        {"wrong check digit", QStringLiteral("61109010140000071219812875"), 10.0, "PLN", "cyfra kontrolna"},
        // 26 digits after "HU42": never read as a Polish account.
        {"hungarian IBAN", QStringLiteral("HU42 1177 3016 1111 1018 0000 0000"), 10.0, "PLN", "rachunkiem zagranicznym"},
    };
    for (const Case &c : cases) {
        // A fresh copy for each case keeps one row's amount or currency from leaking into the
        // next.
        TransferData x = d;
        x.remaining = c.remaining;
        x.currency = c.currency;
        const BankQr r = bank_qr(x, c.account);
        EXPECT_TRUE(r.text.isEmpty()) << c.what;
        EXPECT_TRUE(r.refusal.contains(QString::fromUtf8(c.refusal))) << c.what << ": " << r.refusal.toStdString();
    }
    // A remainder below the tolerance is no debt: no code for 0 grosze.
    const Invoice tiny = add(QStringLiteral("FV/9/2026"), 100.0113, 100.01);
    EXPECT_EQ(bank_qr(transfer_data(thread(tiny.id), company), account).refusal, QStringLiteral("Należność zapłacona."));

    // Split payment of a purchase: the supplier's NIP in digits, the title cut to 32.
    Invoice p = add(QStringLiteral("ZAK/7"), 123.0, 0.0, std::nullopt, InvoiceCategory::PURCHASE);
    {
        // The block closes this session, with its changes committed, before thread() opens another
        // one.
        Session s = get_db();
        p.is_split_payment = true;
        s.update(p);
        Contractor c = *s.get<Contractor>(buyer_.id);
        // The NIP is stored with hyphens on purpose: the transfer message below must carry the ten
        // digits alone.
        c.nip = QStringLiteral("526-025-02-74");
        s.update(c);
        s.commit();
    }
    d = transfer_data(thread(p.id), company);
    EXPECT_NEAR(d.vat_part, 23.0, 1e-9);
    // On a purchase the message names the supplier's NIP, on a sale the company's own. The length
    // is 10 for "/VAT/23,00", 15 for "/IDC/5260250274" and 10 for "/INV/ZAK/7", 35 in all.
    EXPECT_EQ(d.split.message(), QStringLiteral("/VAT/23,00/IDC/5260250274/INV/ZAK/7"));
    // 35 characters do not fit the 32 of the code's title: no code rather than a cut message.
    qr = bank_qr(d, account);
    EXPECT_TRUE(qr.text.isEmpty());
    EXPECT_TRUE(qr.refusal.startsWith(QStringLiteral("Komunikat przelewu VAT ma 35 znaków, a kod płatności (ZBP) mieści w tytule 32")))
        << qr.refusal.toStdString();

    // A message of exactly 32 characters goes into the code whole, and reads back so.
    Invoice short_number = add(QStringLiteral("Z7"), 123.0, 0.0, std::nullopt, InvoiceCategory::PURCHASE);
    {
        Session s = get_db();
        short_number.is_split_payment = true;
        s.update(short_number);
        s.commit();
    }
    // The two-character number shortens the last part to "/INV/Z7", so 10 + 15 + 7 gives exactly
    // 32. The contractor keeps the NIP set for the previous purchase.
    d = transfer_data(thread(short_number.id), company);
    qr = bank_qr(d, account);
    ASSERT_FALSE(qr.text.isEmpty()) << qr.refusal.toStdString();
    EXPECT_EQ(qr.text.split(QLatin1Char('|'))[5], QStringLiteral("/VAT/23,00/IDC/5260250274/INV/Z7"));
    EXPECT_EQ(qr.caption, QStringLiteral("Kod MPP (ZBP)"));
    ASSERT_TRUE(bank_qr_image(qr.text).save(png));
    EXPECT_EQ(run_program(QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"), png}).out_text().trimmed(),
              qr.text);
}

TEST_F(SettlementsTest, SplitPaymentAsksForTheVatStillUnpaidOfTheThread) {
    // 1000.00 net at 23 %, corrected to 8 %: 80.00 of VAT is due, not a share of both documents' sums.
    Invoice root = add(QStringLiteral("FV/1/2026"), 1230.0);
    Invoice correction = add(QStringLiteral("KOR/1/2026"), 1080.0, 0.0, root.id);
    {
        // The nets are set by hand because the VAT is gross minus net: 1230 - 1000 = 230 on the
        // root and 1080 - 1000 = 80 on the correction.
        Session s = get_db();
        root.is_split_payment = true;
        root.total_net = 1000.0;
        correction.total_net = 1000.0;
        s.update(root);
        s.update(correction);
        s.commit();
    }
    TransferData d = transfer_data(thread(root.id), company_);
    EXPECT_EQ(format_money(d.remaining), QStringLiteral("1080.00"));
    // A share taken from both documents' sums would give 1080 * 310 / 2310 = 144.94. The VAT must
    // come from the latest document alone, like the amount due.
    EXPECT_EQ(format_money(d.vat_part), QStringLiteral("80.00"));
    EXPECT_EQ(format_money(d.net_part), QStringLiteral("1000.00"));
    EXPECT_EQ(d.split.nip, QStringLiteral("5265877635"));  // the company sells
    EXPECT_EQ(d.split.invoice, QStringLiteral("FV/1/2026"));
    EXPECT_EQ(d.split.text, QStringLiteral("Korekty: KOR/1/2026"));
    EXPECT_EQ(d.split.message(), QStringLiteral("/VAT/80,00/IDC/5265877635/INV/FV/1/2026/TXT/Korekty: KOR/1/2026"));
    EXPECT_TRUE(bank_qr(d, QStringLiteral("61109010140000071219812874")).text.isEmpty());

    // Half paid: half of the VAT is still to pay; settled: none.
    pay(root.id, QStringLiteral("540"));
    d = transfer_data(thread(root.id), company_);
    // With 540 of 1080 still open, the VAT part is 80 * 540 / 1080 = 40, and the net part is the
    // rest of the open amount, 540 - 40 = 500.
    EXPECT_EQ(format_money(d.vat_part), QStringLiteral("40.00"));
    EXPECT_EQ(format_money(d.net_part), QStringLiteral("500.00"));
    pay(root.id, QStringLiteral("540"));
    d = transfer_data(thread(root.id), company_);
    // A settled thread still yields a complete message, with 0,00 as its VAT, so callers get no
    // empty text in this state.
    EXPECT_EQ(d.vat_part, 0.0);
    EXPECT_EQ(d.split.message(), QStringLiteral("/VAT/0,00/IDC/5265877635/INV/FV/1/2026/TXT/Korekty: KOR/1/2026"));
}

// For a tax entry the account and NIP are worked out from the company, and the recipient from its
// tax office code. Without a code the recipient falls back to the general name, and the account
// does not change.
TEST_F(SettlementsTest, ATaxGoesToTheCompanysMicroAccountWithoutABankCode) {
    Session s = get_db();
    ManualEntry e;
    e.type = QStringLiteral("Podatek");
    e.description = QStringLiteral("VAT-7 03/2026");
    e.amount = 1234.0;
    const qint64 id = add_manual_entry(s, e);
    s.commit();
    CompanyConfig company = company_;
    company.tax_office_code = QStringLiteral("0202");
    TransferData d = transfer_data(thread(id), company);
    EXPECT_TRUE(d.tax_transfer);
    // The NIP 5265877635 can be read inside the number: after "2222" come 5265 8776 35 and then
    // 00.
    EXPECT_EQ(d.account, QStringLiteral("97 1010 0071 2222 5265 8776 3500"));  // from the company's NIP
    EXPECT_EQ(d.recipient_nip, QStringLiteral("5265877635"));                   // never the placeholder contractor's
    EXPECT_EQ(d.recipient, QStringLiteral("Urząd Skarbowy w Bolesławcu"));
    company.tax_office_code.clear();
    EXPECT_EQ(transfer_data(thread(id), company).recipient, QStringLiteral("Urząd Skarbowy"));
    // The account has the usual 26 digits, so the refusal comes from the kind of transfer and not
    // from a malformed number.
    const BankQr qr = bank_qr(d, d.account);
    EXPECT_TRUE(qr.text.isEmpty());
    EXPECT_TRUE(qr.refusal.contains(QStringLiteral("mikrorachunek podatkowy"))) << qr.refusal.toStdString();
    // Its account follows from the NIP: nothing to save.
    Session w = get_db();
    EXPECT_THROW(save_thread_account(w, id, QStringLiteral("61109010140000071219812874")), SettlementError);
}

TEST_F(SettlementsTest, TheAccountIsSavedOnTheDocumentWhoseAccountTheTransferUses) {
    // Writes straight to the document, past the checks and clean-up of save_thread_account, so a
    // test can store an account with blanks or with a bank's name behind it.
    const auto set_account = [](qint64 id, const QString &account) {
        Session s = get_db();
        Invoice inv = *s.get<Invoice>(id);
        inv.bank_account_number = account;
        s.update(inv);
        s.commit();
    };
    const auto save = [](qint64 id, const QString &account) {
        Session s = get_db();
        save_thread_account(s, id, account);
        s.commit();
    };
    // A sale with a correction: the buyer pays by the latest document, so that is where the account goes.
    const Invoice sale = add(QStringLiteral("FV/1/2026"), 1000.0);
    set_account(sale.id, QStringLiteral("61 1090 1014 0000 0712 1981 2874"));
    const Invoice correction = add(QStringLiteral("KOR/1/2026"), 900.0, 0.0, sale.id);
    set_account(correction.id, QStringLiteral("27 1140 2004 0000 3002 0135 5387"));
    // Root and correction hold different accounts, so the result shows which document was read.
    EXPECT_EQ(transfer_data(thread(sale.id), company_).account, QStringLiteral("27 1140 2004 0000 3002 0135 5387"));
    save(sale.id, QStringLiteral("PL49 1010 0071 2222 5260 2502 7400"));
    EXPECT_EQ(transfer_data(thread(sale.id), company_).account, QStringLiteral("49 1010 0071 2222 5260 2502 7400"));
    // What is stored is the bare 26 digits, without "PL" and blanks; the grouping is added when
    // the transfer data is built. The root keeps its old text, blanks included.
    EXPECT_EQ(thread(sale.id).latest().bank_account_number, QStringLiteral("49101000712222526025027400"));
    EXPECT_EQ(thread(sale.id).root.bank_account_number, QStringLiteral("61 1090 1014 0000 0712 1981 2874"));

    // A sale paid to the company's account: the saved one is used from then on.
    const Invoice plain = add(QStringLiteral("FV/2/2026"), 100.0);
    // The document has no account of its own here, so the company's is used until one is saved.
    EXPECT_EQ(transfer_data(thread(plain.id), company_).account, QStringLiteral("61 1090 1014 0000 0712 1981 2874"));
    save(plain.id, QStringLiteral("27114020040000300201355387"));
    EXPECT_EQ(transfer_data(thread(plain.id), company_).account, QStringLiteral("27 1140 2004 0000 3002 0135 5387"));

    // A purchase is paid to the supplier's account on its root; a foreign IBAN keeps its letters.
    const Invoice bought = add(QStringLiteral("ZAK/1"), 100.0, 0.0, std::nullopt, InvoiceCategory::PURCHASE);
    // The purchase has a correction too, which shows that the rule for sales is not applied: for a
    // purchase the root is read and written, not the latest document.
    add(QStringLiteral("ZAK/1/K"), 90.0, 0.0, bought.id, InvoiceCategory::PURCHASE);
    save(bought.id, QStringLiteral("de89 3704 0044 0532 0130 00"));
    EXPECT_EQ(thread(bought.id).root.bank_account_number, QStringLiteral("DE89370400440532013000"));
    const TransferData d = transfer_data(thread(bought.id), company_);
    EXPECT_EQ(d.account, QStringLiteral("DE89 3704 0044 0532 0130 00"));
    EXPECT_TRUE(bank_qr(d, d.account).text.isEmpty());
    // A received account with its bank in brackets is read by its number, not by every digit in it.
    set_account(bought.id, QStringLiteral("HU42117730161111101800000000 (Bank 1, SWIFT: OTPVHUHB)"));
    // Collecting every digit would also pick up the 1 of "Bank 1" and give a number one digit too
    // long.
    EXPECT_EQ(transfer_data(thread(bought.id), company_).account, QStringLiteral("HU42 1177 3016 1111 1018 0000 0000"));
}

TEST_F(SettlementsTest, SavingTheAccountAndDeletingEntries) {
    Invoice inv = add(QStringLiteral("FV/1/2026"), 100.0);
    {
        Session s = get_db();
        // The stored XML was made with the old account. It is planted here so that the check below
        // can see it dropped when the account changes.
        inv.ksef_xml = QStringLiteral("<Faktura/>");
        s.update(inv);
        s.commit();
    }
    auto save = [&](qint64 id, const QString &acc) -> QString {
        Session s = get_db();
        try {
            save_thread_account(s, id, acc);
            s.commit();
        } catch (const SettlementError &e) {
            return e.text();
        }
        return {};
    };
    EXPECT_TRUE(save(inv.id, QStringLiteral("61 1090 1014")).contains(QStringLiteral("26 cyfr")));
    EXPECT_EQ(save(inv.id, QStringLiteral("61 1090 1014 0000 0712 1981 2874")), QString());
    {
        Session s = get_db();
        const Invoice stored = *s.get<Invoice>(inv.id);
        EXPECT_EQ(stored.bank_account_number, QStringLiteral("61109010140000071219812874"));
        EXPECT_TRUE(stored.ksef_xml.isNull());  // the next send carries the new account
        Invoice sent = stored;
        // With a KSeF number the document's account is fixed: the next save is refused although it
        // repeats the account already stored.
        sent.ksef_number = QStringLiteral("5265877635-20260305-0123456789AB-CD");
        s.update(sent);
        s.commit();
    }
    EXPECT_TRUE(save(inv.id, QStringLiteral("61109010140000071219812874")).contains(QStringLiteral("KSeF")));

    auto remove = [&](qint64 id) -> QString {
        Session s = get_db();
        try {
            delete_settlement_entry(s, id);
            s.commit();
        } catch (const SettlementError &e) {
            return e.text();
        }
        return {};
    };
    const Invoice root = add(QStringLiteral("FV/2/2026"), 100.0);
    add(QStringLiteral("KOR/1/2026"), 90.0, 0.0, root.id);
    add(QStringLiteral("KOR/2/2026"), 80.0, 0.0, root.id);
    // The refusal counts the corrections. They are checked before the root can go, since deleting
    // it would leave them without a parent.
    EXPECT_TRUE(remove(root.id).contains(QStringLiteral("powiązane korekty (2)")));
    EXPECT_TRUE(remove(inv.id).contains(QStringLiteral("zarejestrowanego w KSeF")));
    const Invoice plain = add(QStringLiteral("FV/3/2026"), 100.0);
    // An ordinary invoice has an item and cannot be deleted here, while a manual entry can.
    // Because this deletion is refused, the number FV/3/2026 stays taken for the next step.
    EXPECT_TRUE(remove(plain.id).contains(QStringLiteral("posiada pozycje")));
    Session s = get_db();
    ManualEntry e;
    e.type = QStringLiteral("Podatek");
    e.description = QStringLiteral("FV/3/2026");  // a number already taken gets the suffix
    e.amount = 1234.0;
    const qint64 manual = add_manual_entry(s, e);
    s.commit();
    EXPECT_TRUE(s.get<Invoice>(manual)->number.startsWith(QStringLiteral("FV/3/2026-")));
    EXPECT_EQ(remove(manual), QString());
    EXPECT_FALSE(s.get<Invoice>(manual));
}

TEST_F(SettlementsTest, CommandLineListsPaysAndGivesTransferData) {
    const Invoice inv = add(QStringLiteral("FV/1/2026"), 100.29);
    const QString id = QString::number(inv.id);
    // The program runs as a separate process on the same database file, so it sees only what has
    // been committed. 100,40 is 0.11 above the 100.29 owed, past the tolerance.
    ProcessResult r = run_cli(dir_->db_path(), {"pay", "--invoice", id, "--amount", "100,40", "--date", "2026-03-20"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_TRUE(r.err_text().contains(QStringLiteral("przewyższa pozostałą należność"))) << r.err_text().toStdString();
    // Exit code 2 stands for an argument that cannot be used, such as a non-number or an unknown
    // status name; code 1 is a readable request that the settlement rules refuse.
    EXPECT_EQ(run_cli(dir_->db_path(), {"pay", "--invoice", id, "--amount", "nan"}).exit_code, 2);
    r = run_cli(dir_->db_path(), {"pay", "--invoice", id, "--amount", "50", "--date", "2026-03-20"});
    ASSERT_EQ(r.exit_code, 0) << r.err_text().toStdString();
    EXPECT_EQ(QJsonDocument::fromJson(r.out).object().value(QStringLiteral("status")).toString(), QStringLiteral("Częściowo"));

    r = run_cli(dir_->db_path(), {"settlements", "--status", "Częściowo"});
    ASSERT_EQ(r.exit_code, 0) << r.err_text().toStdString();
    const QJsonArray list = QJsonDocument::fromJson(r.out).array();
    ASSERT_EQ(list.size(), 1);
    // 100.29 - 50 = 50.29, and the amount is given as text with two decimals, not as a JSON
    // number.
    EXPECT_EQ(list[0].toObject().value(QStringLiteral("remaining")).toString(), QStringLiteral("50.29"));
    EXPECT_EQ(run_cli(dir_->db_path(), {"settlements", "--status", "Zapłacone"}).exit_code, 2);

    r = run_cli(dir_->db_path(), {"transfer", "--invoice", id});
    ASSERT_EQ(r.exit_code, 0) << r.err_text().toStdString();
    const QJsonObject t = QJsonDocument::fromJson(r.out).object();
    EXPECT_EQ(t.value(QStringLiteral("title")).toString(), QStringLiteral("Faktura FV/1/2026"));
    // The open 50.29 appears as 005029. Searching with the separators on both sides matches the
    // whole amount field and not a run of digits inside another one.
    EXPECT_TRUE(t.value(QStringLiteral("bank_qr")).toString().contains(QStringLiteral("|005029|"))) << r.out_text().toStdString();
}
