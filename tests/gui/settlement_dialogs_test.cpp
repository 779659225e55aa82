// The payment and transfer data dialogs of the settlements screen: refusals
// that keep what was typed, the code kind kept across openings, and the bank
// code that a reader decodes to exactly the text the core made.
#include "gui/settlement_fixture.h"
#include "logic/clock.h"
#include "gui_qt/settlements/bank_account_edit.h"
#include "gui_qt/settlements/group_payment_dialog.h"
#include "gui_qt/settlements/transfer_data_dialog.h"
#include "settlements/settlement_entries.h"
#include "settlements/settlement_transfer.h"

#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using namespace tarvalo;
using namespace tarvalo::gui;
using Kind = ScriptedPrompts::Kind;

namespace {

// Opens the dialogs over rows in the fixture's private database, drives their widgets directly and
// checks three outcomes: what the widgets show, which prompts landed in prompts_, and what was
// stored. Database checks load the row again through get_db(), because the Invoice returned by
// add() is a copy that a save in the dialog does not change. The chosen code kind lives in
// QSettings rather than in the database, so tests that need the bank code write last_qr_mode
// before they construct the dialog. The last test needs neither store and exercises the account
// field alone.
class SettlementDialogs : public test::SettlementScreenTest {
protected:
    // An unset paid amount reads as 0.0, so this cannot tell "never paid" from "paid zero". The id
    // must belong to an existing invoice.
    double paid_of(qint64 id) { return get_db().get<Invoice>(id)->paid_amount.value_or(0.0); }
    // QSettings objects with the same organization and application names share their values within
    // a process, so a fresh object sees what the dialog has just written. A missing key gives an
    // empty string.
    QString last_qr_mode() {
        return QSettings(QStringLiteral("Tarvalo"), QStringLiteral("Settings")).value(QStringLiteral("last_qr_mode")).toString();
    }
};

// Has the full 26 digits; tests shorten it with left() to get a refused number.
const QString kAccount = QStringLiteral("61109010140000071219812874");

TEST_F(SettlementDialogs, RefusedPaymentKeepsTheTextAndTheFocusAndNothingIsBooked) {
    const Invoice root = add(QStringLiteral("FV/1"), 100.0);
    add(QStringLiteral("KOR/1"), 100.0, 0.0, root.id);
    GroupPaymentDialog dialog(root.id, 100.0);
    dialog.show();
    // hasFocus() is true only in the active window, so the focus checks below mean nothing until
    // the window is active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    EXPECT_EQ(dialog.amount_edit()->text(), QStringLiteral("100,00"));
    dialog.date_edit()->setFocus();

    struct Case { const char *typed; const char *refusal; };
    // The first amount is 0.02 above the remaining 100.00. "nan" is listed because Qt's number
    // parsing accepts that word as a double, so a check for failed parsing alone would let it
    // through.
    const Case refused[] = {
        {"100,02", "Kwota wpłaty (100.02) przewyższa pozostałą należność (100.00)"},
        {"nan", "Nieprawidłowa kwota"},
        {"abc", "Nieprawidłowa kwota"},
    };
    for (const Case &c : refused) {
        // Two cases expect the same refusal, so a prompt left from the previous round could
        // satisfy the check.
        prompts_.clear();
        dialog.amount_edit()->setText(QString::fromUtf8(c.typed));
        // Focus is moved away first, so the check after save() passes only if the refusal brings
        // it back to the amount.
        dialog.date_edit()->setFocus();
        dialog.save();
        EXPECT_TRUE(prompts_.saw(Kind::Warning, QStringLiteral("Błąd"), QString::fromUtf8(c.refusal))) << c.typed;
        EXPECT_EQ(dialog.amount_edit()->text(), QString::fromUtf8(c.typed));
        EXPECT_TRUE(dialog.amount_edit()->hasFocus()) << c.typed;
        EXPECT_TRUE(dialog.isVisible());
    }
    EXPECT_EQ(paid_of(root.id), 0.0);

    // The half grosz rounds up to 100.01, which is accepted against 100.00 while 100.02 was
    // refused: one grosz over is the limit tested here.
    dialog.amount_edit()->setText(QStringLiteral("100,005"));
    dialog.date_edit()->setDate(QDate(2026, 3, 1));
    dialog.save();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_DOUBLE_EQ(paid_of(root.id), 100.01);
    EXPECT_EQ(get_db().get<Invoice>(root.id)->paid_date.date(), QDate(2026, 3, 1));
}

TEST_F(SettlementDialogs, HeadingListsTheCorrectionsAndOverpaymentIsARefund) {
    const Invoice root = add(QStringLiteral("FV/7"), 100.0, 150.0);
    add(QStringLiteral("KOR/7"), 100.0, 0.0, root.id);
    // The correction's 100.00 replaces the root's amount instead of adding to it: 100 due less 150
    // paid leaves -50, an overpayment.
    GroupPaymentDialog dialog(root.id, -50.0);
    EXPECT_EQ(dialog.findChild<QLabel *>(QStringLiteral("headingLabel"))->text(),
              QStringLiteral("Rozliczasz fakturę FV/7 wraz z korektami:"));
    // The date is today's because add() issues its invoices at clock::today().
    EXPECT_EQ(dialog.findChild<QLabel *>(QStringLiteral("correctionLabel"))->text(),
              QStringLiteral("• KOR/7 (z dn. %1)").arg(tarvalo::clock::today().toString(QStringLiteral("dd.MM.yyyy"))));
    EXPECT_EQ(dialog.findChild<QLabel *>(QStringLiteral("remainingLabel"))->text(), QStringLiteral("-50,00 zł"));
    // A refund is typed as a negative number, but the refusal compares and prints sizes without
    // the sign: 60.00 against 50.00.
    dialog.amount_edit()->setText(QStringLiteral("-60"));
    dialog.save();
    EXPECT_TRUE(prompts_.saw(Kind::Warning, QStringLiteral("Błąd"),
                             QStringLiteral("Kwota zwrotu (60.00) przewyższa wartość nadpłaty (50.00)")));
    dialog.amount_edit()->setText(QStringLiteral("-50"));
    dialog.save();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // The refund is added with its sign: 150 + (-50) = 100.
    EXPECT_DOUBLE_EQ(paid_of(root.id), 100.0);
}

TEST_F(SettlementDialogs, CodeKindIsStoredAndPreselectedOnReopen) {
    const Invoice inv = add(QStringLiteral("FV/1"), 100.29);
    {
        TransferDataDialog dialog(inv.id);
        EXPECT_TRUE(dialog.ksef_radio()->isChecked());  // the default
        // Opening the dialog is enough to store the default, before any radio button is touched.
        EXPECT_EQ(last_qr_mode(), QStringLiteral("ksef"));
        // setChecked() emits toggled() but not clicked(), so storing the kind must not depend on a
        // real click.
        dialog.bank_radio()->setChecked(true);
        EXPECT_EQ(last_qr_mode(), QStringLiteral("bank"));
        EXPECT_EQ(dialog.code_area()->title(), QStringLiteral("Kod QR do płatności (Aplikacja Bankowa)"));
    }
    const Invoice other = add(QStringLiteral("FV/2"), 10.0);
    // A different invoice is used on purpose: the kind is remembered for the application, not per
    // invoice.
    TransferDataDialog reopened(other.id);
    EXPECT_TRUE(reopened.bank_radio()->isChecked());
    reopened.ksef_radio()->setChecked(true);
    EXPECT_EQ(last_qr_mode(), QStringLiteral("ksef"));
    EXPECT_EQ(reopened.code_area()->title(), QStringLiteral("Kod QR do weryfikacji KSeF"));
}

TEST_F(SettlementDialogs, BankCodeDecodesToTheCoreTextAndRefusalsExplainTheArea) {
    const Invoice inv = add(QStringLiteral("FV/1"), 100.29);
    QSettings(QStringLiteral("Tarvalo"), QStringLiteral("Settings")).setValue(QStringLiteral("last_qr_mode"), "bank");
    TransferDataDialog dialog(inv.id);
    dialog.account_edit()->setText(kAccount);

    Session s = get_db();
    const BankQr expected = bank_qr(transfer_data(*load_settlement_thread(s, inv.id), s.first<CompanyConfig>()), kAccount);
    // With an empty expected text, a picture that could not be read would also compare equal at
    // the end.
    ASSERT_FALSE(expected.text.isEmpty()) << expected.refusal.toStdString();
    ASSERT_FALSE(dialog.code_image().isNull()) << dialog.code_text().toStdString();
    EXPECT_EQ(dialog.code_caption(), QStringLiteral("Przelew standardowy"));
    // Takes the pixmap from the label, so the decoding covers the code at the size the user sees,
    // not just code_image().
    const QPixmap shown = dialog.findChild<QLabel *>(QStringLiteral("codeLabel"))->pixmap();
    EXPECT_LE(std::max(shown.width(), shown.height()), 200);
    // The directory is deleted with this object, so it must outlive the zbarimg run.
    QTemporaryDir tmp;
    const QString png = tmp.filePath(QStringLiteral("bank.png"));
    ASSERT_TRUE(shown.save(png));
    // --raw drops the code type prefix and -q the statistics, leaving the text and a line end for
    // trimmed() to remove.
    const test::ProcessResult z = test::run_program(QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"), png});
    EXPECT_EQ(z.out_text().trimmed(), expected.text);

    struct Case { QString account; const char *text; };
    const Case cases[] = {
        {QString(), "Wprowadź numer konta, aby wygenerować kod QR."},
        {kAccount.left(25), "Nieprawidłowy numer konta (wymagane 26 cyfr)."},
    };
    // A valid code was showing before, so these cases also prove that the old image is cleared.
    for (const Case &c : cases) {
        dialog.account_edit()->setText(c.account);
        EXPECT_TRUE(dialog.code_image().isNull());
        EXPECT_EQ(dialog.code_text(), QString::fromUtf8(c.text));
    }
}

TEST_F(SettlementDialogs, SavingTheAccountStoresItOrShowsTheRefusal) {
    const Invoice inv = add(QStringLiteral("FV/1"), 50.0);
    TransferDataDialog dialog(inv.id);
    dialog.account_edit()->setText(kAccount.left(20));
    dialog.save();
    // Stops here when nothing was prompted, since the next line dereferences the pointer.
    ASSERT_NE(prompts_.last(), nullptr);
    EXPECT_EQ(prompts_.last()->kind, Kind::Critical);
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(get_db().get<Invoice>(inv.id)->bank_account_number.isEmpty());

    dialog.account_edit()->setText(kAccount);
    dialog.save();
    EXPECT_TRUE(prompts_.saw(Kind::Information, QStringLiteral("Zapisano"), QStringLiteral("Zaktualizowano numer konta.")));
    EXPECT_EQ(get_db().get<Invoice>(inv.id)->bank_account_number, kAccount);
}

TEST_F(SettlementDialogs, AnAccountCorrectedForAThreadWithACorrectionIsTheOneUsedAfterwards) {
    const Invoice root = add(QStringLiteral("FV/1"), 100.0);
    add(QStringLiteral("KOR/1"), 80.0, 0.0, root.id);
    QSettings(QStringLiteral("Tarvalo"), QStringLiteral("Settings")).setValue(QStringLiteral("last_qr_mode"), "bank");
    {
        TransferDataDialog dialog(root.id);
        // The correction's 80.00 is the amount to transfer, neither the root's 100 nor the sum of
        // 180.
        EXPECT_EQ(dialog.findChild<QLineEdit *>(QStringLiteral("amountEdit"))->text(), QStringLiteral("80.00 PLN"));
        dialog.account_edit()->setText(QStringLiteral("27 1140 2004 0000 3002 0135 5387"));
        dialog.save();
        ASSERT_TRUE(prompts_.saw(Kind::Information, QStringLiteral("Zapisano"), QStringLiteral("Zaktualizowano numer konta.")));
    }
    TransferDataDialog reopened(root.id);
    EXPECT_EQ(reopened.account_edit()->text(), QStringLiteral("27 1140 2004 0000 3002 0135 5387"));
    ASSERT_FALSE(reopened.code_image().isNull()) << reopened.code_text().toStdString();
    Session s = get_db();
    const TransferData d = transfer_data(*load_settlement_thread(s, root.id), s.first<CompanyConfig>());
    // The account is the third field of the text separated by "|", and it carries digits only
    // although it was typed with spaces.
    EXPECT_EQ(bank_qr(d, d.account).text.split(QLatin1Char('|'))[2], QStringLiteral("27114020040000300201355387"));
}

TEST_F(SettlementDialogs, SplitPaymentShowsTheMessageFieldsAndNoCutCode) {
    Invoice inv = add(QStringLiteral("FV/12/2026"), 123.0);
    {
        Session s = get_db();
        inv.is_split_payment = true;
        // Changing inv alters only the local copy; update() and commit() must both run before the
        // dialog loads the invoice.
        s.update(inv);
        s.commit();
    }
    QSettings(QStringLiteral("Tarvalo"), QStringLiteral("Settings")).setValue(QStringLiteral("last_qr_mode"), "bank");
    TransferDataDialog dialog(inv.id);
    dialog.account_edit()->setText(kAccount);
    const auto field = [&dialog](const char *name) { return dialog.findChild<QLineEdit *>(QLatin1String(name))->text(); };
    // Of 123.00 gross, 23.00 is VAT on 100.00 net. The field shows a decimal point, while the
    // transfer message below writes the same amount with a comma.
    EXPECT_EQ(field("splitVatEdit"), QStringLiteral("23.00 PLN"));
    EXPECT_EQ(field("splitInvoiceEdit"), QStringLiteral("FV/12/2026"));
    EXPECT_EQ(field("splitTextEdit"), QString());
    EXPECT_TRUE(field("splitMessageEdit").startsWith(QStringLiteral("/VAT/23,00/IDC/"))) << field("splitMessageEdit").toStdString();
    EXPECT_TRUE(field("splitMessageEdit").endsWith(QStringLiteral("/INV/FV/12/2026")));
    // The account is valid, so the missing image comes from the VAT message: the dialog explains
    // the refusal instead of showing a code with shortened text.
    EXPECT_TRUE(dialog.code_image().isNull());
    EXPECT_TRUE(dialog.code_text().startsWith(QStringLiteral("Komunikat przelewu VAT ma "))) << dialog.code_text().toStdString();
}

TEST_F(SettlementDialogs, TaxEntryHasNoKsefCodeAndSaysSo) {
    Session s = get_db();
    ManualEntry e;
    e.type = QStringLiteral("Podatek");
    e.description = QStringLiteral("VAT-7");
    e.amount = 10.0;
    const qint64 id = add_manual_entry(s, e);
    // Without the commit the dialog, which gets only the id, would not find the entry.
    s.commit();
    TransferDataDialog dialog(id);
    EXPECT_TRUE(dialog.ksef_radio()->isChecked());
    EXPECT_EQ(dialog.code_text(), QStringLiteral("Dla tego typu dokumentu kod KSeF nie jest generowany."));
    EXPECT_EQ(dialog.findChild<QLineEdit *>(QStringLiteral("titleEdit"))->text(), QStringLiteral("VAT-7"));
}

}  // namespace

namespace {

TEST(BankAccountEditTest, ClickIntoAnEmptyFieldStartsAtTheFirstDigit) {
    BankAccountEdit edit;
    edit.resize(300, 30);
    edit.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&edit));
    // Clicks near the right edge of the 300 pixel field, far from the first digit, so position 0
    // cannot result from where the click landed.
    QTest::mouseClick(&edit, Qt::LeftButton, {}, QPoint(250, 15));
    EXPECT_EQ(edit.cursorPosition(), 0);
    QTest::keyClicks(&edit, QStringLiteral("1234"));
    // Spaces are inserted while typing, after the first two digits here, and number() returns the
    // digits without them.
    EXPECT_EQ(edit.text(), QStringLiteral("12 34"));
    EXPECT_EQ(edit.number(), QStringLiteral("1234"));
    QTest::mouseClick(&edit, Qt::LeftButton, {}, QPoint(250, 15));
    EXPECT_GT(edit.cursorPosition(), 0);  // with digits the click places the cursor as usual
}

}  // namespace
