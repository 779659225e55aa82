// Every date field of every screen that has one reads year-month-day and opens
// a Polish calendar, whatever language the system speaks ("2 Mar 2026" and
// "March" were shown on an English system).
#include "gui/shell_fixture.h"
#include "gui_qt/invoice_dialog.h"
#include "gui_qt/invoice_view.h"
#include "gui_qt/settings_view.h"
#include "gui_qt/settlements/group_payment_dialog.h"
#include "gui_qt/settlements/manual_entry_dialog.h"
#include "gui_qt/settlements/settlements_view.h"
#include "support/fixtures.h"
#include "support/invoice_fixtures.h"

#include <QCalendarWidget>
#include <QDateEdit>
#include <QLocale>
#include <QRegularExpression>
#include <functional>

using namespace tarvalo;
using namespace tarvalo::gui;

namespace {

// Builds each screen that has date fields under an English default locale and inspects all the
// date edits found inside it. The company and invoice are stored first, because the settling
// dialog is opened for an existing invoice. The screens come from a table of factories, so a new
// screen is covered by adding a row.
class DateFields : public test::ShellTest {};

TEST_F(DateFields, EveryDateFieldReadsYearMonthDayWithAPolishCalendar) {
    // An English system: nothing may fall back to it.
    const QLocale system = QLocale();
    // Set before any screen is built, since new widgets start out with the default locale.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    qint64 invoice = 0;
    {
        Session s = get_db();
        test::insert_company(s);
        invoice = test::add_invoice(s, test::NewInvoice{}, {{100.0, 1.0, 0.23, std::nullopt, std::nullopt}});
        s.commit();
    }
    // Factories rather than ready widgets, so that each screen is built only when its turn comes
    // and is gone before the next.
    const struct {
        const char *screen;
        std::function<std::unique_ptr<QWidget>()> make;
    } screens[] = {
        {"sales editor", [] { return std::make_unique<InvoiceDialog>(); }},
        {"purchase editor", [] { return std::make_unique<InvoiceDialog>(nullptr, InvoiceCategory::PURCHASE); }},
        {"invoice list", [] { return std::make_unique<InvoiceView>(InvoiceCategory::SALES); }},
        {"settlements", [] { return std::make_unique<SettlementsView>(); }},
        {"manual entry", [] { return std::make_unique<ManualEntryDialog>(); }},
        {"settling", [invoice] { return std::make_unique<GroupPaymentDialog>(invoice, 123.0); }},
        {"settings", [] { return std::make_unique<SettingsView>(); }},
    };
    const QRegularExpression ymd(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    for (const auto &screen : screens) {
        SCOPED_TRACE(screen.screen);
        std::unique_ptr<QWidget> w = screen.make();
        const QList<QDateEdit *> fields = w->findChildren<QDateEdit *>();
        // Without this a screen whose fields were not found would pass with nothing checked.
        EXPECT_FALSE(fields.isEmpty());
        for (QDateEdit *f : fields) {
            SCOPED_TRACE(f->objectName().toStdString());
            EXPECT_EQ(f->displayFormat(), QStringLiteral("yyyy-MM-dd"));
            // At its minimum date a field with a special text shows that text and no date, so the
            // pattern applies only otherwise.
            if (f->date() != f->minimumDate() || f->specialValueText().isEmpty()) {
                EXPECT_TRUE(ymd.match(f->text()).hasMatch()) << f->text().toStdString();
            }
            // Asserted, because a field without a popup has no calendar widget for the next line
            // to use.
            ASSERT_TRUE(f->calendarPopup());
            EXPECT_EQ(f->calendarWidget()->locale().language(), QLocale::Polish);
        }
    }
    QLocale::setDefault(system);
}

}  // namespace
