// The range dialog of "Pobierz z KSeF" and the busy dialog of the KSeF workflows.
#include "gui/shell_fixture.h"
#include "logic/clock.h"
#include "gui_qt/ksef_busy_dialog.h"
#include "gui_qt/ksef_sync_range_dialog.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>

using namespace tarvalo;
using namespace tarvalo::gui;

namespace {

TEST(KsefSyncRangeDialog, FilterRangeByDefaultOrFromTheLatestInvoiceToToday) {
    KsefSyncRangeDialog with(nullptr, QDate(2026, 3, 1), QDate(2026, 3, 31), QStringLiteral("dd.MM.yyyy"), QDate(2026, 2, 14));
    EXPECT_EQ(with.windowTitle(), QStringLiteral("Pobieranie z KSeF"));
    EXPECT_GE(with.minimumWidth(), 350);
    EXPECT_EQ(with.filter_choice()->text(), QStringLiteral("Wg filtra dat: 01.03.2026 - 31.03.2026"));
    EXPECT_TRUE(with.filter_choice()->isChecked());
    EXPECT_EQ(with.continue_choice()->text(), QStringLiteral("Kontynuuj od ostatniej faktury (2026-02-14)"));
    EXPECT_EQ(with.start_date(), QStringLiteral("2026-03-01"));
    EXPECT_EQ(with.end_date(), QStringLiteral("2026-03-31"));
    with.continue_choice()->setChecked(true);
    EXPECT_EQ(with.start_date(), QStringLiteral("2026-02-14"));
    EXPECT_EQ(with.end_date(), tarvalo::clock::today().toString(Qt::ISODate));

    KsefSyncRangeDialog without(nullptr, QDate(2026, 3, 1), QDate(2026, 3, 31), QStringLiteral("dd.MM.yyyy"), std::nullopt);
    EXPECT_EQ(without.continue_choice()->text(), QStringLiteral("Kontynuuj od ostatniej faktury (Brak danych)"));
    EXPECT_FALSE(without.continue_choice()->isEnabled());
}

TEST(KsefBusyDialog, CountsNOfTotalAndAsksBeforeClosing) {
    KsefBusyDialog busy(nullptr, QStringLiteral("Pobieranie UPO..."));
    EXPECT_EQ(busy.progress_bar()->maximum(), 0);  // moving until the total is known
    busy.set_progress(3, 10);
    EXPECT_EQ(busy.progress_bar()->maximum(), 10);
    EXPECT_EQ(busy.progress_bar()->value(), 3);
    EXPECT_EQ(busy.progress_bar()->text(), QStringLiteral("3 z 10"));
    // Shown first, since the final isVisible() check would fail on a dialog that never appeared.
    busy.show();
    // The spy counts only signals emitted after it is attached, so it has to precede both
    // attempts.
    QSignalSpy cancel(&busy, &KsefBusyDialog::cancel_requested);
    busy.reject();  // Escape
    busy.cancel_button()->click();
    // One request comes from reject() and one from the button.
    EXPECT_EQ(cancel.count(), 2);
    EXPECT_TRUE(busy.isVisible());  // the workflow closes it, once its worker is let go
}

}  // namespace
