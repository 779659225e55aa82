// The invoice editor's live behaviour: totals in both price modes, rates and
// reverse charge, the company's VAT status, a purchase supplier's effect, the
// catalogue and the line description.
#include "gui/invoice_dialog_fixture.h"
#include "gui/modal_helper.h"
#include "gui_qt/line_description_dialog.h"
#include "gui_qt/product_selector.h"

#include <QApplication>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QPlainTextEdit>
#include <QTableWidget>

using namespace tarvalo;
using namespace tarvalo::gui;

namespace {

// Like the other suites, it takes its database and helpers from the shared fixture. The class sits
// in an unnamed namespace, yet the tests after that namespace's closing brace can still name it,
// since its members stay visible for the rest of the file.
class InvoiceEditor : public test::InvoiceDialogTest {};

TEST_F(InvoiceEditor, TotalsFollowThePriceModeAndSkipUnreadableRows) {
    add_company();
    const struct {
        // The value column shows the line's gross amount in both modes. In net mode 2.5 x 10 =
        // 25.00 and 23% adds 5.75, giving 30.75. In gross mode 25.00 is already the total, and
        // 25.00 / 1.23 = 20.325... rounds to 20.33 net.
        const char *mode, *quantity, *price, *value, *net, *gross;
    } cases[] = {
        // A comma is the decimal point; net mode adds the rate, gross mode takes it out.
        {"Netto", "2,5", "10", "30,75", "Netto: 25,00 zł", "Brutto: 30,75 zł"},
        {"Brutto", "2,5", "10", "25,00", "Netto: 20,33 zł", "Brutto: 25,00 zł"},
        // Letters leave the row out of both totals; an empty price reads as 0.
        {"Netto", "dwa", "10", "0,00", "Netto: 0,00 zł", "Brutto: 0,00 zł"},
        {"Brutto", "3", "", "0,00", "Netto: 0,00 zł", "Brutto: 0,00 zł"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " " + c.quantity + " x " + c.price);
        InvoiceDialog d;
        // The mode is chosen before the line exists, so the price is read in that mode as typed
        // and no conversion takes part.
        choose_price_mode(d, QString::fromUtf8(c.mode));
        const int row = add_line(d, QStringLiteral("Usługa"), QString::fromUtf8(c.quantity), QString::fromUtf8(c.price));
        EXPECT_EQ(items(d)->vat_combo(row)->currentText(), QStringLiteral("23%"));
        EXPECT_EQ(cell(d, row, items(d)->value_column()), QString::fromUtf8(c.value));
        EXPECT_EQ(d.main_tab()->net_label()->text(), QString::fromUtf8(c.net));
        EXPECT_EQ(d.main_tab()->gross_label()->text(), QString::fromUtf8(c.gross));
    }
    // The totals are those saving stores: three lines of 0.333 net are lines of 0.33, net 0.99,
    // VAT 0.23 of that net (not 3 x 0.08, nor 0.999 x 1.23).
    InvoiceDialog d;
    // The price is written with a point here and quantities above with a comma: both are read as
    // the decimal separator.
    for (int i = 0; i < 3; ++i) add_line(d, QStringLiteral("Drobne"), QStringLiteral("1"), QStringLiteral("0.333"));
    // 0.99 x 0.23 = 0.2277, which rounds to 0.23 and gives 1.22. Rounding VAT for each line would
    // give 3 x 0.08 = 0.24, and the unrounded 0.999 x 1.23 = 1.22877; both end at 1.23.
    EXPECT_EQ(d.current_gross(), 1.22);
    EXPECT_EQ(d.main_tab()->net_label()->text(), QStringLiteral("Netto: 0,99 zł"));
    // Rounding the running VAT of 0.0759, 0.1518 and 0.2277 to 0.08, 0.15 and 0.23 leaves shares
    // of 0.08, 0.07 and 0.08. The lines then show 0.41, 0.40 and 0.41.
    EXPECT_EQ(cell(d, 0, items(d)->value_column()), QStringLiteral("0,41"));
    EXPECT_EQ(cell(d, 1, items(d)->value_column()), QStringLiteral("0,40"));  // its share of the VAT: the lines add up to 1.22
    // The currency code follows the totals; its rate shows only for a foreign currency.
    d.main_tab()->currency_combo()->setCurrentText(QStringLiteral("EUR"));
    // Changing the currency swaps only the code: the amount stays 1.22 and is not converted.
    EXPECT_EQ(d.main_tab()->gross_label()->text(), QStringLiteral("Brutto: 1,22 EUR"));
    // The dialog is never shown in this test, so isVisible() would be false for every child.
    // isVisibleTo() asks whether the field would appear if the dialog did.
    EXPECT_TRUE(d.main_tab()->currency_rate_edit()->isVisibleTo(&d));
    // A rate other than 1 is typed first, so that the reset on returning to PLN can be seen.
    d.main_tab()->currency_rate_edit()->setText(QStringLiteral("4.3000"));
    d.main_tab()->currency_combo()->setCurrentText(QStringLiteral("PLN"));
    EXPECT_EQ(d.main_tab()->currency_rate_edit()->text(), QStringLiteral("1.0000"));
    EXPECT_FALSE(d.main_tab()->currency_rate_edit()->isVisibleTo(&d));
}

TEST_F(InvoiceEditor, SwitchingThePriceModeConvertsEachPriceOnce) {
    add_company();
    InvoiceDialog d;
    const int row = add_line(d, QStringLiteral("A"), QStringLiteral("1"), QStringLiteral("100"));
    add_line(d, QStringLiteral("B"), QStringLiteral("1"), QStringLiteral("abc"));
    choose_price_mode(d, QStringLiteral("Brutto"));
    // 100 x 1.23 = 123.00. A conversion that ran twice for one switch would give 151.29.
    EXPECT_EQ(cell(d, row, InvoiceItemsTable::Price), QStringLiteral("123.00"));
    EXPECT_EQ(cell(d, row + 1, InvoiceItemsTable::Price), QStringLiteral("abc"));  // left as typed
    // The unreadable row still counts for nothing, so the total is that of the first row alone.
    EXPECT_EQ(d.main_tab()->gross_label()->text(), QStringLiteral("Brutto: 123,00 zł"));
    choose_price_mode(d, QStringLiteral("Netto"));
    // 123.00 / 1.23 brings back the starting price, so a round trip loses nothing here.
    EXPECT_EQ(cell(d, row, InvoiceItemsTable::Price), QStringLiteral("100.00"));
}

TEST_F(InvoiceEditor, AReverseChargeRateLocksTheReverseChargeBoxWhileItStays) {
    add_company();
    InvoiceDialog d;
    AnnotationsTab *notes = d.annotations_tab();
    // Ticked beforehand, so the reverse charge row has to clear this box as well as lock it.
    notes->margin_box()->setChecked(true);
    add_line(d, QStringLiteral("Zwykła"), QStringLiteral("1"), QStringLiteral("10"));
    const int oo = add_line(d, QStringLiteral("Usługa budowlana"), QStringLiteral("1"), QStringLiteral("100"),
                            QStringLiteral("oo"));
    EXPECT_TRUE(notes->reverse_charge_box()->isChecked());
    EXPECT_FALSE(notes->reverse_charge_box()->isEnabled());
    EXPECT_FALSE(notes->margin_box()->isChecked());
    EXPECT_FALSE(notes->margin_box()->isEnabled());
    EXPECT_FALSE(notes->exemption_box()->isEnabled());
    // Any later change keeps the lock while the row is there.
    type_cell(d, 0, InvoiceItemsTable::Quantity, QStringLiteral("2"));
    EXPECT_TRUE(notes->reverse_charge_box()->isChecked());

    // The remove button acts on the table's current row, so the reverse charge row is made current
    // first.
    items(d)->setCurrentCell(oo, InvoiceItemsTable::Name);
    d.main_tab()->remove_row_button()->click();
    EXPECT_EQ(items(d)->rowCount(), 1);
    // The tick came from the row and goes with it, and the boxes it had locked become available
    // again.
    EXPECT_FALSE(notes->reverse_charge_box()->isChecked());
    EXPECT_TRUE(notes->reverse_charge_box()->isEnabled());
    EXPECT_TRUE(notes->margin_box()->isEnabled());
    EXPECT_TRUE(notes->exemption_box()->isEnabled());
}

TEST_F(InvoiceEditor, ACompanyOutsideVatSellsGrossAtTheExemptRate) {
    add_company({.vat_payer = false, .form = TaxationForm::RYCZALT, .cash_method = false});
    InvoiceDialog d;
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Nowa Faktura Sprzedaży"));
    EXPECT_EQ(d.mode_label()->text(), QStringLiteral("Tryb: Ryczałt | Zwolniony z VAT"));
    // Nobody has picked a mode here: gross is what the form starts with for a company that does
    // not charge VAT.
    EXPECT_EQ(d.main_tab()->price_mode_combo()->currentText(), QStringLiteral("Brutto"));
    const int row = add_line(d, QStringLiteral("Usługa"), QStringLiteral("1"), QStringLiteral("100"));
    QComboBox *vat = items(d)->vat_combo(row);
    EXPECT_EQ(vat->currentText(), QStringLiteral("zw"));
    EXPECT_FALSE(vat->isEnabled());
    // findText returns -1 when there is no such entry, so these rates are absent from the list,
    // not merely unselected.
    for (const char *name : {"oo", "np."}) EXPECT_EQ(vat->findText(QString::fromUtf8(name)), -1) << name;
    EXPECT_TRUE(items(d)->isColumnHidden(InvoiceItemsTable::Pkwiu));
    EXPECT_TRUE(items(d)->isColumnHidden(InvoiceItemsTable::Gtu));
    EXPECT_EQ(items(d)->horizontalHeaderItem(items(d)->lump_sum_column())->text(), QStringLiteral("Ryczałt %"));
    // The exempt rate adds no tax, so a price of 100 is also the gross total.
    EXPECT_EQ(d.main_tab()->gross_label()->text(), QStringLiteral("Brutto: 100,00 zł"));

    AnnotationsTab *notes = d.annotations_tab();
    EXPECT_TRUE(notes->exemption_box()->isChecked());
    EXPECT_FALSE(notes->exemption_box()->isEnabled());
    EXPECT_EQ(notes->basis_code(), QStringLiteral("USTAWA"));
    EXPECT_FALSE(notes->basis_combo()->isEnabled());
    // The provision field is checked for being read-only, while the boxes and the combo are
    // checked for being disabled.
    EXPECT_TRUE(notes->provision_edit()->isReadOnly());
    EXPECT_EQ(notes->provision_edit()->text(), QStringLiteral("art. 113 ust. 1"));
    EXPECT_FALSE(notes->cash_box()->isChecked());
    EXPECT_FALSE(notes->cash_box()->isEnabled());
}

TEST_F(InvoiceEditor, TheCashMethodFollowsTheVatStatusNotTheIncomeTaxForm) {
    // RYCZALT appears with the cash method both on and off, and another tax form with it on. A box
    // that followed the form would fail at least one of these rows.
    const struct {
        TaxationForm form;
        bool cash_method;
    } cases[] = {{TaxationForm::RYCZALT, true}, {TaxationForm::RYCZALT, false}, {TaxationForm::SCALE, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.form));
        // Each round starts from an empty database, so the company added in the previous round
        // cannot supply the setting.
        data_ = test::fresh_database();
        add_company({.vat_payer = true, .form = c.form, .cash_method = c.cash_method});
        InvoiceDialog d;
        QCheckBox *cash = d.annotations_tab()->cash_box();
        EXPECT_TRUE(cash->isEnabled());
        EXPECT_EQ(cash->isChecked(), c.cash_method);
        // The exemption box does not lock it, and it locks the exemption while ticked.
        cash->setChecked(false);
        d.annotations_tab()->exemption_box()->setChecked(true);
        EXPECT_TRUE(cash->isEnabled());
        cash->setChecked(true);
        // Ticking the cash method both clears the exemption and locks it; unticking it below only
        // has to unlock the box.
        EXPECT_FALSE(d.annotations_tab()->exemption_box()->isChecked());
        EXPECT_FALSE(d.annotations_tab()->exemption_box()->isEnabled());
        cash->setChecked(false);
        EXPECT_TRUE(d.annotations_tab()->exemption_box()->isEnabled());
    }
}

TEST_F(InvoiceEditor, APurchaseSupplierPresetsOnlyTheRowsAddedAfterwards) {
    add_company();
    // The last argument is the supplier's VAT status: false here, true for the second supplier.
    const Contractor exempt_supplier = add_contractor(QStringLiteral("Pan Drobny"), QStringLiteral("1132853869"), false);
    const Contractor vat_supplier = add_contractor(QStringLiteral("Hurtownia"), QStringLiteral("9512345678"), true);
    InvoiceDialog d(nullptr, InvoiceCategory::PURCHASE);
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Nowa Faktura Zakupu"));
    EXPECT_EQ(d.main_tab()->number_edit()->placeholderText(), QStringLiteral("Wpisz numer"));
    EXPECT_FALSE(d.main_tab()->number_edit()->isReadOnly());
    // A purchase carries the supplier's own number, so the tab has no renumber button and the
    // accessor returns null. Code that serves both categories has to allow for that.
    EXPECT_EQ(d.main_tab()->renumber_button(), nullptr);
    // This line is typed with an explicit rate before any supplier is chosen, so it shows whether
    // a preset reaches back to existing rows.
    const int typed = add_line(d, QStringLiteral("Papier"), QStringLiteral("2"), QStringLiteral("100"),
                               QStringLiteral("8%"));

    // Choosing the same supplier twice changes the typed line no more than once: never.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        d.select_contractor(exempt_supplier);
        // The supplier switches the mode from net to gross, but unlike a switch by the user this
        // leaves the price alone.
        EXPECT_EQ(cell(d, typed, InvoiceItemsTable::Price), QStringLiteral("100"));
        EXPECT_EQ(items(d)->vat_combo(typed)->currentText(), QStringLiteral("8%"));
        EXPECT_TRUE(items(d)->vat_combo(typed)->isEnabled());
        EXPECT_EQ(d.main_tab()->price_mode_combo()->currentText(), QStringLiteral("Brutto"));
        EXPECT_TRUE(d.annotations_tab()->exemption_box()->isChecked());
        EXPECT_EQ(d.mode_label()->text(), QStringLiteral("Tryb: Wykryto Zwolnienie z VAT (Zakup od nie-vatowca)"));
        // 2 x 100 is now read as gross, so the total is 200.00 and not the 216.00 it would be with
        // 8% added.
        EXPECT_EQ(d.main_tab()->gross_label()->text(), QStringLiteral("Brutto: 200,00 zł"));
    }
    // Added after the supplier was chosen, this row takes the preset: the exempt rate in a locked
    // combo. It adds its plain 50.00 to the 200.00 above.
    const int added = add_line(d, QStringLiteral("Usługa"), QStringLiteral("1"), QStringLiteral("50"));
    EXPECT_EQ(items(d)->vat_combo(added)->currentText(), QStringLiteral("zw"));
    EXPECT_FALSE(items(d)->vat_combo(added)->isEnabled());
    EXPECT_EQ(d.main_tab()->gross_label()->text(), QStringLiteral("Brutto: 250,00 zł"));

    // The user's own switch of the price mode converts, once.
    choose_price_mode(d, QStringLiteral("Netto"));
    // 100 / 1.08 = 92.59 for the 8% line. The exempt line has no tax to take out, so its price is
    // only rewritten with two decimals.
    EXPECT_EQ(cell(d, typed, InvoiceItemsTable::Price), QStringLiteral("92.59"));
    EXPECT_EQ(cell(d, added, InvoiceItemsTable::Price), QStringLiteral("50.00"));

    d.select_contractor(vat_supplier);
    EXPECT_EQ(d.main_tab()->price_mode_combo()->currentText(), QStringLiteral("Netto"));
    EXPECT_FALSE(d.annotations_tab()->exemption_box()->isChecked());
    EXPECT_TRUE(d.mode_label()->text().isEmpty());
    // A supplier who charges VAT unlocks the row's rate but does not change it. The user may now
    // pick another one.
    EXPECT_EQ(items(d)->vat_combo(added)->currentText(), QStringLiteral("zw"));
    EXPECT_TRUE(items(d)->vat_combo(added)->isEnabled());
    EXPECT_EQ(cell(d, typed, InvoiceItemsTable::Price), QStringLiteral("92.59"));
    EXPECT_TRUE(d.main_tab()->contractor_label()->text().contains(QStringLiteral("<b>Hurtownia</b><br>NIP: 9512345678")));
}

TEST_F(InvoiceEditor, CatalogueProductsKeepTheirRateName) {
    add_company();
    {
        // The block ends the session, with the products committed, before the dialog opens.
        Session s = get_db();
        // Four of the five products share the rate 0.0, so the number alone cannot tell them apart
        // and the stored name decides. With an empty name the rate is chosen by its number.
        const struct {
            const char *name, *rate_name;
            double rate;
        } products[] = {{"Książka", "", 0.05}, {"Eksport", "", 0.0}, {"Szkolenie", "zw", 0.0},
                        {"Usługa budowlana", "oo", 0.0}, {"Usługa za granicą", "np.", 0.0}};
        for (const auto &p : products) {
            Product product;
            product.name = QString::fromUtf8(p.name);
            product.vat_rate = p.rate;
            product.vat_rate_name = QString::fromUtf8(p.rate_name);
            product.net_price = 10.0;
            // Zero stands for no stored gross price, which the price check after the loop relies
            // on.
            product.gross_price = 0.0;
            s.insert(product);
        }
        s.commit();
    }
    const struct {
        // The row in the picker's table, which here matches the order in which the products were
        // inserted.
        int product_row;
        const char *rate;
    } expected[] = {{0, "5%"}, {1, "0% wdt"}, {2, "zw"}, {3, "oo"}, {4, "np."}};
    InvoiceDialog d;
    // Gross mode makes the editor ask for the gross price that these products lack.
    choose_price_mode(d, QStringLiteral("Brutto"));
    for (const auto &e : expected) {
        SCOPED_TRACE(e.rate);
        // The handler is set before the menu action is triggered, because the modal picker opens
        // inside that call and returns only once a product is chosen.
        test::on_next_modal<ProductSelector>([&](ProductSelector *picker) {
            picker->table()->selectRow(e.product_row);
            picker->findChild<QPushButton *>(QStringLiteral("chooseButton"))->click();
        });
        // The menu is never shown. The test owns it and triggers its actions directly by position.
        std::unique_ptr<QMenu> menu(items(d)->make_context_menu(nullptr));
        menu->actions().at(0)->trigger();  // "Wybierz z katalogu"
        // A chosen product is appended, so its row is the last one.
        const int row = items(d)->rowCount() - 1;
        EXPECT_EQ(items(d)->vat_combo(row)->currentText(), QString::fromUtf8(e.rate));
    }
    // No gross price stored: the net price with the product's rate.
    EXPECT_EQ(cell(d, 0, InvoiceItemsTable::Price), QStringLiteral("10.50"));
    EXPECT_EQ(cell(d, 0, InvoiceItemsTable::Quantity), QStringLiteral("1.00"));
}

TEST_F(InvoiceEditor, TheLineDescriptionShowsOnTheNameCell) {
    add_company();
    InvoiceDialog d;
    const int row = add_line(d, QStringLiteral("Laptop"), QStringLiteral("1"), QStringLiteral("1000"));
    // The menu's actions work on the current row, so it is set before the menu is used and again
    // before the delete below.
    items(d)->setCurrentCell(row, InvoiceItemsTable::Name);
    std::unique_ptr<QMenu> menu(items(d)->make_context_menu(nullptr));
    QStringList texts;
    for (QAction *a : menu->actions()) texts << a->text();
    // The order matters as well as the texts, since the steps below pick the actions by index.
    EXPECT_EQ(texts, (QStringList{QStringLiteral("Wybierz z katalogu"), QStringLiteral("Dodaj puste"),
                                  QStringLiteral("Dodaj/Edytuj Opis"), QStringLiteral("Usuń")}));

    // Fills in the description dialog and accepts it. The handler must be registered before the
    // trigger, which returns only after the dialog has closed.
    const auto describe = [&](const QString &key, const QString &value) {
        test::on_next_modal<LineDescriptionDialog>([&](LineDescriptionDialog *dialog) {
            dialog->findChild<QLineEdit *>(QStringLiteral("descriptionKeyEdit"))->setText(key);
            dialog->findChild<QPlainTextEdit *>(QStringLiteral("descriptionValueEdit"))->setPlainText(value);
            dialog->accept();
        });
        menu->actions().at(2)->trigger();
    };
    // The spaces around the key and the newline after the value are there to be trimmed.
    describe(QStringLiteral("  Numer seryjny "), QStringLiteral("SN-<1>\n"));
    const DraftItem data = items(d)->row_data(row);
    EXPECT_EQ(data.description_key, QStringLiteral("Numer seryjny"));
    EXPECT_EQ(data.description_value, QStringLiteral("SN-<1>"));
    QTableWidgetItem *name = items(d)->item(row, InvoiceItemsTable::Name);
    // The tooltip is rich text, so the angle brackets in the value must be escaped to show as
    // typed, while row_data keeps them plain.
    EXPECT_EQ(name->toolTip(), QStringLiteral("<b>Numer seryjny</b><br>SN-&lt;1&gt;"));
    EXPECT_FALSE(name->icon().isNull());
    // An empty key with a value of spaces counts as no description, so the tooltip and the icon
    // both go.
    describe(QString(), QStringLiteral("   "));
    EXPECT_TRUE(name->toolTip().isEmpty());
    EXPECT_TRUE(name->icon().isNull());

    menu->actions().at(1)->trigger();  // "Dodaj puste"
    EXPECT_EQ(items(d)->rowCount(), 2);
    EXPECT_EQ(cell(d, 1, InvoiceItemsTable::Unit), QStringLiteral("szt."));
    items(d)->setCurrentCell(0, InvoiceItemsTable::Name);
    menu->actions().at(3)->trigger();  // "Usuń"
    EXPECT_EQ(items(d)->rowCount(), 1);
    // The laptop row has been deleted and the blank row that remains adds nothing.
    EXPECT_EQ(d.main_tab()->gross_label()->text(), QStringLiteral("Brutto: 0,00 zł"));
}

}  // namespace

// At 800 × 600 the main tab scrolls down only: a long "Faktura Korygowana:" line
// (number, date and KSeF number) used to widen the tab past the window.
TEST_F(InvoiceEditor, ACorrectionFitsTheWidthOfASmallScreen) {
    add_company();
    const Contractor buyer = add_contractor(QStringLiteral("Odbiorca"), QStringLiteral("9512345678"));
    qint64 corrected = 0;
    {
        Session s = get_db();
        Invoice inv;
        // A long number together with the KSeF number below makes the label's text wide enough to
        // test the limit.
        inv.number = QStringLiteral("FV/1234/12/2026/SPRZEDAZ-HURTOWA");
        inv.contractor_id = buyer.id;
        inv.ksef_number = QStringLiteral("5260250274-20261201-0100001AF629-AF");
        s.insert(inv);
        s.commit();
        // The insert has filled in the id of the invoice object, which the dialog needs to find
        // the corrected invoice.
        corrected = inv.id;
    }
    InvoiceDialog d(nullptr, InvoiceCategory::SALES, std::nullopt, std::nullopt, corrected);
    // Without the long text in the label the width checks below would prove nothing, so the test
    // stops here if it is missing.
    ASSERT_TRUE(d.main_tab()->corrected_label()->text().contains(QStringLiteral("5260250274-20261201")));
    d.resize(800, 600);
    d.show();
    QApplication::processEvents();
    // A QScrollArea puts its content inside a viewport widget, so the area is two parents above
    // the tab. The cast gives null if that nesting changes.
    auto *scroll = qobject_cast<QScrollArea *>(d.main_tab()->parentWidget()->parentWidget());
    ASSERT_NE(scroll, nullptr);
    // A scroll bar whose maximum is 0 has nowhere to go, which means the content is no wider than
    // the viewport.
    EXPECT_EQ(scroll->horizontalScrollBar()->maximum(), 0);
    EXPECT_LE(d.main_tab()->width(), scroll->viewport()->width());
}

TEST_F(InvoiceEditor, AStoredLineKeepsItsRateAndKindAndAHiddenRateIsNotOfferedForNewLines) {
    add_company();
    {
        Session s = get_db();
        // The rate is hidden before the dialog is built, so the form sees the changed table from
        // the start.
        s.exec(QStringLiteral("UPDATE vat_rates SET is_hidden = 1 WHERE name = '8%'"));
        s.commit();
    }
    InvoiceDialog d;
    // A line issued at a rate the table no longer has (or hides) reopens at that rate, not at another of the table.
    DraftItem stored;
    stored.name = QStringLiteral("Usługa");
    stored.quantity = QStringLiteral("1");
    stored.price = QStringLiteral("100");
    // The rate, its name and its kind are all carried by the line itself, since no row of the
    // table can supply them.
    stored.vat_rate = 0.22;
    stored.vat_rate_name = QStringLiteral("22%");
    stored.vat_rate_kind = QStringLiteral("TAXED");
    const int row = items(d)->add_draft_row(stored);
    EXPECT_EQ(items(d)->vat_combo(row)->currentText(), QStringLiteral("22%"));
    const DraftItem back = items(d)->row_data(row);
    // Compared exactly, because the stored number should come back untouched, not worked out again
    // from the name.
    EXPECT_EQ(back.vat_rate, 0.22);
    EXPECT_EQ(back.vat_rate_kind, QStringLiteral("TAXED"));
    // 100 net x 1.22 = 122, so the total also uses the line's own rate.
    EXPECT_EQ(items(d)->totals().gross, 122.0);
    // A new line is offered the rates in use only.
    const int fresh = add_line(d, QStringLiteral("Nowa"), QStringLiteral("1"), QStringLiteral("10"));
    EXPECT_EQ(items(d)->vat_combo(fresh)->findText(QStringLiteral("8%")), -1);
    EXPECT_EQ(items(d)->vat_combo(fresh)->findText(QStringLiteral("22%")), -1);
    // The counter-check: a rate still in use is offered, so the two absences above do not come
    // from an empty list.
    EXPECT_GE(items(d)->vat_combo(fresh)->findText(QStringLiteral("5%")), 0);
}
