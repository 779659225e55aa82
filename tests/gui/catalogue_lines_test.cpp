// Lines from the catalogue without the mouse's right button: the visible
// "Dodaj z katalogu", the picker's Enter taking the highlighted match, and the
// name cell completing from the catalogue as one types.
#include "gui/invoice_dialog_fixture.h"
#include "gui/modal_helper.h"
#include "gui_qt/product_selector.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QTableWidget>

using namespace tarvalo;
using namespace tarvalo::gui;

namespace {

class CatalogueLines : public test::InvoiceDialogTest {
protected:
    void add_products() {
        Session s = get_db();
        for (const auto &[name, sku, net, rate, rate_name] :
             {std::tuple{"Śruba M8", "S-8", 2.5, 0.23, "23%"}, std::tuple{"Książka o podatkach", "K-1", 40.0, 0.05, "5%"},
              std::tuple{"Szkolenie BHP", "SZ-1", 300.0, 0.0, "zw"}}) {
            Product p;
            p.name = QString::fromUtf8(name);
            p.sku = QString::fromUtf8(sku);
            p.net_price = net;
            p.vat_rate = rate;
            p.vat_rate_name = QString::fromUtf8(rate_name);
            p.unit = QStringLiteral("szt.");
            s.insert(p);
        }
        s.commit();
    }
};

TEST_F(CatalogueLines, SearchAndEnterInThePickerAddTheHighlightedMatch) {
    add_company();
    add_products();
    const struct {
        const char *typed;
        int downs;  // Down presses in the search field after typing
        int picked;  // the picker's row Enter takes
    } cases[] = {
        {"podatk", 0, 0},  // the only match, highlighted without a click
        {"", 0, 0},        // the first of several
        {"", 2, 2},        // Down walks the matches from the search field
        {"", 5, 2},        // and stops at the last
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.typed) + " down " + std::to_string(c.downs));
        InvoiceDialog d;
        d.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
        QString highlighted;
        test::on_next_modal<ProductSelector>([&](ProductSelector *picker) {
            QTest::keyClicks(picker->search_field(), QString::fromUtf8(c.typed));
            for (int i = 0; i < c.downs; ++i) QTest::keyClick(picker->search_field(), Qt::Key_Down);
            if (QTableWidgetItem *item = picker->table()->item(c.picked, 0)) highlighted = item->text();
            EXPECT_EQ(picker->table()->currentRow(), c.picked);
            QTest::keyClick(picker->search_field(), Qt::Key_Return);
            if (picker->isVisible()) picker->reject();  // nothing taken: the case fails below
        });
        d.main_tab()->catalogue_button()->click();
        ASSERT_EQ(items(d)->rowCount(), 1);
        EXPECT_FALSE(highlighted.isEmpty());
        EXPECT_EQ(cell(d, 0, InvoiceItemsTable::Name), highlighted);
        if (std::string(c.typed) == "podatk") {
            EXPECT_EQ(highlighted, QStringLiteral("Książka o podatkach"));
        }
    }
}

TEST_F(CatalogueLines, TheNameCellCompletesFromTheCatalogueAndFillsTheLine) {
    add_company();
    add_products();
    InvoiceDialog d;
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    QApplication::setActiveWindow(&d);
    InvoiceItemsTable *table = items(d);
    table->setFocus();
    QTest::keyClick(table, Qt::Key_Insert);  // Ins adds an empty line and goes to its name
    ASSERT_EQ(table->rowCount(), 1);
    ASSERT_EQ(table->currentColumn(), int(InvoiceItemsTable::Name));
    table->editItem(table->item(0, InvoiceItemsTable::Name));
    auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    ASSERT_NE(editor->completer(), nullptr);
    QTest::keyClicks(editor, QStringLiteral("podat"));  // from the middle of the name
    QCompleter *completer = editor->completer();
    ASSERT_EQ(completer->completionCount(), 1);
    EXPECT_EQ(completer->currentCompletion(), QStringLiteral("Książka o podatkach"));
    QTest::keyClick(completer->popup(), Qt::Key_Down);
    QTest::keyClick(completer->popup(), Qt::Key_Return);
    QTest::keyClick(editor, Qt::Key_Return);
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    EXPECT_EQ(cell(d, 0, InvoiceItemsTable::Name), QStringLiteral("Książka o podatkach"));
    EXPECT_EQ(cell(d, 0, InvoiceItemsTable::Sku), QStringLiteral("K-1"));
    EXPECT_EQ(table->vat_combo(0)->currentText(), QStringLiteral("5%"));
    EXPECT_EQ(cell(d, 0, InvoiceItemsTable::Price), QStringLiteral("40.00"));
    EXPECT_EQ(cell(d, 0, table->value_column()), QStringLiteral("42,00"));
    // A name the catalogue does not know stays as typed.
    EXPECT_FALSE(table->fill_from_catalogue(0, QStringLiteral("Nieznany")));
}

}  // namespace
