// Lists of records: a header click sorts (numbers as numbers, words in Polish
// order) and the search field filters as the user types.
#include "gui_qt/utils/record_table.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace tarvalo::gui {
namespace {

// Reads from the top row down, so the list shows the current sort order. A cell without an item
// would be a null dereference, so rows must be filled in full.
QStringList column(const QTableWidget &t, int col, bool visible_only = false) {
    QStringList out;
    for (int row = 0; row < t.rowCount(); ++row)
        if (!visible_only || !t.isRowHidden(row)) out << t.item(row, col)->text();
    return out;
}

class RecordTableTest : public ::testing::Test {
protected:
    void SetUp() override {
        table_.reset(make_record_table({QStringLiteral("Miasto"), QStringLiteral("Cena")}, QStringLiteral("t"),
                                       QStringLiteral("Lista")));
        // The ids follow neither the names nor the prices, so a sort on either column moves them.
        // The prices mix a minus sign, a decimal comma and a grouped thousand.
        fill_record_table(table_.get(), {{1, {QStringLiteral("Malbork"), QStringLiteral("10")}},
                                         {2, {QStringLiteral("Łódź"), QStringLiteral("9")}},
                                         {3, {QStringLiteral("Lublin"), QStringLiteral("1 234,50")}},
                                         {4, {QStringLiteral("ćmielów"), QStringLiteral("100")}},
                                         {5, {QStringLiteral("Celestynów"), QStringLiteral("-5")}},
                                         {6, {QStringLiteral("Zakopane"), QStringLiteral("2,5")}}});
        table_->resize(400, 300);
        table_->show();
    }
    void click_header(int section) {
        QHeaderView *h = table_->horizontalHeader();
        // Qt delivers a header's mouse events to its viewport, so the click goes there, five
        // pixels inside the section's left edge.
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, QPoint(h->sectionViewportPosition(section) + 5, 5));
    }
    std::unique_ptr<QTableWidget> table_;
};

TEST_F(RecordTableTest, RowsKeepTheirOrderUntilAHeaderIsClicked) {
    EXPECT_EQ(column(*table_, 0),
              QStringList({"Malbork", "Łódź", "Lublin", "ćmielów", "Celestynów", "Zakopane"}));
}

TEST_F(RecordTableTest, HeaderClickSortsWordsInPolishOrderAndNumbersAsNumbers) {
    click_header(0);
    // By character code "ć" and "Ł" would land after "Zakopane"; in Polish order ł follows l, so
    // "Łódź" stands between "Lublin" and "Malbork".
    EXPECT_EQ(column(*table_, 0),
              QStringList({"Celestynów", "ćmielów", "Lublin", "Łódź", "Malbork", "Zakopane"}));
    click_header(0);  // a second click turns the order round
    EXPECT_EQ(column(*table_, 0).first(), QStringLiteral("Zakopane"));
    click_header(1);
    // As plain text "1 234,50" would come before "10", and "9" would be last.
    EXPECT_EQ(column(*table_, 1), QStringList({"-5", "2,5", "9", "10", "100", "1 234,50"}));
    // Each record's id moves with its row.
    EXPECT_EQ(record_id_at(table_.get(), 0), 5);
    // Id 3 is Lublin at 1 234,50, the highest price, now in the bottom row.
    EXPECT_EQ(record_id_at(table_.get(), 5), 3);
}

TEST_F(RecordTableTest, SearchFiltersAsYouTypeAndSurvivesARefill) {
    std::unique_ptr<QLineEdit> search(make_record_search(table_.get()));
    EXPECT_FALSE(search->accessibleName().isEmpty());
    // The cases share one search field, each text replacing the one before. Letter case is
    // ignored, a match may sit inside a word, blanks alone filter nothing, and a text found
    // nowhere hides all rows.
    const struct {
        const char *typed;
        QStringList shown;
    } cases[] = {
        {"łódź", {"Łódź"}},
        {"ÓW", {"ćmielów", "Celestynów"}},
        {"1 234", {"Lublin"}},  // any column
        {"  ", {"Malbork", "Łódź", "Lublin", "ćmielów", "Celestynów", "Zakopane"}},
        {"brak", {}},
    };
    for (const auto &c : cases) {
        search->setText(QString::fromUtf8(c.typed));
        EXPECT_EQ(column(*table_, 0, true), c.shown) << c.typed;
    }
    // The filter is set before the refill and not touched after it, so the new Gdańsk row has to
    // be hidden by the refill itself.
    search->setText(QStringLiteral("mal"));
    fill_record_table(table_.get(), {{7, {QStringLiteral("Malbork"), QStringLiteral("1")}},
                                     {8, {QStringLiteral("Gdańsk"), QStringLiteral("2")}}});
    EXPECT_EQ(column(*table_, 0, true), QStringList{QStringLiteral("Malbork")});
}

}  // namespace
}  // namespace tarvalo::gui
