// The product form's live recalculation and its initial values.
#include "database/database.h"
#include "database/models.h"
#include "gui/screen_texts.h"
#include "gui_qt/product_dialog.h"
#include "gui_qt/utils/prompts.h"
#include "support/test_env.h"

#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace tarvalo;
using namespace tarvalo::gui;

namespace {

// Drives the product form through its widgets, found by object name, and checks how purchase
// price, markup, margin, net and gross follow one another. A test builds a dialog, edits fields
// with type() or edit_to(), switches the rate with choose_rate(), then reads the shown texts or
// the map from get_data(). Both edit helpers send textEdited, the signal of a user edit, which a
// plain setText() does not. The fixture gives each test its own database and prompt recorder, and
// rates or company settings that a test needs must be committed before the dialog is constructed.
class ProductForm : public ::testing::Test {
protected:
    QLineEdit *field(ProductDialog &d, const char *name) { return d.findChild<QLineEdit *>(QLatin1String(name)); }
    QString text(ProductDialog &d, const char *name) { return field(d, name)->text(); }
    // Types into a field key by key, as a user does.
    void type(ProductDialog &d, const char *name, const QString &keys) {
        // With the whole text selected, the first key replaces it and the others append.
        // textEdited goes out after each key, so typing 100 shows the form 1 and 10 on the way. A
        // read-only field ignores keys, so the net or gross mode has to be chosen before typing a
        // price.
        QLineEdit *e = field(d, name);
        e->selectAll();
        QTest::keyClicks(e, keys);
    }
    // One user edit that leaves `value` in the field.
    void edit_to(ProductDialog &d, const char *name, const QString &value) {
        // setText() resets the modified flag and does not send textEdited, so both are supplied by
        // hand, after it. The form sees a single edit with the final value and no partial numbers.
        QLineEdit *e = field(d, name);
        e->setText(value);
        e->setModified(true);
        emit e->textEdited(value);
    }
    // The name must match a combo label exactly: findText() returns -1 for an unknown one, and
    // setCurrentIndex(-1) would leave no rate selected.
    void choose_rate(ProductDialog &d, const QString &name) {
        auto *combo = d.findChild<QComboBox *>(QStringLiteral("vatCombo"));
        combo->setCurrentIndex(combo->findText(name));
    }

    // A new file starts with the default rates; these cases are about a file without any.
    void without_configured_rates() {
        // Call this before building the dialog, and commit, so that a session opened later finds
        // the table empty.
        Session s = get_db();
        s.exec(QStringLiteral("DELETE FROM vat_rates"));
        s.commit();
    }

    // GoogleTest builds a new fixture object per test, so products and settings do not leak
    // between tests. Declared before prompts, the data is created first and destroyed last.
    std::unique_ptr<test::TempDataDir> data = test::fresh_database();
    ScriptedPrompts prompts;
};

TEST_F(ProductForm, NewProductStartsEmptyAtZero) {
    without_configured_rates();
    ProductDialog d;
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Dane towaru"));
    EXPECT_EQ(text(d, "unitEdit"), QStringLiteral("szt."));
    for (const char *f : {"purchaseEdit", "markupEdit", "marginEdit", "netEdit", "grossEdit"}) {
        EXPECT_EQ(text(d, f), QStringLiteral("0.00")) << f;
    }
    EXPECT_EQ(field(d, "markupEdit")->placeholderText(), QStringLiteral("Narzut %"));
    auto *combo = d.findChild<QComboBox *>(QStringLiteral("vatCombo"));
    EXPECT_EQ(combo->count(), 4);  // nothing configured: the usual four
    EXPECT_EQ(combo->currentText(), QStringLiteral("23%"));
    // Net mode is the starting mode: the net price is open for typing and the gross price is a
    // read-only result. Choosing fromGrossRadio swaps the two.
    EXPECT_TRUE(d.findChild<QRadioButton *>(QStringLiteral("fromNetRadio"))->isChecked());
    EXPECT_FALSE(field(d, "netEdit")->isReadOnly());
    EXPECT_TRUE(field(d, "grossEdit")->isReadOnly());
}

TEST_F(ProductForm, RowsInOrder) {
    without_configured_rates();
    ProductDialog d;
    EXPECT_TRUE(d.isModal());
    EXPECT_EQ(test::screen_texts(&d),
              "Nazwa: | SKU: | PKWiU (lub CN/PKOB): | Kod GTU: | Jednostka: | Cena Zakupu (Netto): | Narzut (%): | "
              "Marża (%): | Stawka VAT: | Tryb wyliczania: | Od Netto | Od Brutto | ~ | Sprzedaż Netto: | "
              "Sprzedaż Brutto:");
    EXPECT_EQ(field(d, "marginEdit")->placeholderText(), QStringLiteral("Marża %"));
    auto *gtu = d.findChild<QComboBox *>(QStringLiteral("gtuCombo"));
    EXPECT_EQ(gtu->itemText(0), QStringLiteral("Brak"));
    EXPECT_EQ(gtu->itemText(1), QStringLiteral("GTU_01"));
    QStringList rates;
    auto *combo = d.findChild<QComboBox *>(QStringLiteral("vatCombo"));
    for (int i = 0; i < combo->count(); ++i) rates << combo->itemText(i);
    EXPECT_EQ(rates, (QStringList{"23%", "8%", "5%", "0%"}));
}

// With the markup still at 0 the sales price equals the purchase price: 10 gives net 10.00, and at
// the default 23 % gross 10 * 1.23 = 12.30.
TEST_F(ProductForm, PurchasePriceFillsNetAndGross) {
    ProductDialog d;
    type(d, "purchaseEdit", QStringLiteral("10"));
    EXPECT_EQ(text(d, "netEdit"), QStringLiteral("10.00"));
    EXPECT_EQ(text(d, "grossEdit"), QStringLiteral("12.30"));
    EXPECT_EQ(text(d, "markupEdit"), QStringLiteral("0.00"));
    EXPECT_EQ(text(d, "marginEdit"), QStringLiteral("0.00"));
    EXPECT_EQ(text(d, "purchaseEdit"), QStringLiteral("10"));  // the typed field is not rewritten
}

// Markup is profit over the purchase price, margin is profit over the net price. Buying at 100 and
// selling at 125 is a markup of 25 / 100 = 25 % and a margin of 25 / 125 = 20 %, so typing either
// figure must lead to the same net price and fill in the other.
TEST_F(ProductForm, MarkupAndMarginDriveTheNetPrice) {
    ProductDialog d;
    type(d, "purchaseEdit", QStringLiteral("100"));
    type(d, "markupEdit", QStringLiteral("25"));
    EXPECT_EQ(text(d, "netEdit"), QStringLiteral("125.00"));
    EXPECT_EQ(text(d, "grossEdit"), QStringLiteral("153.75"));
    EXPECT_EQ(text(d, "marginEdit"), QStringLiteral("20.00"));
    EXPECT_EQ(text(d, "markupEdit"), QStringLiteral("25"));

    ProductDialog m;
    type(m, "purchaseEdit", QStringLiteral("100"));
    edit_to(m, "marginEdit", QStringLiteral("20"));
    EXPECT_EQ(text(m, "netEdit"), QStringLiteral("125.00"));
    EXPECT_EQ(text(m, "markupEdit"), QStringLiteral("25.00"));
    EXPECT_EQ(text(m, "marginEdit"), QStringLiteral("20"));
    // A margin of 100 % or more cannot be reached: net and gross stay.
    for (const char *margin : {"100", "150"}) {
        // This has to be one edit. Typed key by key, 100 would pass through the reachable margins
        // 1 and 10, which call for net prices of 101.01 and 111.11, and the price would no longer
        // be the 125.00 left by the margin of 20.
        edit_to(m, "marginEdit", QString::fromUtf8(margin));
        EXPECT_EQ(text(m, "netEdit"), QStringLiteral("125.00")) << margin;
        EXPECT_EQ(text(m, "grossEdit"), QStringLiteral("153.75")) << margin;
    }
}

TEST_F(ProductForm, GrossModeKeepsGrossWhenTheRateChanges) {
    ProductDialog d;
    d.findChild<QRadioButton *>(QStringLiteral("fromGrossRadio"))->setChecked(true);
    EXPECT_TRUE(field(d, "netEdit")->isReadOnly());
    EXPECT_FALSE(field(d, "grossEdit")->isReadOnly());
    type(d, "grossEdit", QStringLiteral("123"));
    EXPECT_EQ(text(d, "netEdit"), QStringLiteral("100.00"));
    choose_rate(d, QStringLiteral("8%"));
    EXPECT_EQ(text(d, "grossEdit"), QStringLiteral("123"));
    EXPECT_EQ(text(d, "netEdit"), QStringLiteral("113.89"));
    const QVariantMap out = d.get_data();
    EXPECT_TRUE(out.value("is_gross_mode").toBool());
    // get_data() hands the rate over as a fraction, not as the percentage in the combo label.
    EXPECT_DOUBLE_EQ(out.value("vat_rate").toDouble(), 0.08);
    EXPECT_DOUBLE_EQ(out.value("gross_price").toDouble(), 123.0);
}

// Gross mode does not freeze the gross price when the markup is what was typed: 100 + 25 % gives
// net 125.00, and gross has to move along to 153.75. Otherwise the saved pair would not match the
// rate.
TEST_F(ProductForm, GrossModeFollowsANetPriceDerivedFromTheMarkup) {
    ProductDialog d;
    d.findChild<QRadioButton *>(QStringLiteral("fromGrossRadio"))->setChecked(true);
    type(d, "purchaseEdit", QStringLiteral("100"));
    type(d, "markupEdit", QStringLiteral("25"));
    EXPECT_EQ(text(d, "netEdit"), QStringLiteral("125.00"));
    // Net and gross stay one price at the chosen rate.
    EXPECT_EQ(text(d, "grossEdit"), QStringLiteral("153.75"));
    const QVariantMap out = d.get_data();
    EXPECT_NEAR(out.value("gross_price").toDouble(), out.value("net_price").toDouble() * 1.23, 0.005);
}

TEST_F(ProductForm, ARateChangeKeepsTheTypedMarkupOrMarginAndMovesThePrice) {
    // Changing the rate afterwards must give the form that typing the same
    // figures at the new rate gives; 3.33 + 25 % is 4.1625, shown rounded, so
    // a markup read back from the shown price would drift to 24.92.
    const struct {
        // Markup and margin are both run in both modes. On a purchase price of 3.33, a markup of
        // 25 % and a margin of 20 % give the same unrounded net price, 3.33 * 1.25 = 3.33 / 0.8 =
        // 4.1625.
        bool gross_mode;
        const char *field;
        const char *value;
    } cases[] = {
        {false, "markupEdit", "25"}, {true, "markupEdit", "25"}, {false, "marginEdit", "20"}, {true, "marginEdit", "20"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.field) + (c.gross_mode ? " gross" : " net"));
        // The order matters: mode and rate come first, and the markup or margin is the last edit,
        // so it is the figure that a later rate change must keep.
        auto fill = [&](ProductDialog &d, const char *rate_first) {
            d.findChild<QRadioButton *>(QStringLiteral("fromGrossRadio"))->setChecked(c.gross_mode);
            choose_rate(d, QString::fromUtf8(rate_first));
            edit_to(d, "purchaseEdit", QStringLiteral("3.33"));
            edit_to(d, c.field, QString::fromUtf8(c.value));
        };
        ProductDialog changed, direct;
        fill(changed, "23%");
        choose_rate(changed, QStringLiteral("8%"));
        fill(direct, "8%");
        EXPECT_EQ(text(changed, c.field), QString::fromUtf8(c.value));
        // The shown texts are compared, so a difference that survives rounding to two decimals
        // fails the test. The dialog filled directly at 8 % serves as the expected result, which
        // saves writing out figures for the four cases.
        for (const char *f : {"markupEdit", "marginEdit", "netEdit", "grossEdit"}) EXPECT_EQ(text(changed, f), text(direct, f)) << f;
    }

    // In figures: the gross price follows the kept markup instead of the markup following the gross price.
    ProductDialog d;
    d.findChild<QRadioButton *>(QStringLiteral("fromGrossRadio"))->setChecked(true);
    type(d, "purchaseEdit", QStringLiteral("100"));
    type(d, "markupEdit", QStringLiteral("20"));
    EXPECT_EQ(text(d, "grossEdit"), QStringLiteral("147.60"));
    // The kept markup fixes net at 120.00, so gross drops from 120 * 1.23 = 147.60 to 120 * 1.08 =
    // 129.60. Keeping the gross price here would have changed the markup instead.
    choose_rate(d, QStringLiteral("8%"));
    EXPECT_EQ(text(d, "markupEdit"), QStringLiteral("20"));
    EXPECT_EQ(text(d, "netEdit"), QStringLiteral("120.00"));
    EXPECT_EQ(text(d, "grossEdit"), QStringLiteral("129.60"));
    // A price typed afterwards takes over: the next rate keeps that price.
    type(d, "grossEdit", QStringLiteral("150"));
    // Typing the gross price ended the hold of the markup: 150 stays, net becomes 150 / 1.23 =
    // 121.95, and the markup is now the derived figure, 21.95 over a purchase price of 100.
    choose_rate(d, QStringLiteral("23%"));
    EXPECT_EQ(text(d, "grossEdit"), QStringLiteral("150"));
    EXPECT_EQ(text(d, "netEdit"), QStringLiteral("121.95"));
    EXPECT_EQ(text(d, "markupEdit"), QStringLiteral("21.95"));
}

// Once a net price has been typed, a new purchase price changes the markup and margin rather than
// the price. Selling at 50 what cost 10 is a markup of 40 / 10 = 400 % and a margin of 40 / 50 =
// 80 %.
TEST_F(ProductForm, APriceTypedByHandIsNotOverwrittenByThePurchasePrice) {
    ProductDialog d;
    type(d, "netEdit", QStringLiteral("50"));
    EXPECT_EQ(text(d, "grossEdit"), QStringLiteral("61.50"));
    type(d, "purchaseEdit", QStringLiteral("10"));
    EXPECT_EQ(text(d, "netEdit"), QStringLiteral("50"));
    EXPECT_EQ(text(d, "markupEdit"), QStringLiteral("400.00"));
    EXPECT_EQ(text(d, "marginEdit"), QStringLiteral("80.00"));

    // An edited product keeps its sales prices too.
    Product p;
    p.name = QStringLiteral("Stary");
    p.purchase_net_price = 100.0;
    p.net_price = 200.0;
    p.gross_price = 246.0;
    ProductDialog e(nullptr, p);
    // Prices loaded from a product count like typed ones: net stays 200.00 and the markup is
    // recomputed as 50 / 150 = 33.33 %.
    type(e, "purchaseEdit", QStringLiteral("150"));
    EXPECT_EQ(text(e, "netEdit"), QStringLiteral("200.00"));
    EXPECT_EQ(text(e, "markupEdit"), QStringLiteral("33.33"));
}

TEST_F(ProductForm, UnreadableNumbersCountAsZeroButAreNotSaved) {
    ProductDialog d;
    type(d, "purchaseEdit", QStringLiteral("12,5"));
    EXPECT_EQ(text(d, "netEdit"), QStringLiteral("12.50"));  // a comma works as the separator
    // The live calculation must cope with text that is no number, since it runs during typing, and
    // shows 0.00 for it. get_data() is stricter and throws, so such a text is not saved as a price
    // of zero.
    type(d, "netEdit", QStringLiteral("abc"));
    EXPECT_EQ(text(d, "grossEdit"), QStringLiteral("0.00"));
    EXPECT_THROW(d.get_data(), std::invalid_argument);
    field(d, "netEdit")->clear();
    EXPECT_DOUBLE_EQ(d.get_data().value("net_price").toDouble(), 0.0);  // empty reads as 0
}

TEST_F(ProductForm, SaveIsRefusedWithTheFormKeptAndTheFieldAtFaultFocused) {
    struct Case {
        const char *name;
        const char *net;
        const char *fault;  // empty: saved
        const char *why;
    };
    const Case cases[] = {
        {"", "10", "nameEdit", "Podaj nazwę towaru."},
        {"   ", "10", "nameEdit", "Podaj nazwę towaru."},
        {"Śruba", "12,5 zł", "netEdit", "12,5 zł"},
        {"Śruba", "12,50", "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name) + "|" + c.net);
        // Without this, a message from the previous case could satisfy last(), and the saved case
        // would not find the list empty.
        prompts.clear();
        ProductDialog d;
        // The dialog is shown without exec(), so accept() returns here and isVisible() tells
        // whether the form closed.
        d.show();
        field(d, "nameEdit")->setText(QString::fromUtf8(c.name));
        field(d, "netEdit")->setText(QString::fromUtf8(c.net));
        d.accept();
        if (*c.fault == 0) {
            EXPECT_EQ(d.result(), QDialog::Accepted);
            EXPECT_FALSE(d.isVisible());
            EXPECT_TRUE(prompts.shown.isEmpty());
            continue;
        }
        EXPECT_TRUE(d.isVisible());
        ASSERT_NE(prompts.last(), nullptr);
        EXPECT_EQ(prompts.last()->title, QStringLiteral("Błąd zapisu"));
        EXPECT_TRUE(prompts.last()->text.contains(QString::fromUtf8(c.why))) << prompts.last()->text.toStdString();
        // focusWidget() is the dialog's own record of its focused child, so the check does not
        // depend on the window being active.
        EXPECT_EQ(d.focusWidget(), field(d, c.fault));
        EXPECT_EQ(text(d, "netEdit"), QString::fromUtf8(c.net));  // what was typed stays
    }
}

TEST_F(ProductForm, EditingShowsStoredValuesConfiguredRatesAndGtu) {
    // The default rates must go first, or they would stand in the combo next to the three inserted
    // below.
    without_configured_rates();
    {
        Session s = get_db();
        for (const auto &[name, rate] : {std::pair{"23%", 0.23}, std::pair{"8%", 0.08}, std::pair{"zw", 0.0}}) {
            VatRate r;
            r.name = QString::fromUtf8(name);
            r.rate = rate;
            s.insert(r);
        }
        s.commit();
    }
    Product p;
    p.name = QStringLiteral("Książka");
    p.purchase_net_price = 10.5;
    p.net_price = 20.0;
    p.gross_price = 21.6;
    p.vat_rate = 0.08;
    p.gtu = QStringLiteral("GTU_05");
    ProductDialog d(nullptr, p);
    EXPECT_EQ(text(d, "purchaseEdit"), QStringLiteral("10.5"));
    EXPECT_EQ(text(d, "netEdit"), QStringLiteral("20.00"));
    EXPECT_EQ(text(d, "grossEdit"), QStringLiteral("21.60"));
    // The markup is not stored in the product but worked out on opening: (20 - 10.5) / 10.5 =
    // 90.48 %.
    EXPECT_EQ(text(d, "markupEdit"), QStringLiteral("90.48"));
    EXPECT_EQ(d.findChild<QComboBox *>(QStringLiteral("vatCombo"))->currentText(), QStringLiteral("8%"));
    auto *gtu = d.findChild<QComboBox *>(QStringLiteral("gtuCombo"));
    // Fourteen entries are "Brak" at index 0 and GTU_01 to GTU_13, so an index equals the number
    // in its code.
    EXPECT_EQ(gtu->count(), 14);
    EXPECT_EQ(gtu->currentText(), QStringLiteral("GTU_05"));
    EXPECT_EQ(gtu->itemText(13), QStringLiteral("GTU_13"));
    gtu->setCurrentIndex(0);
    EXPECT_EQ(d.get_data().value("gtu").toString(), QString(""));
}

TEST_F(ProductForm, WithoutVatTheGtuRowIsHiddenAndTheStoredCodeStays) {
    {
        Session s = get_db();
        CompanyConfig c;
        c.company_name = QStringLiteral("Firma");
        c.nip = QStringLiteral("5260250274");
        c.is_vat_payer = false;
        s.insert(c);
        s.commit();
    }
    Product p;
    p.name = QStringLiteral("X");
    p.gtu = QStringLiteral("GTU_12");
    ProductDialog d(nullptr, p);
    // The dialog is never shown, so isVisible() would be false in any case. isVisibleTo() asks
    // whether the combo would appear once the dialog did.
    EXPECT_FALSE(d.findChild<QComboBox *>(QStringLiteral("gtuCombo"))->isVisibleTo(&d));
    // Hiding the row must not lose data: saving an edit made without VAT still carries the code
    // the product came with.
    EXPECT_EQ(d.get_data().value("gtu").toString(), QStringLiteral("GTU_12"));
}

}  // namespace
