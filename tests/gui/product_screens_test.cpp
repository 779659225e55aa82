// The products screen and the product picker.
#include "database/database.h"
#include "database/models.h"
#include "gui/modal_helper.h"
#include "gui/screen_texts.h"
#include "gui_qt/product_dialog.h"
#include "gui_qt/product_selector.h"
#include "gui_qt/utils/prompts.h"
#include "gui_qt/warehouse_view.h"
#include "support/test_env.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

using namespace tarvalo;
using namespace tarvalo::gui;
using Kind = ScriptedPrompts::Kind;

namespace {

// Exercises the product list, form and picker on a database of their own, checking table cells as
// well as stored rows. A modal form blocks the call that opens it, so its handler has to be
// registered before add_product(), edit_product() or add_new_product() runs. Message boxes are
// answered from prompts.answers and recorded for later checks. Rows written by stored() bypass the
// screens, so a view that is already open lists them only after load_data().
void fill_next_product_form(const QMap<QString, QString> &texts) {
    // The texts are captured by value because the handler runs after this function has returned.
    test::on_next_modal<ProductDialog>([texts](ProductDialog *d) {
        // QMap iterates in key order, not in the order written by the caller: nameEdit, skuEdit,
        // netEdit are filled as nameEdit, netEdit, skuEdit. Each key must be the object name of a
        // line edit in the form, as findChild() returns null otherwise.
        for (auto it = texts.begin(); it != texts.end(); ++it) {
            // One user edit per field (key clicks cannot carry Polish letters).
            QLineEdit *e = d->findChild<QLineEdit *>(it.key());
            // setText() resets the modified flag and does not emit textEdited, so both are
            // supplied afterwards, in this order, to look like typing.
            e->setText(it.value());
            e->setModified(true);
            emit e->textEdited(it.value());
        }
        d->accept();
    });
}

// Reads through a new session, so changes still uncommitted in another session do not count.
std::vector<Product> all_products() { return get_db().select<Product>(); }

Product stored(const QString &name, const QString &sku, double net, OptReal rate) {
    Session s = get_db();
    Product p;
    p.name = name;
    p.sku = sku;
    p.net_price = net;
    p.vat_rate = rate;
    // insert() fills in p.id, which callers pass on to edit_product() and delete_product().
    // gross_price stays unset here.
    s.insert(p);
    s.commit();
    return p;
}

class ProductScreens : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture object for each test, so no products or recorded boxes carry
    // over from one test to the next.
    std::unique_ptr<test::TempDataDir> data = test::fresh_database();
    ScriptedPrompts prompts;
};

TEST_F(ProductScreens, ScreenAndPickerTextsInOrder) {
    WarehouseView view;
    EXPECT_EQ(test::screen_texts(&view), "Towary | ~ | Dodaj towar");
    EXPECT_EQ(test::header_texts(view.table()), "Nazwa | SKU | PKWiU | Cena Netto | VAT | Jednostka");

    ProductSelector picker;
    EXPECT_EQ(test::screen_texts(&picker), "Szukaj: | + Dodaj nowy towar | ~ | Anuluj | Wybierz");
    EXPECT_EQ(test::header_texts(picker.table()), "Nazwa | Indeks/SKU | PKWiU | Cena Netto | JM");
    EXPECT_EQ(picker.table()->horizontalHeader()->sectionResizeMode(0), QHeaderView::Stretch);
}

TEST_F(ProductScreens, AddedProductIsStoredAndListed) {
    WarehouseView view;
    fill_next_product_form({{"nameEdit", "Śruba"}, {"purchaseEdit", "10"}});
    view.add_product();
    const auto products = all_products();
    ASSERT_EQ(products.size(), 1u);
    EXPECT_EQ(products[0].name, QStringLiteral("Śruba"));
    EXPECT_DOUBLE_EQ(products[0].net_price, 10.0);
    // Only the purchase price was entered: the net price follows it at 10, and the preset 23% rate
    // gives 10 × 1.23 = 12.3. The tolerance absorbs binary rounding.
    EXPECT_NEAR(*products[0].gross_price, 12.3, 1e-9);
    EXPECT_DOUBLE_EQ(*products[0].vat_rate, 0.23);
    EXPECT_FALSE(products[0].is_gross_mode);

    stored(QStringLiteral("Bez stawki"), QStringLiteral("AB-1"), 5.555, std::nullopt);
    view.load_data();
    QStringList row0, row1;
    for (int c = 0; c < 6; ++c) {
        row0 << view.table()->item(0, c)->text();
        row1 << view.table()->item(1, c)->text();
    }
    EXPECT_EQ(row0, (QStringList{"Śruba", "-", "-", "10,00", "23%", "szt."}));
    // Covers the fallbacks: 5.555 is shown as 5,56, a missing rate as 0% and an empty PKWiU as a
    // dash.
    EXPECT_EQ(row1, (QStringList{"Bez stawki", "AB-1", "-", "5,56", "0%", "szt."}));
}

TEST_F(ProductScreens, NumberThatIsNotANumberIsRefusedInTheOpenFormAndStoresNothing) {
    WarehouseView view;
    bool stayed_open = false;
    QString kept;
    // The results are copied out by reference because the checks run after add_product() returns.
    // The refused accept() leaves the form open, so reject() is needed to end its modal loop.
    test::on_next_modal<ProductDialog>([&](ProductDialog *d) {
        d->findChild<QLineEdit *>(QStringLiteral("nameEdit"))->setText(QStringLiteral("Zły"));
        d->findChild<QLineEdit *>(QStringLiteral("netEdit"))->setText(QStringLiteral("12x"));
        d->accept();
        stayed_open = d->isVisible();
        kept = d->findChild<QLineEdit *>(QStringLiteral("nameEdit"))->text();
        d->reject();
    });
    view.add_product();
    EXPECT_TRUE(stayed_open);
    EXPECT_EQ(kept, QStringLiteral("Zły"));
    ASSERT_NE(prompts.last(), nullptr);
    EXPECT_EQ(prompts.last()->kind, Kind::Warning);
    EXPECT_EQ(prompts.last()->title, QStringLiteral("Błąd zapisu"));
    EXPECT_TRUE(all_products().empty());
}

TEST_F(ProductScreens, ProductOnAnInvoiceItemCannotBeDeletedUntilRenamed) {
    const Product p = stored(QStringLiteral("Usługa"), {}, 100.0, 0.23);
    {
        Session s = get_db();
        InvoiceItem item;
        // The item is tied to the product by equal name alone; no product id is set. That is why
        // renaming the product later makes it deletable.
        item.product_name = QStringLiteral("Usługa");
        s.insert(item);
        s.commit();
    }
    WarehouseView view;
    view.delete_product(p.id);
    EXPECT_TRUE(prompts.saw(Kind::Warning, QStringLiteral("Błąd"), QStringLiteral("Nie można usunąć: Towar użyty w 1 pozycjach!")));
    EXPECT_EQ(all_products().size(), 1u);

    // Only the name is edited, so the price of 100 must come through the save unchanged.
    fill_next_product_form({{"nameEdit", "Usługa 2"}});
    view.edit_product(p.id);
    EXPECT_EQ(all_products()[0].name, QStringLiteral("Usługa 2"));
    EXPECT_DOUBLE_EQ(all_products()[0].net_price, 100.0);

    prompts.clear();
    prompts.answers = {true};
    view.delete_product(p.id);
    EXPECT_TRUE(prompts.saw(Kind::Question, QStringLiteral("Potwierdź"), QStringLiteral("Czy usunąć towar Usługa 2?")));
    EXPECT_TRUE(all_products().empty());
    EXPECT_EQ(view.table()->rowCount(), 0);
}

TEST_F(ProductScreens, PickerSearchesNameSkuAndPkwiuIgnoringCase) {
    stored(QStringLiteral("Młotek"), QStringLiteral("NARZ-0042"), 30.0, 0.23);
    stored(QStringLiteral("Gwoździe"), QStringLiteral("GW-1"), 5.0, 0.23);
    ProductSelector picker;
    EXPECT_EQ(picker.windowTitle(), QStringLiteral("Wybierz Produkt"));
    EXPECT_EQ(picker.search_field()->placeholderText(), QStringLiteral("Szukaj produktu..."));
    EXPECT_EQ(picker.table()->rowCount(), 2);
    // Matches inside NARZ-0042, so the search takes any part of the SKU, in either case.
    picker.search_field()->setText(QStringLiteral("rz-00"));
    ASSERT_EQ(picker.table()->rowCount(), 1);
    EXPECT_EQ(picker.table()->item(0, 0)->text(), QStringLiteral("Młotek"));
    EXPECT_EQ(picker.table()->item(0, 3)->text(), QStringLiteral("30,00"));
    // The capital Ź has to match the stored ź, which case folding limited to ASCII would miss.
    picker.search_field()->setText(QStringLiteral("GWOŹ"));
    ASSERT_EQ(picker.table()->rowCount(), 1);
    EXPECT_EQ(picker.table()->item(0, 0)->text(), QStringLiteral("Gwoździe"));
    picker.search_field()->clear();
    EXPECT_EQ(picker.table()->rowCount(), 2);

    // Rows follow the order of insertion here: by name, Gwoździe would stand before Młotek.
    picker.table()->setCurrentCell(1, 0);
    picker.choose();
    EXPECT_EQ(picker.result(), QDialog::Accepted);
    ASSERT_TRUE(picker.selected_product());
    EXPECT_EQ(picker.selected_product()->name, QStringLiteral("Gwoździe"));
}

TEST_F(ProductScreens, PickerWithoutARowClosesWithoutAProduct) {
    stored(QStringLiteral("Młotek"), QStringLiteral("M"), 30.0, 0.23);
    ProductSelector picker;
    picker.search_field()->setText(QStringLiteral("brak takiego"));  // no match: nothing is highlighted
    ASSERT_EQ(picker.table()->rowCount(), 0);
    picker.choose();
    EXPECT_EQ(picker.result(), QDialog::Rejected);
    EXPECT_FALSE(picker.selected_product());
}

TEST_F(ProductScreens, PickerCreatesAndReturnsANewProduct) {
    stored(QStringLiteral("Młotek"), QStringLiteral("M"), 30.0, 0.23);
    ProductSelector picker;
    // This filter would hide the new product too, so the picker has to clear it before it can
    // highlight the new row.
    picker.search_field()->setText(QStringLiteral("nic takiego"));
    fill_next_product_form({{"nameEdit", "Piła"}, {"skuEdit", "P-1"}, {"netEdit", "40"}});
    picker.add_new_product();
    EXPECT_EQ(picker.result(), QDialog::Accepted);
    ASSERT_TRUE(picker.selected_product());
    EXPECT_EQ(picker.selected_product()->name, QStringLiteral("Piła"));
    EXPECT_GT(picker.selected_product()->id, 0);
    EXPECT_TRUE(picker.search_field()->text().isEmpty());
    EXPECT_EQ(picker.table()->rowCount(), 2);
    EXPECT_EQ(picker.table()->item(picker.table()->currentRow(), 0)->text(), QStringLiteral("Piła"));
    const auto products = all_products();  // committed: another session sees it
    ASSERT_EQ(products.size(), 2u);
    EXPECT_EQ(products[1].sku, QStringLiteral("P-1"));
    // 40 net at the preset 23% gives 40 × 1.23 = 49.2.
    EXPECT_NEAR(*products[1].gross_price, 49.2, 1e-9);
}

TEST_F(ProductScreens, EnterEditsTheCurrentRowAndDeleteAsksFirst) {
    stored(QStringLiteral("Wkręt"), QStringLiteral("W-1"), 1.0, 0.23);
    stored(QStringLiteral("Śruba"), QStringLiteral("S-1"), 2.0, 0.23);
    WarehouseView view;
    view.show();
    QTableWidget *t = view.table();
    // Comparing by code point would put Ś above W and so Śruba first when descending. Polish
    // collation leaves Śruba in row 1, the row selected below.
    t->sortByColumn(0, Qt::DescendingOrder);  // Wkręt before Śruba in Polish order
    t->setFocus();
    t->selectRow(1);
    QString opened;
    test::on_next_modal<ProductDialog>([&](ProductDialog *d) {
        opened = d->findChild<QLineEdit *>(QStringLiteral("nameEdit"))->text();
        d->reject();
    });
    QTest::keyClick(t, Qt::Key_Enter);
    EXPECT_EQ(opened, QStringLiteral("Śruba"));

    // Answers are used up in order: the first Delete is declined and keeps both products, the
    // second is confirmed.
    prompts.answers = {false, true};
    QTest::keyClick(t, Qt::Key_Delete);
    EXPECT_TRUE(prompts.saw(Kind::Question, QStringLiteral("Potwierdź"), QStringLiteral("Czy usunąć towar Śruba?")));
    EXPECT_EQ(all_products().size(), 2u);
    // Selects the row again so that the second Delete does not depend on the selection left by the
    // declined one.
    t->selectRow(1);
    QTest::keyClick(t, Qt::Key_Delete);
    const auto left = all_products();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].name, QStringLiteral("Wkręt"));
}

}  // namespace
