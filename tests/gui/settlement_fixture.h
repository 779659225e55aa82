#pragma once
// A private database and settings store with a company, a buyer and invoices
// written straight to the database for the settlements screens.
#include "database/database.h"
#include "logic/clock.h"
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
        return insert_one_item_invoice(number, buyer_.id, gross, paid, parent, category,
                                       QDateTime(tarvalo::clock::today(), QTime(9, 0)));
    }

    TempSettings settings_;
    std::unique_ptr<TempDataDir> data_;
    gui::ScriptedPrompts prompts_;
    Contractor buyer_;
};

}  // namespace tarvalo::test
