// The editor's NBP button against the local stand-in: the table of the last
// working day before the sale, asked without blocking the window, kept with
// the invoice; a failure is told and leaves the typed rate alone.
#include "gui/invoice_dialog_fixture.h"
#include "support/nbp_stand_in.h"

#include <QSignalSpy>

using namespace tarvalo;
using namespace tarvalo::gui;
using Kind = ScriptedPrompts::Kind;

namespace {

// Each test gets a company, a foreign buyer and its own HTTP server answering through
// nbp_stand_in. The dialog finds that server through the TARVALO_NBP_URL environment variable, so
// the variable is set before a test builds a dialog. A test then builds a sale with euro_sale,
// presses the button through fetch and reads the currency fields back; the tests about storage
// also save and read the invoice row from the database.
class NbpRateButton : public test::InvoiceDialogTest {
protected:
    void SetUp() override {
        InvoiceDialogTest::SetUp();
        add_company();
        buyer_ = add_contractor(QStringLiteral("Kunde GmbH"), QStringLiteral("9512345678"));
        qputenv("TARVALO_NBP_URL", server_.base_url().toUtf8());
    }
    // The environment belongs to the whole process, so the variable must go after the test, or
    // later tests in the same program would be pointed at a server that no longer runs.
    void TearDown() override { qunsetenv("TARVALO_NBP_URL"); }

    // The line is worth 1 x 100 in EUR. The sale day is the input that matters here, since it
    // decides which table is asked for. The caller owns the dialog, which is neither shown nor
    // saved yet.
    std::unique_ptr<InvoiceDialog> euro_sale(const QDate &sale_day) {
        auto d = std::make_unique<InvoiceDialog>();
        d->select_contractor(buyer_);
        add_line(*d, QStringLiteral("Usługa"), QStringLiteral("1"), QStringLiteral("100"));
        d->main_tab()->currency_combo()->setCurrentText(QStringLiteral("EUR"));
        d->main_tab()->sale_date_edit()->setDate(sale_day);
        return d;
    }

    // Presses the button and waits for the answer; false when none came.
    static bool fetch(InvoiceDialog &d) {
        // The spy is connected before the click, so no answer can slip by unrecorded.
        QSignalSpy done(&d, &InvoiceDialog::nbp_rate_done);
        d.main_tab()->nbp_rate_button()->click();
        // The click returns before the answer: the window goes on, the button waits.
        EXPECT_FALSE(d.main_tab()->nbp_rate_button()->isEnabled());
        // Besides proving that the click did not block, this guards the wait below: wait() looks
        // for a new emission, so a signal already sent during the click would leave it waiting the
        // full 10 seconds.
        EXPECT_TRUE(done.isEmpty());
        // Runs the event loop until the signal or for 10 seconds at most. The signal also comes
        // after a failed request, so true means "answered", not "a rate was found".
        const bool answered = done.wait(10000);
        EXPECT_TRUE(d.main_tab()->nbp_rate_button()->isEnabled());
        return answered;
    }

    // Built with the fixture object and therefore before SetUp, which needs its address.
    test::ScriptedHttpServer server_{test::nbp_stand_in};
    Contractor buyer_;
};

TEST_F(NbpRateButton, FillsTheLastTableBeforeTheSaleAndSavesIt) {
    struct Case { QDate sale; const char *rate; QDate table_day; const char *table; };
    const Case cases[] = {
        {QDate(2026, 1, 12), "4.2505", QDate(2026, 1, 9), "005/A/NBP/2026"},  // Monday: Friday's table
        {QDate(2026, 1, 7), "4.2202", QDate(2026, 1, 5), "002/A/NBP/2026"},   // the day after a holiday
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sale.toString(Qt::ISODate).toStdString());
        auto d = euro_sale(c.sale);
        // Differs from both expected rates, so a fetch that left the field alone would fail below.
        // It also shows that a successful answer replaces a typed rate.
        d->main_tab()->currency_rate_edit()->setText(QStringLiteral("4.0000"));
        ASSERT_TRUE(fetch(*d));
        EXPECT_TRUE(prompts_.shown.isEmpty()) << prompts_.last()->text.toStdString();
        EXPECT_EQ(d->main_tab()->currency_rate_edit()->text(), QString::fromLatin1(c.rate));
        EXPECT_EQ(d->main_tab()->currency_date_edit()->date(), c.table_day);
        EXPECT_EQ(d->main_tab()->currency_table_edit()->text(), QString::fromLatin1(c.table));

        d->save_button()->click();
        // A refused save need not have raised a prompt, so the failure text checks last() before
        // reading it.
        ASSERT_TRUE(d->saved_id()) << (prompts_.last() ? prompts_.last()->text.toStdString() : "");
        // Reads the row through a fresh session, so the checks see the database and not the
        // dialog's own state.
        const std::optional<Invoice> stored = get_db().get<Invoice>(*d->saved_id());
        ASSERT_TRUE(stored);
        EXPECT_DOUBLE_EQ(stored->currency_rate.value_or(0), QString::fromLatin1(c.rate).toDouble());
        EXPECT_EQ(stored->currency_date.date(), c.table_day);
        EXPECT_EQ(stored->currency_table_number, QString::fromLatin1(c.table));

        // Opened again, the editor shows what was kept.
        InvoiceDialog again(nullptr, InvoiceCategory::SALES, stored->id);
        EXPECT_EQ(again.main_tab()->currency_table_edit()->text(), QString::fromLatin1(c.table));
    }
    // The period's end is the sale of a periodic invoice.
    auto d = euro_sale(QDate(2026, 1, 20));
    d->main_tab()->set_period_mode(true);
    d->main_tab()->period_start_edit()->setDate(QDate(2026, 1, 1));
    d->main_tab()->period_end_edit()->setDate(QDate(2026, 1, 8));
    ASSERT_TRUE(fetch(*d));
    EXPECT_EQ(d->main_tab()->currency_table_edit()->text(), QStringLiteral("003/A/NBP/2026"));
}

TEST_F(NbpRateButton, AFailureIsToldAndTheTypedRateStays) {
    auto d = euro_sale(QDate(2026, 1, 12));
    d->main_tab()->currency_combo()->setCurrentText(QStringLiteral("USD"));  // the stand-in has no USD table
    d->main_tab()->currency_rate_edit()->setText(QStringLiteral("3.9876"));
    // Set after the rate, so nothing that the rate field triggers can clear the number again.
    d->main_tab()->currency_table_edit()->setText(QStringLiteral("004/A/NBP/2026"));
    // True here although no rate was found: the answer arrived, and it was a refusal.
    ASSERT_TRUE(fetch(*d));
    ASSERT_EQ(prompts_.shown.size(), 1);
    EXPECT_EQ(prompts_.last()->kind, Kind::Warning);
    EXPECT_EQ(prompts_.last()->title, QStringLiteral("Kurs NBP"));
    EXPECT_TRUE(prompts_.last()->text.startsWith(QStringLiteral("Nie udało się pobrać kursu NBP: NBP nie opublikował "
                                                                "kursu USD")))
        << prompts_.last()->text.toStdString();
    EXPECT_TRUE(prompts_.last()->text.endsWith(QStringLiteral("Wpisany kurs pozostaje bez zmian.")));
    EXPECT_EQ(d->main_tab()->currency_rate_edit()->text(), QStringLiteral("3.9876"));
    EXPECT_EQ(d->main_tab()->currency_table_edit()->text(), QStringLiteral("004/A/NBP/2026"));
}

TEST_F(NbpRateButton, ARateTypedByHandDropsTheTable) {
    auto d = euro_sale(QDate(2026, 1, 12));
    ASSERT_TRUE(fetch(*d));
    // Without this check the emptiness expected below would also hold if no table had ever been
    // filled in.
    ASSERT_FALSE(d->main_tab()->currency_table_edit()->text().isEmpty());
    QLineEdit *rate = d->main_tab()->currency_rate_edit();
    // Selecting the old text makes the first key replace it instead of adding to it.
    rate->selectAll();
    // Real key events make the field emit textEdited, which setText() does not do; that is what
    // tells typing by hand from filling by the program.
    QTest::keyClicks(rate, QStringLiteral("4.1"));
    EXPECT_TRUE(d->main_tab()->currency_table_edit()->text().isEmpty());
    // Back to PLN: no rate, no table stored.
    ASSERT_TRUE(fetch(*d));
    d->main_tab()->currency_combo()->setCurrentText(QStringLiteral("PLN"));
    d->save_button()->click();
    ASSERT_TRUE(d->saved_id());
    const std::optional<Invoice> stored = get_db().get<Invoice>(*d->saved_id());
    EXPECT_TRUE(stored->currency_table_number.isEmpty());
}

}  // namespace
