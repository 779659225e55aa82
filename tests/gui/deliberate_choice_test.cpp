// Choices in tables and forms change only when the user means them: the mouse
// wheel over an unfocused combo or date field and the page keys in a combo
// leave the value where it was.
#include "gui/invoice_dialog_fixture.h"

#include <QApplication>
#include <QDateEdit>
#include <QTabWidget>
#include <QTextEdit>
#include <QWheelEvent>
#include <functional>

using namespace tarvalo;
using namespace tarvalo::gui;

namespace {

class DeliberateChoice : public test::InvoiceDialogTest {};

void turn_wheel(QWidget *w, int steps) {
    const QPointF at(w->width() / 2.0, w->height() / 2.0);
    QWheelEvent event(at, w->mapToGlobal(at), QPoint(), QPoint(0, -120 * steps), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &event);
}

TEST_F(DeliberateChoice, TheWheelAndThePageKeysLeaveALinesRateAndTheFormsChoices) {
    add_company();
    InvoiceDialog d;
    const int row = add_line(d, QStringLiteral("Usługa"), QStringLiteral("1"), QStringLiteral("1000"));
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    QComboBox *vat = items(d)->vat_combo(row);
    ASSERT_EQ(vat->currentText(), QStringLiteral("23%"));
    const QString gross = d.main_tab()->gross_label()->text();
    QDateEdit *issue = d.main_tab()->issue_date_edit();
    const QDate issued = issue->date();

    struct Choice {
        const char *name;
        QWidget *widget;
        std::function<QString()> value;
    };
    const Choice choices[] = {
        {"VAT %", vat, [vat] { return vat->currentText(); }},
        {"GTU", items(d)->gtu_combo(row), [&d, row] { return items(d)->gtu_combo(row)->currentText(); }},
        {"price mode", d.main_tab()->price_mode_combo(), [&d] { return d.main_tab()->price_mode_combo()->currentText(); }},
        {"currency", d.main_tab()->currency_combo(), [&d] { return d.main_tab()->currency_combo()->currentText(); }},
        {"issue date", issue, [issue] { return issue->date().toString(Qt::ISODate); }},
    };
    d.main_tab()->notes_edit()->setFocus();
    for (const Choice &c : choices) {
        SCOPED_TRACE(c.name);
        const QString before = c.value();
        // The wheel does not hand the control the focus, so a turn over it only scrolls.
        EXPECT_EQ(c.widget->focusPolicy(), Qt::StrongFocus);
        ASSERT_FALSE(c.widget->hasFocus());
        turn_wheel(c.widget, 1);
        turn_wheel(c.widget, -3);
        EXPECT_EQ(c.value(), before);
    }
    for (QComboBox *combo : {vat, items(d)->gtu_combo(row), d.main_tab()->price_mode_combo()}) {
        SCOPED_TRACE(combo->objectName().toStdString());
        const QString before = combo->currentText();
        combo->setFocus();
        for (auto modifiers : {Qt::NoModifier, Qt::ControlModifier}) {
            QTest::keyClick(combo, Qt::Key_PageDown, modifiers);
            QTest::keyClick(combo, Qt::Key_PageUp, modifiers);
            QTest::keyClick(combo, Qt::Key_PageDown, modifiers);
        }
        EXPECT_EQ(combo->currentText(), before);
    }
    EXPECT_EQ(vat->currentText(), QStringLiteral("23%"));
    EXPECT_EQ(d.main_tab()->gross_label()->text(), gross);
    EXPECT_EQ(issue->date(), issued);

    // A deliberate choice still works: the focused selector follows the arrow keys and the wheel.
    vat->setFocus();
    QTest::keyClick(vat, Qt::Key_Down);
    EXPECT_NE(vat->currentText(), QStringLiteral("23%"));
    const QString chosen = vat->currentText();
    turn_wheel(vat, -1);
    EXPECT_NE(vat->currentText(), chosen);
}

TEST_F(DeliberateChoice, CtrlPageDownInARateCellGoesToTheTabsNotToTheRate) {
    add_company();
    InvoiceDialog d;
    const int row = add_line(d, QStringLiteral("Usługa"), QStringLiteral("1"), QStringLiteral("1000"));
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    QComboBox *vat = items(d)->vat_combo(row);
    vat->setFocus();
    QTest::keyClick(vat, Qt::Key_PageDown, Qt::ControlModifier);
    EXPECT_EQ(vat->currentText(), QStringLiteral("23%"));
    EXPECT_EQ(d.tabs()->currentIndex(), 1);  // the key went on to the tab widget around the table
}

}  // namespace
