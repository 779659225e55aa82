// The editor on a laptop and a small screen, and what it does with the keys:
// it fits the screen with the totals and the buttons in view, asks before a
// changed form is thrown away, moves on with Enter and saves with Ctrl+S.
#include "gui/invoice_dialog_fixture.h"
#include "gui/modal_helper.h"
#include "gui_qt/invoice_list_actions.h"
#include "gui_qt/invoice_view.h"
#include "gui_qt/utils/geometry.h"
#include "gui_qt/utils/settings.h"

#include <QApplication>
#include <QTabWidget>
#include <QTextEdit>

using namespace tarvalo;
using namespace tarvalo::gui;

namespace {

// An empty subclass gives these tests their own suite name in GoogleTest while they share the
// fixture's helpers, such as add_company, add_line, items and the prompts_ recorder. Each TEST_F
// runs on a new fixture object.
class InvoiceEditorFrame : public test::InvoiceDialogTest {};

// Describes a single monitor with its corner at the origin, so fit_to can be tried on any size
// without such a screen being attached.
ScreenLayout screen_of(int width, int height) {
    ScreenLayout layout;
    layout.primary = QRect(0, 0, width, height);
    layout.screens << layout.primary;
    return layout;
}

// Shown whole: not clipped by a scrolled area or the window's edge.
bool in_view(QWidget *w) {
    // isVisible alone stays true for a widget scrolled out of sight, so the visible region must
    // also span the widget's whole rectangle. The last condition maps that rectangle to window
    // coordinates and checks that it lies inside the window.
    return w->isVisible() && w->visibleRegion().boundingRect() == w->rect() &&
           w->window()->rect().contains(QRect(w->mapTo(w->window(), QPoint(0, 0)), w->size()));
}

TEST_F(InvoiceEditorFrame, FitsTheScreenWithTotalsAndButtonsInViewWhileTheLinesScroll) {
    add_company();
    {
        // A size stored on a large monitor does not come back on a small screen.
        InvoiceDialog big;
        big.resize(1500, 1000);
        big.done(QDialog::Rejected);
    }
    for (const QSize screen : {QSize(1366, 768), QSize(800, 600)}) {
        SCOPED_TRACE(std::to_string(screen.width()) + "x" + std::to_string(screen.height()));
        InvoiceDialog d;
        // The layout is passed in before the lines are added and the dialog is shown, so what
        // follows depends on the given size, not on the test machine's monitor.
        d.fit_to(screen_of(screen.width(), screen.height()));
        for (int i = 0; i < 25; ++i) add_line(d, QStringLiteral("Pozycja %1").arg(i), QStringLiteral("1"), QStringLiteral("10"));
        d.show();
        // A window that is not yet exposed has no visible region to compare, so the test stops
        // here if the wait times out. The event pass after it lets pending layout work finish
        // before anything is measured.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
        QApplication::processEvents();
        // A layout cannot be squeezed below its minimum hint, so a hint larger than the screen
        // would make every later fit impossible.
        EXPECT_LE(d.minimumSizeHint().width(), screen.width());
        EXPECT_LE(d.minimumSizeHint().height(), screen.height());
        // frameGeometry includes the title bar and borders, which also have to stay on the screen.
        EXPECT_TRUE(QRect(QPoint(0, 0), screen).contains(d.frameGeometry())) << d.frameGeometry().width() << "x"
                                                                             << d.frameGeometry().height();
        // The list type is spelled out because buttons and labels are different pointer types,
        // from which no common element type would be deduced.
        for (QWidget *w : std::initializer_list<QWidget *>{d.save_button(), d.cancel_button(), d.main_tab()->gross_label(),
                                                           d.main_tab()->net_label()}) {
            EXPECT_TRUE(in_view(w)) << w->objectName().toStdString();
        }
        // The save button and the gross total must stay in view whichever tab is in front,
        // although the label is reached through main_tab().
        for (int tab = 0; tab < d.tabs()->count(); ++tab) {
            d.tabs()->setCurrentIndex(tab);
            QApplication::processEvents();
            EXPECT_TRUE(in_view(d.save_button())) << "tab " << tab;
            EXPECT_TRUE(in_view(d.main_tab()->gross_label())) << "tab " << tab;
        }
        // 25 lines of 10 net make 250.00, and 23% VAT adds 57.50, giving 307.50.
        EXPECT_EQ(d.main_tab()->gross_label()->text(), QStringLiteral("Brutto: 307,50 zł"));
    }
}

TEST_F(InvoiceEditorFrame, AChangedFormAsksBeforeItIsThrownAway) {
    add_company();
    const struct {
        const char *name;
        std::function<void(InvoiceDialog &)> change;  // none: the form as loaded
        std::function<void(InvoiceDialog &)> leave;
    } cases[] = {
        {"Escape on a new form", nullptr, [](InvoiceDialog &d) { QTest::keyClick(&d, Qt::Key_Escape); }},
        {"Escape after a line",
         [](InvoiceDialog &d) { add_line(d, QStringLiteral("Usługa"), QStringLiteral("1"), QStringLiteral("100")); },
         [](InvoiceDialog &d) { QTest::keyClick(&d, Qt::Key_Escape); }},
        {"Anuluj after a remark", [](InvoiceDialog &d) { d.main_tab()->notes_edit()->setPlainText(QStringLiteral("Pilne")); },
         [](InvoiceDialog &d) { d.cancel_button()->click(); }},
        {"closing after a line", [](InvoiceDialog &d) { add_line(d, QStringLiteral("Usługa"), QStringLiteral("1"), QStringLiteral("100")); },
         [](InvoiceDialog &d) { d.close(); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        InvoiceDialog d;
        d.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
        // A case built with nullptr holds an empty std::function, which tests false and would
        // throw if called.
        if (c.change) c.change(d);
        // Cleared after the change and before leaving, so the count below covers only prompts
        // raised by the attempt to leave.
        prompts_.clear();
        prompts_.answers = {false};  // "Nie": keep editing
        c.leave(d);
        // An unchanged form closes at once, so the refusal queued above must not be needed.
        if (!c.change) {
            EXPECT_TRUE(prompts_.shown.isEmpty());
            EXPECT_FALSE(d.isVisible());
            continue;
        }
        // The count is asserted first because last() is dereferenced on the next line.
        ASSERT_EQ(prompts_.shown.size(), 1);
        EXPECT_EQ(prompts_.last()->title, QStringLiteral("Odrzucić zmiany?"));
        EXPECT_TRUE(d.isVisible());
        // Read while the form is still open and compared after it closes. The dialog lives on the
        // stack, so its widgets can still be read once it is hidden.
        const QString gross = d.main_tab()->gross_label()->text();
        prompts_.answers = {true};  // "Tak": throw it away
        // The same way out is taken a second time: one refusal must not block a later attempt.
        c.leave(d);
        EXPECT_FALSE(d.isVisible());
        EXPECT_EQ(d.result(), QDialog::Rejected);
        EXPECT_EQ(d.main_tab()->gross_label()->text(), gross);
    }
}


TEST_F(InvoiceEditorFrame, AStoredInvoiceAsksOnlyOnceSomethingChanged) {
    add_company();
    const Contractor buyer = add_contractor(QStringLiteral("Odbiorca"), QStringLiteral("1111111111"));
    qint64 id = 0;
    {
        InvoiceDialog d;
        d.select_contractor(buyer);
        add_line(d, QStringLiteral("Usługa"), QStringLiteral("1"), QStringLiteral("100"));
        d.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
        // The key goes to a text field rather than the dialog, so the shortcut has to work while
        // the user is typing.
        QTest::keyClick(d.main_tab()->place_edit(), Qt::Key_S, Qt::ControlModifier);  // Ctrl+S saves
        // If the save is refused, the last prompt's text is printed as the reason. The conditional
        // covers the case where no prompt was shown and last() is null.
        ASSERT_EQ(d.result(), QDialog::Accepted) << (prompts_.last() ? prompts_.last()->text.toStdString() : "");
        id = d.saved_id().value();
    }
    prompts_.clear();
    const struct {
        const char *name;
        std::function<void(InvoiceDialog &)> change;
        bool asks;
    } cases[] = {
        {"as loaded", [](InvoiceDialog &) {}, false},
        {"another rate", [](InvoiceDialog &d) { items(d)->select_rate(0, QStringLiteral("8%")); }, true},
        {"a line's description", [](InvoiceDialog &d) { items(d)->item(0, InvoiceItemsTable::Name)->setToolTip(QStringLiteral("x")); }, true},
        {"another contractor",
         [this](InvoiceDialog &d) { d.select_contractor(add_contractor(QStringLiteral("Inny"), QStringLiteral("2222222222"))); }, true},
        {"a payment's amount", [](InvoiceDialog &d) { d.payments_tab()->rows().first()->amount_edit()->setText(QStringLiteral("1,00")); }, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case reopens the stored invoice by its id in a new dialog, so edits made to the
        // form in one case are not carried into the next.
        InvoiceDialog d(nullptr, InvoiceCategory::SALES, id);
        d.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
        // Events queued while loading run before the change is made, so the "as loaded" case
        // judges a settled form.
        QApplication::processEvents();
        c.change(d);
        prompts_.clear();
        prompts_.answers = {false};
        QTest::keyClick(&d, Qt::Key_Escape);
        EXPECT_EQ(prompts_.shown.size(), c.asks ? 1 : 0);
        // The queued answer is "no", so the dialog stays open exactly in the cases that ask.
        EXPECT_EQ(d.isVisible(), c.asks);
        // hide() takes the window down without going through reject() or a close event, so the
        // changed form raises no second question.
        d.hide();
    }
}

TEST_F(InvoiceEditorFrame, EnterMovesOnAndOnlyTheSaveKeysSave) {
    add_company();
    const Contractor buyer = add_contractor(QStringLiteral("Odbiorca"), QStringLiteral("1111111111"));
    InvoiceDialog d;
    d.select_contractor(buyer);
    // No invoice list opens this dialog, so the test switches the send offer on itself before
    // Ctrl+Enter is tried.
    d.set_send_offered(true);
    add_line(d, QStringLiteral("A"), QStringLiteral("1"), QStringLiteral("10"));
    // A second line gives Enter a next row to move to in the table step below.
    add_line(d, QStringLiteral("B"), QStringLiteral("1"), QStringLiteral("20"));
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    // In a field Enter goes to the next one; the form stays open.
    QLineEdit *place = d.main_tab()->place_edit();
    place->setFocus();
    QTest::keyClick(place, Qt::Key_Return);
    EXPECT_TRUE(d.isVisible());
    // A QDialog's result is 0 until it is finished, and 0 is also Rejected. The visibility check
    // above is what shows that the form is still open.
    EXPECT_EQ(d.result(), 0);
    EXPECT_NE(QApplication::focusWidget(), place);
    // Losing the focus altogether would satisfy the previous check, so null is ruled out as well.
    EXPECT_NE(QApplication::focusWidget(), nullptr);
    // In the item table, Enter after typing a cell keeps the text and goes to the next row's cell.
    InvoiceItemsTable *table = items(d);
    table->setFocus();
    table->setCurrentCell(0, InvoiceItemsTable::Quantity);
    table->editItem(table->item(0, InvoiceItemsTable::Quantity));
    // editItem opens an editor widget inside the cell and gives it the focus. If that failed, the
    // keys below would go to the table itself, hence the assertion.
    QWidget *editor = QApplication::focusWidget();
    ASSERT_NE(editor, table);
    QTest::keyClicks(editor, QStringLiteral("3"));
    QTest::keyClick(editor, Qt::Key_Return);
    // Two passes, because work queued while the first one runs may wait for the next. Committing
    // the text and moving to the next cell must both be done before the checks.
    QApplication::processEvents();
    QApplication::processEvents();
    // The cell held 1, so "3" rather than "13" also shows that typing replaces the old text.
    EXPECT_EQ(table->item(0, InvoiceItemsTable::Quantity)->text(), QStringLiteral("3"));
    EXPECT_EQ(table->currentRow(), 1);
    EXPECT_EQ(table->currentColumn(), int(InvoiceItemsTable::Quantity));
    EXPECT_TRUE(d.isVisible());
    EXPECT_TRUE(prompts_.shown.isEmpty());
    // Ctrl+Enter saves and asks the list to send.
    QTest::keyClick(table, Qt::Key_Return, Qt::ControlModifier);
    ASSERT_EQ(d.result(), QDialog::Accepted) << (prompts_.last() ? prompts_.last()->text.toStdString() : "");
    EXPECT_TRUE(d.send_requested());
    EXPECT_TRUE(d.saved_id().has_value());
}


TEST_F(InvoiceEditorFrame, SaveAndSendFromTheListSendsTheStoredInvoiceOnlyForASender) {
    add_company();
    const Contractor buyer = add_contractor(QStringLiteral("Odbiorca"), QStringLiteral("1111111111"));
    InvoiceListActions &actions = invoice_list_actions();
    const InvoiceListActions kept = actions;
    // The destructor puts the shared actions back even when an ASSERT leaves the test early.
    // Without it the replaced handler would stay installed with a reference to the local vector
    // sent.
    struct Restore {
        InvoiceListActions &actions;
        const InvoiceListActions kept;
        ~Restore() { actions = kept; }
    } restore{actions, kept};
    std::vector<QString> sent;
    actions.send_to_ksef = [&](InvoiceView &, const Invoice &invoice) { sent.push_back(invoice.number); };
    // The vector is not cleared between the rounds, so the final count of one covers both users.
    for (const bool sender : {false, true}) {
        SCOPED_TRACE(sender ? "may send" : "may not send");
        InvoiceView v(InvoiceCategory::SALES);
        User u;
        u.username = QStringLiteral("anna");
        u.perm_send_ksef = sender;
        v.set_permissions(u);
        // Starts as the opposite of the expected value, so the check after the click fails if the
        // dialog's handler never runs.
        bool offered = !sender;
        // Registered before the add button is clicked, because a modal dialog holds that click
        // until it is closed. The handler fills in the form and closes it from inside.
        test::on_next_modal<InvoiceDialog>([&](InvoiceDialog *d) {
            offered = d->save_and_send_button()->isVisible();
            d->select_contractor(buyer);
            add_line(*d, QStringLiteral("Usługa"), QStringLiteral("1"), QStringLiteral("100"));
            // Both rounds save an invoice. Only the way of saving differs, so an entry in sent
            // comes from the send button, not from saving alone.
            if (offered) d->save_and_send_button()->click();
            else d->save_button()->click();
        });
        v.add_button()->click();
        EXPECT_EQ(offered, sender);
    }
    // front() on an empty vector is undefined, so the size is asserted before it is used.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_FALSE(sent.front().isEmpty());  // the stored invoice, with its number
}

}  // namespace
