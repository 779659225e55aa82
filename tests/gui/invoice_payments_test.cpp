// The editor's payment tab: rows following the total, the live summary, the
// percentage conversion, the paid box and the bank account grouping.
#include "gui/invoice_dialog_fixture.h"
#include "logic/clock.h"

using namespace tarvalo;
using namespace tarvalo::gui;

namespace {

// Adds the company in SetUp, so every test here starts with a form that can be opened, and
// supplies helpers for a dialog with a known total and for typing into a payment row.
class InvoicePayments : public test::InvoiceDialogTest {
protected:
    void SetUp() override {
        // The base class prepares the fixture first; add_company relies on it.
        InvoiceDialogTest::SetUp();
        add_company();
    }
    // A dialog whose gross total is `gross` (one gross-priced line).
    std::unique_ptr<InvoiceDialog> dialog_for(const QString &gross) {
        auto d = std::make_unique<InvoiceDialog>();
        // Gross mode comes before the line, so the given price is the total itself and not a net
        // price with VAT added.
        choose_price_mode(*d, QStringLiteral("Brutto"));
        add_line(*d, QStringLiteral("Usługa"), QStringLiteral("1"), gross);
        return d;
    }
    static void type_amount(PaymentRowWidget *row, const QString &text) {
        // setText does not emit textEdited, and editingFinished comes only from real input. Both
        // are emitted by hand, in the order typing would cause, so that the handlers for user
        // edits run.
        row->amount_edit()->setText(text);
        emit row->amount_edit()->textEdited(text);
        emit row->amount_edit()->editingFinished();
    }
};

TEST_F(InvoicePayments, ASingleRowFollowsTheTotalAndTheSummaryShowsTheRest) {
    auto d = dialog_for(QStringLiteral("200"));
    PaymentsTab *p = d->payments_tab();
    // The rows are indexed right after this, so the count is asserted.
    ASSERT_EQ(p->rows().size(), 1);
    EXPECT_EQ(p->rows()[0]->method(), QStringLiteral("Przelew"));
    EXPECT_EQ(p->rows()[0]->amount_text(), QStringLiteral("200.00"));
    EXPECT_EQ(p->rows()[0]->due_date(), tarvalo::clock::today().addDays(7));
    // A lone row offers no remove button. isVisibleTo is used because the dialog is not shown.
    EXPECT_FALSE(p->rows()[0]->remove_button()->isVisibleTo(p));
    EXPECT_EQ(p->total_label()->text(), QStringLiteral("Kwota faktury: 200.00 PLN"));
    EXPECT_EQ(p->entered_label()->text(), QStringLiteral("Rozpisano: 200.00 (100.0%)"));
    EXPECT_EQ(p->remainder_label()->text(), QStringLiteral("Pokryto całość (0.00)"));

    // "+ Dodaj kolejną płatność" offers what is left, due with the first row.
    p->rows()[0]->set_due_date(QDate(2026, 3, 1));
    type_amount(p->rows()[0], QStringLiteral("120"));
    EXPECT_EQ(p->rows()[0]->amount_text(), QStringLiteral("120.00"));
    EXPECT_EQ(p->remainder_label()->text(), QStringLiteral("Pozostało: 80.00"));
    p->add_button()->click();
    ASSERT_EQ(p->rows().size(), 2);
    EXPECT_EQ(p->rows()[1]->method(), QStringLiteral("Przelew"));
    EXPECT_EQ(p->rows()[1]->amount_text(), QStringLiteral("80.00"));
    EXPECT_EQ(p->rows()[1]->due_date(), QDate(2026, 3, 1));
    EXPECT_TRUE(p->rows()[0]->remove_button()->isVisibleTo(p));

    // With two rows the amounts stay as typed when the total changes.
    type_amount(p->rows()[0], QStringLiteral("150"));
    // 150 + 80 = 230 against a total of 200 leaves 30 overpaid.
    EXPECT_EQ(p->remainder_label()->text(), QStringLiteral("Nadpłata: 30.00"));
    EXPECT_TRUE(p->remainder_label()->styleSheet().contains(QStringLiteral("blue")));
    type_cell(*d, 0, InvoiceItemsTable::Price, QStringLiteral("300"));
    EXPECT_EQ(p->rows()[0]->amount_text(), QStringLiteral("150.00"));
    // The total is now 300 and the rows still add up to 230, so 70 is left.
    EXPECT_EQ(p->remainder_label()->text(), QStringLiteral("Pozostało: 70.00"));

    // The last row cannot go.
    p->rows()[1]->remove_button()->click();
    ASSERT_EQ(p->rows().size(), 1);
    // The button is hidden for the last row, so the method is called directly: it has to refuse by
    // itself.
    p->remove_row(p->rows()[0]);
    EXPECT_EQ(p->rows().size(), 1);
}

TEST_F(InvoicePayments, PercentageConvertsBothWays) {
    auto d = dialog_for(QStringLiteral("200"));
    PaymentsTab *p = d->payments_tab();
    // The first row already covers 200, so the second starts with nothing to pay and adds 0 to the
    // sums below. Having two rows also keeps the typed amount from following the total.
    p->add_button()->click();
    PaymentRowWidget *row = p->rows()[0];
    type_amount(row, QStringLiteral("50"));
    row->percent_box()->setChecked(true);
    // 50 of 200 is 25%. The summary keeps counting the row as 50.00 while the field shows the
    // percentage.
    EXPECT_EQ(row->amount_text(), QStringLiteral("25.00"));
    EXPECT_EQ(p->entered_label()->text(), QStringLiteral("Rozpisano: 50.00 (25.0%)"));
    row->percent_box()->setChecked(false);
    EXPECT_EQ(row->amount_text(), QStringLiteral("50.00"));
    // Text that is no number cannot become a percentage.
    type_amount(row, QStringLiteral("pół"));
    row->percent_box()->setChecked(true);
    // The box springs back and the text stays, so the row is not left in percent mode without a
    // number.
    EXPECT_FALSE(row->percent_box()->isChecked());
    EXPECT_EQ(row->amount_text(), QStringLiteral("pół"));
}

TEST_F(InvoicePayments, ThePaidBoxTickedByTheSummaryGoesWithItsReason) {
    auto d = dialog_for(QStringLiteral("123"));
    PaymentsTab *p = d->payments_tab();
    PaymentRowWidget *row = p->rows()[0];
    EXPECT_FALSE(p->paid());
    // Cash is paid at once: the summary ticks the paid box and the due date becomes today.
    // Returning to a transfer undoes both.
    row->method_combo()->setCurrentText(QStringLiteral("Gotówka"));
    EXPECT_TRUE(p->paid());
    EXPECT_EQ(row->due_date(), tarvalo::clock::today());
    row->method_combo()->setCurrentText(QStringLiteral("Przelew"));
    EXPECT_FALSE(p->paid());
    EXPECT_EQ(row->due_date(), tarvalo::clock::today().addDays(7));
    // "gotowka" without the diacritic is not immediate for the summary.
    row->method_combo()->setCurrentText(QStringLiteral("gotowka"));
    EXPECT_FALSE(p->paid());

    // A tick the user made stays whatever the rows say.
    p->paid_box()->click();
    EXPECT_TRUE(p->paid());
    // Goes to an immediate method and back, the path that removes an automatic tick.
    row->method_combo()->setCurrentText(QStringLiteral("Karta"));
    row->method_combo()->setCurrentText(QStringLiteral("Przelew"));
    EXPECT_TRUE(p->paid());
}

TEST_F(InvoicePayments, TheAccountIsGroupedAsTyped) {
    auto d = dialog_for(QStringLiteral("10"));
    QLineEdit *account = d->payments_tab()->bank_account_edit();
    const struct {
        // Digits are shown as two and then groups of four. Letters and dashes are dropped, and
        // digits after the 26th are cut off, as the 999 in the third case is.
        const char *typed, *shown;
    } cases[] = {{"PL61109010140000071219812874", "61 1090 1014 0000 0712 1981 2874"},
                 {"611090", "61 1090"},
                 {"61-1090-1014-0000-0712-1981-2874-999", "61 1090 1014 0000 0712 1981 2874"},
                 {"", ""}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        account->setText(QString::fromUtf8(c.typed));
        // Emitted by hand because setText alone does not count as an edit.
        emit account->textEdited(account->text());
        EXPECT_EQ(account->text(), QString::fromUtf8(c.shown));
        // Regrouping replaces the text, so the cursor must end up after the last character for
        // typing to go on there.
        EXPECT_EQ(account->cursorPosition(), account->text().size());
    }
}

}  // namespace
