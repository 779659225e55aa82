#pragma once
// A private database and settings store with a company, a buyer and invoices
// written straight to the database for the settlements screens.
#include "database/database.h"
#include "database/models.h"
#include "gui/shell_fixture.h"
#include "support/fixtures.h"

#include <optional>

namespace tarvalo::test {

class SettlementScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        data_ = fresh_database();
        Session s = get_db();
        insert_company(s);
        buyer_ = insert_contractor(s, domestic_contractor());
        s.commit();
    }

    // An invoice issued today with one item; a correction when `parent` is set.
    Invoice add(const QString &number, double gross, double paid = 0.0, std::optional<qint64> parent = std::nullopt,
                InvoiceCategory category = InvoiceCategory::SALES) {
        Session s = get_db();
        Invoice inv;
        inv.number = number;
        inv.category = category;
        inv.type = parent ? InvoiceType::KOREKTA : InvoiceType::VAT;
        inv.parent_id = parent;
        inv.contractor_id = buyer_.id;
        inv.date_issue = QDateTime(QDate::currentDate(), QTime(9, 0));
        inv.date_sale = inv.date_issue;
        inv.total_gross = gross;
        inv.total_net = gross / 1.23;
        inv.paid_amount = paid;
        s.insert(inv);
        InvoiceItem it = make_item(QStringLiteral("Usługa"), 1, gross / 1.23, 0.23, QStringLiteral("23%"));
        it.invoice_id = inv.id;
        it.gross_value = gross;
        s.insert(it);
        s.commit();
        return inv;
    }

    TempSettings settings_;
    std::unique_ptr<TempDataDir> data_;
    gui::ScriptedPrompts prompts_;
    Contractor buyer_;
};

}  // namespace tarvalo::test
