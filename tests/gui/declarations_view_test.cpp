// The declarations screen: which tabs a taxpayer sees, tax payables added to
// the settlements, the JPK buttons and the picture of the year.
#include "database/database.h"
#include "gui_qt/declarations_chart.h"
#include "gui_qt/declarations_view.h"
#include "ksef/fa3_validator.h"
#include "shell_fixture.h"
#include "support/invoice_fixtures.h"
#include "support/jpk_check.h"

#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QComboBox>
#include <QFile>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>

namespace tarvalo::test {
namespace {

using Kind = gui::ScriptedPrompts::Kind;

// Tests commit the company and invoices in short sessions before building the view. Where the tax
// status changes under an open view, load_annual_data() brings that view up to date.
class DeclarationsViewTest : public ShellTest {
protected:
    // Edits the first stored company, or starts a new one when there is none. The defaults are
    // filled in only for a row with id 0, so a second call in the same test keeps earlier settings
    // and alters just what the callback touches. The callback runs after the defaults and can
    // override them.
    CompanyConfig company(const std::function<void(CompanyConfig &)> &change = {}) {
        Session s = get_db();
        CompanyConfig c = s.first<CompanyConfig>().value_or(CompanyConfig{});
        if (c.id == 0) {
            c.company_name = QStringLiteral("Firma");
            c.nip = QStringLiteral("5265877635");
            c.tax_office_code = QStringLiteral("1471");
        }
        if (change) change(c);
        s.save(c);
        s.commit();
        return c;
    }
    static QStringList tab_texts(const gui::DeclarationsView &v) {
        QStringList out;
        for (int i = 0; i < v.tabs()->count(); ++i) out << v.tabs()->tabText(i);
        return out;
    }
    // Finds the year by the combo's item data, not its text. A year the combo does not offer gives
    // index -1, which clears the selection, so callers must pick an offered year.
    static void choose_year(gui::DeclarationsView &v, int year) {
        v.year_choice()->setCurrentIndex(v.year_choice()->findData(year));
    }
    // Null when the cell holds no widget or one that is not a push button.
    static QPushButton *cell_button(QTableWidget *t, int row, int column) {
        return qobject_cast<QPushButton *>(t->cellWidget(row, column));
    }
    static std::vector<Invoice> payables() {
        Session s = get_db();
        return s.select<Invoice>(QStringLiteral("type = 'PODATEK'"));
    }
};

TEST_F(DeclarationsViewTest, ExemptLumpSumTaxpayerSeesOnlyThePpeTabUntilItPaysVat) {
    company([](CompanyConfig &c) { c.is_vat_payer = false; });
    gui::DeclarationsView view;
    EXPECT_EQ(tab_texts(view), QStringList{"Rozliczenie Ryczałtu (PPE)"});
    EXPECT_EQ(view.ppe_table()->horizontalHeaderItem(3)->text(), "Podatek (PPE)");
    // The view is never shown here, so isVisible() would be false in both halves of the test.
    // isVisibleTo() tells whether the bar would appear once the view is shown.
    EXPECT_TRUE(view.year_chart()->limit_bar()->isVisibleTo(&view));

    company([](CompanyConfig &c) { c.is_vat_payer = true; });
    view.load_annual_data();
    EXPECT_EQ(tab_texts(view), (QStringList{"Rozliczenie Ryczałtu (PPE)", "Ewidencja VAT (Sprzedaż i Zakup)", "Deklaracje JPK"}));
    EXPECT_FALSE(view.year_chart()->limit_bar()->isVisibleTo(&view));
}

TEST_F(DeclarationsViewTest, LumpSumTaxGoesToTheSettlementsOnceNamingTheTaxOffice) {
    struct Case {
        QString office_code;
        QString payee;
    };
    const std::vector<Case> cases = {{"0202", "Urząd Skarbowy w Bolesławcu"}, {"", "Urząd Skarbowy"}};
    int year = 2021;
    // Each case gets its own year, 2021 then 2022, because the entry's number carries the year.
    // With a shared year the second case's first click would meet the first case's entry and be
    // told it already exists.
    for (const Case &c : cases) {
        company([&c](CompanyConfig &cfg) { cfg.tax_office_code = c.office_code; });
        {
            Session s = get_db();
            NewInvoice sale;
            sale.date_issue = day(year, 1, 10);
            NewItem item;
            item.net_price = 1000.0;
            // The expected tax follows from these two values: 1000.00 * 0.12 = 120, shown in
            // January's row.
            item.lump_sum_rate = 0.12;
            add_invoice(s, sale, {item});
            s.commit();
        }
        gui::DeclarationsView view;
        choose_year(view, year);
        EXPECT_EQ(view.ppe_table()->rowCount(), 12);
        EXPECT_EQ(view.ppe_table()->item(0, 3)->text(), "120 zł");
        // Row 11 is December, whose due date falls in the following year: 20-01-2022 for 2021.
        EXPECT_EQ(view.ppe_table()->item(11, 4)->text(), QStringLiteral("20-01-%1").arg(year + 1));
        QPushButton *add = cell_button(view.ppe_table(), 0, 5);
        ASSERT_NE(add, nullptr);
        EXPECT_EQ(add->text(), "Dodaj do Rozrachunków");
        add->click();
        EXPECT_TRUE(prompts_.saw(Kind::Information, "Sukces", "Dodano do rozrachunków."));
        // The button is fetched again because the first click may have refilled the table, which
        // would leave the old pointer dangling.
        add = cell_button(view.ppe_table(), 0, 5);
        add->click();
        const QString number = QStringLiteral("Podatek PPE 01/%1").arg(year);
        EXPECT_TRUE(prompts_.saw(Kind::Information, "Informacja", QStringLiteral("Rozrachunek o nazwie '%1' już istnieje.").arg(number)));

        Session s = get_db();
        const auto entries = s.select<Invoice>(QStringLiteral("number = ?"), {number});
        // Exactly one row after two clicks shows that the second click only reported the duplicate
        // and stored nothing.
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].category, InvoiceCategory::PURCHASE);
        EXPECT_DOUBLE_EQ(entries[0].total_gross.value_or(0), 120.0);
        // January's tax is due on 20 February of the same year.
        EXPECT_EQ(entries[0].payment_deadline.date(), QDate(year, 2, 20));
        EXPECT_EQ(s.get<Contractor>(*entries[0].contractor_id)->name, c.payee);
        ++year;
    }
}

TEST_F(DeclarationsViewTest, QuarterlyFilerWritesTheProposedFileAfterItValidates) {
    company([](CompanyConfig &c) { c.vat_settlement_method = QStringLiteral("QUARTERLY"); });
    gui::DeclarationsView view;
    choose_year(view, 2026);
    QTableWidget *jpk = view.jpk_table();
    ASSERT_EQ(jpk->rowCount(), 12);
    EXPECT_EQ(jpk->item(4, 0)->text(), "Maj 2026 (Kwartał 2)");
    // Rows count months from 0, so row 4 is May, in the middle of quarter 2, and offers the
    // register alone. Row 5 is June, which closes the quarter and adds the declaration.
    EXPECT_EQ(cell_button(jpk, 4, 1)->toolTip(), "Generuj JPK_V7K - Tylko Ewidencja");
    EXPECT_EQ(cell_button(jpk, 5, 1)->toolTip(), "Generuj JPK_V7K - Ewidencja + Deklaracja");

    const QString path = data_->file(QStringLiteral("wybrany.xml"));
    // The answer to the save prompt must be queued before the click, as the prompt is answered
    // while click() runs. The path differs from the proposed name, so the checks below prove that
    // the chosen path is the one written.
    prompts_.files << path;
    cell_button(jpk, 4, 1)->click();
    // Stops the test before shown[0] is read from a list that is too short; the save prompt and
    // the success message make two.
    ASSERT_GE(prompts_.shown.size(), 2);
    EXPECT_EQ(prompts_.shown[0].title, "Zapisz JPK_V7K");
    EXPECT_EQ(prompts_.shown[0].text, "JPK_V7K_2026_05_Q2.xml");
    EXPECT_TRUE(prompts_.saw(Kind::Information, "Sukces", QStringLiteral("Plik %1 został wygenerowany pomyślnie.").arg(path)));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(jpk_schema_problems(f.readAll(), ksef::kJpkV7kSchema), QString());

    // A refusal keeps the file unwritten and tells why.
    company([](CompanyConfig &c) { c.tax_office_code = QStringLiteral("9999"); });
    // Drops the prompts of the successful run, so that last() can only be the refusal. The view is
    // not reloaded after the office code changes, so the click itself has to pick up the new code.
    prompts_.clear();
    prompts_.files << data_->file(QStringLiteral("nie.xml"));
    cell_button(jpk, 4, 2)->click();
    ASSERT_NE(prompts_.last(), nullptr);
    EXPECT_EQ(prompts_.last()->kind, Kind::Critical);
    EXPECT_TRUE(prompts_.last()->text.startsWith(QStringLiteral("Nie udało się wygenerować JPK:\nKod urzędu skarbowego „9999”")));
    EXPECT_FALSE(QFile::exists(data_->file(QStringLiteral("nie.xml"))));
}

TEST_F(DeclarationsViewTest, ChartShowsTheRegistersMonthlyFigures) {
    company();
    {
        Session s = get_db();
        NewInvoice sale;
        sale.date_issue = day(2025, 3, 10);
        NewItem item;
        item.net_price = 1000.0;
        add_invoice(s, sale, {item});
        s.commit();
    }
    gui::DeclarationsView view;
    choose_year(view, 2025);
    const auto series = view.year_chart()->chart()->series();
    ASSERT_EQ(series.size(), 1);
    const auto sets = static_cast<QBarSeries *>(series[0])->barSets();
    ASSERT_EQ(sets.size(), 2);
    EXPECT_EQ(sets[0]->count(), 12);
    // Bars are indexed by month from 0, so 2 is March. The first set holds net sales and the
    // second their VAT: 1000.00 at 23% gives 230.00.
    EXPECT_DOUBLE_EQ(sets[0]->at(2), 1000.0);
    EXPECT_DOUBLE_EQ(sets[1]->at(2), 230.0);
    EXPECT_EQ(view.vat_table()->item(2, 1)->text(), "1000.00");
    // April has no invoices and still gets a bar, with the value zero.
    EXPECT_DOUBLE_EQ(sets[0]->at(3), 0.0);
}

TEST_F(DeclarationsViewTest, TheVatRegisterShowsTheChosenYearWhenItsTabIsShown) {
    company();
    {
        Session s = get_db();
        // The amounts differ per year, so the text in March's cell tells which year the register
        // is showing.
        for (const auto &[year, net] : {std::pair{2025, 100.0}, std::pair{2026, 200.0}}) {
            NewInvoice bought;
            bought.category = InvoiceCategory::PURCHASE;
            bought.date_issue = day(year, 3, 10);
            bought.total_net = net;
            bought.total_gross = net * 1.23;
            add_invoice(s, bought);
        }
        s.commit();
    }
    gui::DeclarationsView view;
    // The tab's own table, looked at as shown (column 12: "Zakup Netto" of March).
    auto *register_table = qobject_cast<QTableWidget *>(view.tabs()->widget(1));
    ASSERT_NE(register_table, nullptr);
    // Looks the item up on every call, since a reload may replace it. An empty cell gives an empty
    // text, which fails the comparison instead of crashing.
    const auto march_purchases = [&] { return register_table->item(2, 12) ? register_table->item(2, 12)->text() : QString(); };
    choose_year(view, 2025);
    view.tabs()->setCurrentWidget(register_table);
    EXPECT_EQ(march_purchases(), "100.00");
    // A year chosen while the register is shown, and one chosen away from it.
    choose_year(view, 2026);
    EXPECT_EQ(march_purchases(), "200.00");
    // Leaving the register first makes the next year change happen while it is hidden. On return
    // it must show 100.00 and not the 200.00 it held before.
    view.tabs()->setCurrentIndex(0);
    choose_year(view, 2025);
    view.tabs()->setCurrentWidget(register_table);
    EXPECT_EQ(march_purchases(), "100.00");
}

}  // namespace
}  // namespace tarvalo::test

namespace tarvalo::test {
namespace {
// A VAT payer on the scale starts on the VAT register; the first tab names what it shows.
TEST_F(DeclarationsViewTest, AScaleVatPayerStartsOnTheVatRegister) {
    company([](CompanyConfig &c) {
        c.is_vat_payer = true;
        c.taxation_form = TaxationForm::SCALE;
    });
    gui::DeclarationsView view;
    view.load_annual_data();
    EXPECT_EQ(tab_texts(view), (QStringList{"Podsumowanie Sprzedaży", "Ewidencja VAT (Sprzedaż i Zakup)", "Deklaracje JPK"}));
    // Index 1 is the VAT register, second in the tab order checked above.
    EXPECT_EQ(view.tabs()->currentIndex(), 1);
}
}  // namespace
}  // namespace tarvalo::test
