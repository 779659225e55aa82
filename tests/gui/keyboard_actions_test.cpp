// The main actions of the screens without a mouse: the preview's tool bar by
// Tab and by its shortcuts, and the lists' Ins, F2, Enter, Delete and Ctrl+F.
#include "gui/modal_helper.h"
#include "gui/shell_fixture.h"
#include "gui_qt/contractor_dialog.h"
#include "gui_qt/contractor_view.h"
#include "gui_qt/invoice_list_actions.h"
#include "gui_qt/invoice_preview.h"
#include "gui_qt/invoice_table_model.h"
#include "gui_qt/invoice_view.h"
#include "logic/clock.h"
#include "support/fixtures.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QToolBar>
#include <QTabWidget>
#include <QToolButton>

using namespace tarvalo;
using namespace tarvalo::gui;
using Kind = ScriptedPrompts::Kind;

namespace {

class KeyboardActions : public test::ShellTest {};

TEST_F(KeyboardActions, ThePreviewExportsAPdfByTabAndSpaceAndByItsShortcut) {
    Session s = get_db();
    const test::FixtureSet set = test::insert_fixture_set(s);
    InvoicePreviewDialog dialog(set.invoices.at(test::InvoiceKind::Mixed).id);
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));

    // Tab from wherever the focus starts comes to "Eksportuj PDF"; Space presses it.
    QToolButton *pdf = nullptr;
    for (QAction *a : dialog.tool_bar()->actions()) {
        if (a->text().remove(QLatin1Char('&')) == QStringLiteral("Eksportuj PDF"))
            pdf = qobject_cast<QToolButton *>(dialog.tool_bar()->widgetForAction(a));
    }
    ASSERT_NE(pdf, nullptr);
    EXPECT_EQ(pdf->toolTip(), QStringLiteral("Eksportuj PDF (Ctrl+E)"));
    for (int i = 0; i < 12 && QApplication::focusWidget() != pdf; ++i) QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &dialog, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), pdf);
    QTest::keyClick(pdf, Qt::Key_Space);
    ASSERT_EQ(prompts_.shown.size(), 1);
    EXPECT_EQ(prompts_.last()->kind, Kind::SaveFile);
    EXPECT_EQ(prompts_.last()->title, QStringLiteral("Zapisz PDF"));
    EXPECT_EQ(prompts_.last()->filter, QStringLiteral("Pliki PDF (*.pdf)"));

    // The shortcuts reach the same actions from the page itself.
    prompts_.clear();
    QTest::keyClick(dialog.tabs()->currentWidget(), Qt::Key_E, Qt::ControlModifier);
    QTest::keyClick(dialog.tabs()->currentWidget(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_EQ(prompts_.shown.size(), 2);
    EXPECT_EQ(prompts_.shown[0].title, QStringLiteral("Zapisz PDF"));
    EXPECT_EQ(prompts_.shown[1].title, QStringLiteral("Zapisz XML"));
    EXPECT_EQ(prompts_.shown[1].filter, QStringLiteral("Pliki XML (*.xml)"));
}

TEST_F(KeyboardActions, AListAddsWithInsEditsWithF2AndSearchesWithCtrlF) {
    {
        Session s = get_db();
        Invoice inv;
        inv.number = QStringLiteral("FV/1/2027");
        inv.category = InvoiceCategory::SALES;
        inv.date_issue = QDateTime(clock::today(), QTime(9, 0));  // within the list's default period
        s.insert(inv);
        s.commit();
    }
    InvoiceListActions &actions = invoice_list_actions();
    const InvoiceListActions kept = actions;
    struct Restore {
        InvoiceListActions &a;
        InvoiceListActions kept;
        ~Restore() { a = kept; }
    } restore{actions, kept};
    std::vector<std::pair<InvoiceEditorMode, qint64>> opened;
    std::vector<std::pair<qint64, int>> previewed;
    actions.open_editor = [&](QWidget *, InvoiceCategory, InvoiceEditorMode mode, qint64 id) {
        opened.push_back({mode, id});
        return false;
    };
    actions.open_preview = [&](QWidget *, qint64 id, int tab) { previewed.push_back({id, tab}); };
    InvoiceView v(InvoiceCategory::SALES);
    v.show();
    QApplication::setActiveWindow(&v);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&v));
    v.table()->setFocus();
    v.table()->setCurrentIndex(v.table()->model()->index(0, 0));
    const qint64 id = v.model()->get_invoice(0)->id;

    QTest::keyClick(v.table(), Qt::Key_F2);
    QTest::keyClick(v.table(), Qt::Key_Return);
    QTest::keyClick(v.table(), Qt::Key_Insert);
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0], std::make_pair(InvoiceEditorMode::Edit, id));
    EXPECT_EQ(opened[1], std::make_pair(InvoiceEditorMode::New, qint64(0)));
    ASSERT_EQ(previewed.size(), 1u);
    EXPECT_EQ(previewed[0], std::make_pair(id, 0));
    EXPECT_TRUE(v.add_button()->toolTip().endsWith(QStringLiteral("(Ins)")));

    QTest::keyClick(v.table(), Qt::Key_F, Qt::ControlModifier);
    auto *search = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    ASSERT_NE(search, nullptr);
    EXPECT_EQ(search->toolTip(), QStringLiteral("Szukaj (Ctrl+F)"));
}

TEST_F(KeyboardActions, TheContractorListOpensItsFormWithIns) {
    ContractorView v;
    v.show();
    QApplication::setActiveWindow(&v);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&v));
    bool opened = false;
    test::on_next_modal<ContractorDialog>([&](ContractorDialog *d) {
        opened = true;
        d->reject();
    });
    QTest::keyClick(&v, Qt::Key_Insert);
    EXPECT_TRUE(opened);
}

}  // namespace
