// The statement review: proposals shown with their documents, the exact ones
// ticked, a document typed by the user booked instead of the proposal, and a
// wrong number refused with nothing booked.
#include "bank/statement_import.h"
#include "database/database.h"
#include "gui/shell_fixture.h"
#include "gui_qt/settlements/bank_statement_dialog.h"
#include "support/bank_fixture.h"

#include <QPushButton>
#include <QTableWidget>

using namespace tarvalo;
using Kind = gui::ScriptedPrompts::Kind;
using Dialog = gui::BankStatementDialog;

namespace {

// Each test starts from the same imported statement, whose five payments are waiting for review
// and none of which has been booked.
class BankStatementReview : public test::ShellTest {
protected:
    // The base set-up runs first because the steps after it already use the database. The
    // documents are stored before the statement is imported, so that the import has something to
    // match the payments against.
    void SetUp() override {
        ShellTest::SetUp();
        Session s = get_db();
        f_ = test::add_bank_fixture(s);
        bank::import_statement(s, bank::read_statement_file(test::bank_file("wyciag_2026_12.xml")), false);
        s.commit();
    }
    // Finds a row by part of the payment's title, so the tests do not depend on the order of the
    // table. The first match wins, and -1 means that no title contains the text.
    int row_of(const Dialog &d, const QString &title_part) {
        for (int r = 0; r < d.table()->rowCount(); ++r)
            if (d.table()->item(r, Dialog::Title)->text().contains(title_part)) return r;
        return -1;
    }
    // Opens a new session for each reading, so the amount comes from the database and not from
    // anything the dialog holds.
    double remaining(qint64 id) {
        Session s = get_db();
        return test::thread_remaining(s, id);
    }
    // Ids of the stored documents, used to ask what is still unpaid on each.
    test::BankFixture f_;
};

TEST_F(BankStatementReview, TheUserBooksWhatIsTickedWithTheDocumentsShown) {
    Dialog d;
    ASSERT_EQ(d.table()->rowCount(), 5);
    const int fv1 = row_of(d, QStringLiteral("FV 1 2026"));
    const int nip = row_of(d, QStringLiteral("NIP"));
    const int gift = row_of(d, QStringLiteral("Darowizna"));
    EXPECT_EQ(d.table()->item(fv1, Dialog::State)->text(), QStringLiteral("Dopasowane"));
    EXPECT_EQ(d.table()->item(fv1, Dialog::Documents)->text(), QStringLiteral("FV/1/2026"));
    EXPECT_EQ(d.table()->item(fv1, Dialog::Book)->checkState(), Qt::Checked);
    EXPECT_EQ(d.table()->item(fv1, Dialog::Amount)->text(), QStringLiteral("1 230,00 PLN"));
    EXPECT_EQ(d.table()->item(nip, Dialog::State)->text(), QStringLiteral("Do sprawdzenia"));
    EXPECT_EQ(d.table()->item(nip, Dialog::Book)->checkState(), Qt::Unchecked);
    EXPECT_EQ(d.table()->item(gift, Dialog::State)->text(), QStringLiteral("Bez dopasowania"));

    // The gift was in fact FV/5's first part; the NIP match is accepted as proposed.
    d.table()->item(gift, Dialog::Documents)->setText(QStringLiteral("FV/5/2026"));
    // Typing a number does not stand in for the tick: the row is booked because its box is checked
    // as well.
    d.table()->item(gift, Dialog::Book)->setCheckState(Qt::Checked);
    d.table()->item(nip, Dialog::Book)->setCheckState(Qt::Checked);
    d.book_button()->click();
    // The count covers these two rows and the three that were ticked from the start. The fallback
    // to an empty string is needed because last() is null when no prompt was shown.
    EXPECT_TRUE(prompts_.saw(Kind::Information, QStringLiteral("Wyciąg bankowy"), QStringLiteral("Zaksięgowano wpłat: 5.")))
        << (prompts_.last() ? prompts_.last()->text.toStdString() : std::string());
    EXPECT_EQ(d.booked(), 5);
    EXPECT_EQ(d.table()->rowCount(), 0);
    EXPECT_NEAR(remaining(f_.fv1), 0.0, 1e-9);
    EXPECT_NEAR(remaining(f_.fv3), 0.0, 1e-9);
    // The gift's 99.99 goes to the typed document, leaving 615.00 - 99.99 = 515.01 open.
    EXPECT_NEAR(remaining(f_.fv5), 615.0 - 99.99, 1e-9);
}

TEST_F(BankStatementReview, ANumberWithoutAnOpenThreadIsRefusedAndNothingIsBooked) {
    Dialog d;
    const int gift = row_of(d, QStringLiteral("Darowizna"));
    d.table()->item(gift, Dialog::Documents)->setText(QStringLiteral("FV/99/2026"));
    d.table()->item(gift, Dialog::Book)->setCheckState(Qt::Checked);
    d.book_button()->click();
    // Stops the test here if there was no prompt, since the lines below dereference it.
    ASSERT_NE(prompts_.last(), nullptr);
    EXPECT_EQ(prompts_.last()->kind, Kind::Warning);
    EXPECT_TRUE(prompts_.last()->text.contains(QStringLiteral("Nie ma otwartego rozrachunku dokumentu FV/99/2026.")))
        << prompts_.last()->text.toStdString();
    // The refusal leads the user to the cell to correct: the current cell is the document number
    // of the refused row.
    EXPECT_EQ(d.table()->currentRow(), gift);
    EXPECT_EQ(d.table()->currentColumn(), int(Dialog::Documents));
    EXPECT_EQ(d.table()->rowCount(), 5);
    EXPECT_NEAR(remaining(f_.fv1), 1230.0, 1e-9);  // the ticked exact ones wait too
}

}  // namespace
