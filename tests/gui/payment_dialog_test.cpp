// The payment of a settlement thread from the keyboard: the amount has the
// focus and is selected, the remaining amount stands apart, the thread's
// payments are listed by date, amount and method, and one can be removed.
#include "gui/settlement_fixture.h"
#include "gui_qt/settlements/group_payment_dialog.h"

#include <QApplication>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

using namespace tarvalo;
using namespace tarvalo::gui;

namespace {

// Runs the dialog over a stored invoice and compares its widgets with the paid_amount read back
// from the database. One test works through real key events and focus, so its windows must be
// shown and active first; the other fills the fields and calls save() directly, without showing a
// window. The caller hands each dialog the remaining amount, while the list of payments comes from
// the invoice id.
class PaymentDialog : public test::SettlementScreenTest {
protected:
    // Loads the invoice again on each call, because the copy returned by add() does not follow
    // later payments. An unset amount counts as 0.
    double paid_of(qint64 id) { return get_db().get<Invoice>(id)->paid_amount.value_or(0.0); }
};

TEST_F(PaymentDialog, TypingAnAmountAndEnterBooksThatAmount) {
    const Invoice root = add(QStringLiteral("FV/1"), 5413.23);
    GroupPaymentDialog dialog(root.id, 5413.23);
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    EXPECT_EQ(QApplication::focusWidget(), dialog.amount_edit());
    // With the whole text selected, typing replaces it; otherwise 2000,00 would be inserted into
    // the prefilled amount.
    EXPECT_EQ(dialog.amount_edit()->selectedText(), dialog.amount_edit()->text());
    EXPECT_EQ(dialog.findChild<QLabel *>(QStringLiteral("remainingLabel"))->text(), QStringLiteral("5 413,23 zł"));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("2000,00"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_DOUBLE_EQ(paid_of(root.id), 2000.0);
    // The remaining amount keeps its own line; Tab goes from the amount to the date.
    GroupPaymentDialog again(root.id, 3413.23);
    again.show();
    QApplication::setActiveWindow(&again);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&again));
    QTest::keyClick(again.amount_edit(), Qt::Key_Tab);
    // Focus may rest on the date edit itself or on a child inside it, so both count.
    EXPECT_TRUE(again.date_edit()->isAncestorOf(QApplication::focusWidget()) || QApplication::focusWidget() == again.date_edit());
}

TEST_F(PaymentDialog, ThePaymentsOfTheThreadAreListedAndOneCanBeRemoved) {
    const Invoice root = add(QStringLiteral("FV/2"), 300.0);
    const QDate first = clock::today().addDays(-3), second = clock::today().addDays(-2);
    for (const auto &[amount, day] : {std::pair{"100", first}, std::pair{"50,50", second}}) {
        GroupPaymentDialog d(root.id, 300.0);
        d.amount_edit()->setText(QString::fromUtf8(amount));
        d.date_edit()->setDate(day);
        d.save();
        // On failure the text of the last message box is printed, if one was raised.
        ASSERT_EQ(d.result(), QDialog::Accepted) << (prompts_.last() ? prompts_.last()->text.toStdString() : "");
    }
    ASSERT_DOUBLE_EQ(paid_of(root.id), 150.5);
    // 300 - (100 + 50.5) = 149.5 remains.
    GroupPaymentDialog dialog(root.id, 149.5);
    QTableWidget *list = dialog.payments_table();
    ASSERT_EQ(list->rowCount(), 2);
    // Reads the table at the time of the call, so it also serves after a removal.
    const auto row = [list](int r) {
        return QStringList{list->item(r, 0)->text(), list->item(r, 1)->text()}.join(QStringLiteral(" | "));
    };
    EXPECT_EQ(row(0), first.toString(QStringLiteral("dd.MM.yyyy")) + QStringLiteral(" | 100,00 zł"));
    EXPECT_EQ(row(1), second.toString(QStringLiteral("dd.MM.yyyy")) + QStringLiteral(" | 50,50 zł"));
    EXPECT_FALSE(dialog.remove_button()->isEnabled());  // nothing chosen yet

    list->setCurrentCell(0, 0);
    ASSERT_TRUE(dialog.remove_button()->isEnabled());
    prompts_.answers = {false};  // "Nie": kept
    dialog.remove_button()->click();
    EXPECT_EQ(list->rowCount(), 2);
    EXPECT_DOUBLE_EQ(paid_of(root.id), 150.5);
    prompts_.answers = {true};
    dialog.remove_button()->click();
    ASSERT_EQ(list->rowCount(), 1);
    EXPECT_EQ(row(0), second.toString(QStringLiteral("dd.MM.yyyy")) + QStringLiteral(" | 50,50 zł"));
    EXPECT_DOUBLE_EQ(paid_of(root.id), 50.5);
    EXPECT_TRUE(dialog.changed());
    // The open dialog adds the removed payment back: 149.5 + 100 = 249.5.
    EXPECT_EQ(dialog.findChild<QLabel *>(QStringLiteral("remainingLabel"))->text(), QStringLiteral("249,50 zł"));
}

}  // namespace
