/*
 * Prepares database rows for the invoice editor and operates its widgets in the user's place. The
 * add_ helpers commit in a session of their own, so the rows are there for a dialog opened
 * afterwards. The static helpers then click buttons and set cells on that dialog, so its own
 * handlers do the work and a test reads back what they produced.
 */
#pragma once
// The invoice editor on a private database: a company (VAT payer unless told
// otherwise), scripted boxes, and short ways to type into the item table.
#include "gui/shell_fixture.h"
#include "gui_qt/annotations_tab.h"
#include "gui_qt/invoice_dialog.h"
#include "gui_qt/invoice_items_table.h"
#include "gui_qt/invoice_main_tab.h"
#include "gui_qt/payment_row_widget.h"
#include "gui_qt/payments_tab.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace tarvalo::test {

using gui::InvoiceItemsTable;

class InvoiceDialogTest : public ShellTest {
protected:
    struct CompanyOptions {
        bool vat_payer = true;
        TaxationForm form = TaxationForm::LINEAR;
        bool cash_method = false;
    };

    CompanyConfig add_company(const CompanyOptions &o) {
        CompanyConfig c;
        c.company_name = QStringLiteral("Firma Testowa");
        c.nip = QStringLiteral("5260250274");
        c.city = QStringLiteral("Kraków");
        c.bank_account = QStringLiteral("PL61109010140000071219812874");
        c.is_vat_payer = o.vat_payer;
        c.taxation_form = o.form;
        c.is_cash_method = o.cash_method;
        // Only a company outside VAT gets a basis for its exemption; for a payer both fields keep
        // their defaults.
        if (!o.vat_payer) {
            c.vat_exemption_basis_type = QStringLiteral("USTAWA");
            c.vat_exemption_basis = QStringLiteral("art. 113 ust. 1");
        }
        Session s = get_db();
        s.insert(c);
        s.commit();
        return c;
    }
    // An overload, because common compilers reject a default argument that needs the nested
    // struct's member initialisers before the outer class is complete.
    CompanyConfig add_company() { return add_company(CompanyOptions{}); }

    Contractor add_contractor(const QString &name, const QString &nip, bool vat_payer = true) {
        Contractor c;
        c.name = name;
        c.nip = nip;
        c.address = QStringLiteral("ul. Długa 1");
        c.city = QStringLiteral("Gdańsk");
        c.is_vat_payer = vat_payer;
        Session s = get_db();
        s.insert(c);
        s.commit();
        // Carries the id given by the insert, which tests compare with the dialog's contractor.
        return c;
    }

    static InvoiceItemsTable *items(gui::InvoiceDialog &d) { return d.main_tab()->items(); }

    // Types into a cell as the user would (the item delegate commits the text).
    static void type_cell(gui::InvoiceDialog &d, int row, int column, const QString &text) {
        // The cell must already hold an item, so the row has to be added first.
        items(d)->item(row, column)->setText(text);
    }

    static int add_line(gui::InvoiceDialog &d, const QString &name, const QString &quantity, const QString &price,
                        const QString &rate = QString()) {
        d.main_tab()->add_row_button()->click();
        // The new row is taken to be the last one.
        const int row = items(d)->rowCount() - 1;
        type_cell(d, row, InvoiceItemsTable::Name, name);
        type_cell(d, row, InvoiceItemsTable::Quantity, quantity);
        type_cell(d, row, InvoiceItemsTable::Price, price);
        // With no rate given, the row keeps the one it was created with.
        if (!rate.isEmpty()) {
            // EXPECT, since ASSERT cannot be used in a function that returns a value.
            EXPECT_TRUE(items(d)->select_rate(row, rate)) << rate.toStdString();
        }
        return row;
    }

    static QString cell(gui::InvoiceDialog &d, int row, int column) { return items(d)->item(row, column)->text(); }

    // The user picks a price mode in the selector.
    static void choose_price_mode(gui::InvoiceDialog &d, const QString &mode) {
        QComboBox *combo = d.main_tab()->price_mode_combo();
        // `mode` must match an entry: findText() gives -1 for an unknown text, and that index
        // clears the selection.
        combo->setCurrentIndex(combo->findText(mode));
    }
};

}  // namespace tarvalo::test
