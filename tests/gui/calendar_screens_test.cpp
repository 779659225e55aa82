// Dates on screens: the editor refuses an impossible date keeping what was typed
// with the focus on the date, and the declarations screen offers every year of
// the stored documents.
#include "gui/invoice_dialog_fixture.h"
#include "gui_qt/declarations_view.h"
#include "logic/clock.h"
#include "support/invoice_fixtures.h"

#include <QComboBox>
#include <QRadioButton>
#include <QTabWidget>
#include <QTextEdit>

using namespace tarvalo;
using namespace tarvalo::gui;
using Kind = ScriptedPrompts::Kind;

namespace {

// The tests' idea of today, early in January so that the December dates below fall in the previous
// year.
const QDate kToday(2027, 1, 5);

// Every test here runs on the pinned day, with a company and one buyer already stored.
class CalendarScreens : public test::InvoiceDialogTest {
protected:
    void SetUp() override {
        InvoiceDialogTest::SetUp();
        add_company();
        buyer_ = add_contractor(QStringLiteral("Odbiorca"), QStringLiteral("9512345678"));
    }
    // Counts the rows in the table itself, so a save that slipped through is noticed whatever the
    // dialog reports.
    int stored_invoices() { return get_db().scalar(QStringLiteral("SELECT count(*) FROM invoices")).toInt(); }

    // A member, so the clock is pinned before SetUp runs and stays pinned until the fixture is
    // destroyed.
    clock::PinnedClock day_{kToday};
    Contractor buyer_;
};

TEST_F(CalendarScreens, AnImpossibleDateIsRefusedWithTheFocusOnItAndNothingTypedLost) {
    struct Case {
        const char *what;
        InvoiceCategory category;
        std::function<void(InvoiceMainTab &)> set;
        // A function, because the widget does not exist until the loop has built the dialog for
        // this case.
        std::function<QWidget *(InvoiceMainTab &)> field;
        const char *text_start;
    };
    const std::vector<Case> cases = {
        {"issued tomorrow", InvoiceCategory::SALES,
         [](InvoiceMainTab &m) { m.issue_date_edit()->setDate(kToday.addDays(1)); },
         [](InvoiceMainTab &m) -> QWidget * { return m.issue_date_edit(); }, "Data wystawienia 06.01.2027"},
        {"period backwards", InvoiceCategory::SALES,
         [](InvoiceMainTab &m) {
             m.period_option()->setChecked(true);
             // Both dates lie before the pinned day, so the one thing wrong is their order: the
             // period would end 30 days before it starts.
             m.period_start_edit()->setDate(QDate(2026, 12, 31));
             m.period_end_edit()->setDate(QDate(2026, 12, 1));
         },
         [](InvoiceMainTab &m) -> QWidget * { return m.period_end_edit(); }, "Koniec okresu sprzedaży (01.12.2026)"},
        {"received before issue", InvoiceCategory::PURCHASE,
         [](InvoiceMainTab &m) {
             m.number_edit()->setText(QStringLiteral("FZ/1"));
             m.issue_date_edit()->setDate(QDate(2026, 12, 20));
             // Two days before the date of issue, and again in the past, so that the order of the
             // two dates is what gets refused.
             m.receipt_date_edit()->setDate(QDate(2026, 12, 18));
         },
         [](InvoiceMainTab &m) -> QWidget * { return m.receipt_date_edit(); }, "Data wpływu (18.12.2026)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        InvoiceDialog d(nullptr, c.category);
        d.show();
        d.select_contractor(buyer_);
        add_line(d, QStringLiteral("Usługa"), QStringLiteral("2"), QStringLiteral("50"));
        d.main_tab()->notes_edit()->setPlainText(QStringLiteral("Uwagi"));
        c.set(*d.main_tab());
        // Leaves the date's tab before saving, so that finding tab 0 in front afterwards proves
        // that the refusal brought it back.
        d.tabs()->setCurrentIndex(1);
        d.save_button()->click();
        ASSERT_FALSE(prompts_.shown.empty());
        EXPECT_EQ(prompts_.last()->kind, Kind::Warning);
        EXPECT_TRUE(prompts_.last()->text.startsWith(QString::fromUtf8(c.text_start))) << prompts_.last()->text.toStdString();
        EXPECT_NE(d.result(), QDialog::Accepted);
        EXPECT_EQ(d.tabs()->currentIndex(), 0);
        // Asks the dialog which child holds its focus, which works even when the window is not the
        // active one.
        EXPECT_EQ(d.focusWidget(), c.field(*d.main_tab()));
        EXPECT_EQ(cell(d, 0, InvoiceItemsTable::Quantity), QStringLiteral("2"));
        EXPECT_EQ(d.main_tab()->notes_edit()->toPlainText(), QStringLiteral("Uwagi"));
        // The database is shared by all the cases, so an invoice saved by an earlier one would
        // show up here too.
        EXPECT_EQ(stored_invoices(), 0);
    }
}

TEST_F(CalendarScreens, TheDeclarationsYearsReachBackToTheFirstStoredDocument) {
    {
        DeclarationsView empty;
        QStringList years;
        for (int i = 0; i < empty.year_choice()->count(); ++i) years << empty.year_choice()->itemText(i);
        // Without documents the list holds the pinned year and the one after it.
        EXPECT_EQ(years, (QStringList{"2027", "2028"}));
        EXPECT_EQ(empty.year(), 2027);
    }
    Session s = get_db();
    test::NewInvoice sale;
    // Six years before the pinned day, so the list has to grow downwards to reach it.
    sale.date_issue = test::day(2021, 3, 10);
    test::NewItem item;
    item.net_price = 1000.0;
    test::add_invoice(s, sale, {item});
    s.commit();
    // Built after the commit, so the stored sale is there when the list of years is filled. The
    // start of the list moves to 2021, while its end and the selected year stay as they were.
    DeclarationsView view;
    EXPECT_EQ(view.year_choice()->itemText(0), QStringLiteral("2021"));
    EXPECT_EQ(view.year_choice()->itemText(view.year_choice()->count() - 1), QStringLiteral("2028"));
    EXPECT_EQ(view.year(), 2027);
    // Looks the year up by the item's data and not by its position, which shifts with the oldest
    // document.
    view.year_choice()->setCurrentIndex(view.year_choice()->findData(2021));
    EXPECT_EQ(view.year(), 2021);
    view.load_annual_data();  // a reload keeps the chosen year
    EXPECT_EQ(view.year(), 2021);
}

}  // namespace
