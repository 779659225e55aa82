#include "gui_qt/utils/table_column_manager.h"
#include "shell_fixture.h"

#include <QHeaderView>
#include <QSettings>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>

namespace tarvalo::test {
namespace {

using gui::TableColumnManager;

// A shown table of four columns (no rows, so no vertical scroll bar).
class ColumnsTest : public ::testing::Test {
protected:
    void SetUp() override {
        model_.setColumnCount(4);
        table_.setModel(&model_);
        host_.resize(1400, 400);
        table_.resize(600, 300);
    }
    // Inside a shown window a resize reaches the table at once.
    void show() {
        host_.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host_));
    }
    QHeaderView *header() { return table_.horizontalHeader(); }
    QList<int> widths() {
        QList<int> out;
        for (int i = 0; i < header()->count(); ++i) out << header()->sectionSize(i);
        return out;
    }
    void set_widths(const QList<int> &w) {
        const QSignalBlocker block(header());
        for (int i = 0; i < w.size(); ++i) header()->resizeSection(i, w[i]);
    }
    // What a user drag of a column's right border produces.
    void drag(int column, int new_size) { header()->resizeSection(column, new_size); }
    // Content width the manager aims for at a given outer table width.
    int inner(int outer) { return outer - 2 * table_.frameWidth(); }
    QVariant stored() {
        return QSettings(QStringLiteral("Tarvalo"), QStringLiteral("Tarvalo")).value(QStringLiteral("T_state"));
    }

    TempSettings settings_;
    QStandardItemModel model_;
    QWidget host_;
    QTableView table_{&host_};
};

TEST_F(ColumnsTest, FreshTableSplitsEveryResizeEvenlyAndSavesNothing) {
    show();
    auto *m = new TableColumnManager(&table_, QStringLiteral("T"));
    ASSERT_TRUE(m->fresh_mode());
    table_.resize(803, 300);
    const int w = inner(803);
    EXPECT_EQ(widths(), (QList<int>{w / 4, w / 4, w / 4, w - 3 * (w / 4)}));
    EXPECT_TRUE(m->fresh_mode());
    EXPECT_FALSE(m->save_pending());
    EXPECT_EQ(m->last_width(), w);
}

TEST_F(ColumnsTest, DragMovesWidthOnlyToTheRightNeighbourWithA30PixelFloor) {
    show();
    auto *m = new TableColumnManager(&table_, QStringLiteral("T"));
    set_widths({100, 150, 200, 120});

    drag(0, 140);  // +40 taken from column 1
    EXPECT_EQ(widths(), (QList<int>{140, 110, 200, 120}));
    EXPECT_FALSE(m->fresh_mode());
    EXPECT_TRUE(m->save_pending());
    EXPECT_EQ(m->last_width(), 570);

    drag(1, 60);  // shrinking gives the width to column 2
    EXPECT_EQ(widths(), (QList<int>{140, 60, 250, 120}));

    // Column 3 would fall to 120 - 110 = 10: it stops at 30 and the drag is shortened by 20.
    drag(2, 360);
    EXPECT_EQ(widths(), (QList<int>{140, 60, 340, 30}));

    // The last visible column cannot be dragged.
    drag(3, 90);
    EXPECT_EQ(widths(), (QList<int>{140, 60, 340, 30}));
    EXPECT_EQ(m->last_width(), 570);
}

TEST_F(ColumnsTest, NeighbourIsTheNextVisibleColumnInVisualOrder) {
    show();
    set_widths({100, 100, 100, 100});
    header()->moveSection(3, 1);  // visual order: 0, 3, 1, 2
    header()->hideSection(3);     // ... and the one right of 0 is hidden
    new TableColumnManager(&table_, QStringLiteral("T"));
    drag(0, 130);
    EXPECT_EQ(widths(), (QList<int>{130, 70, 100, 0}));
    header()->showSection(3);
    // Showing or hiding a column is no drag: nobody else's width changes.
    EXPECT_EQ(widths(), (QList<int>{130, 70, 100, 100}));
    header()->hideSection(2);
    EXPECT_EQ(widths(), (QList<int>{130, 70, 0, 100}));
}

TEST_F(ColumnsTest, FixedOrContentSizedNeighbourUndoesTheDrag) {
    show();
    new TableColumnManager(&table_, QStringLiteral("T"));
    set_widths({100, 100, 100, 80});
    header()->setSectionResizeMode(3, QHeaderView::Fixed);
    drag(2, 150);
    EXPECT_EQ(widths(), (QList<int>{100, 100, 100, 80}));

    header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    const int before = header()->sectionSize(1);
    drag(0, 150);
    EXPECT_EQ(header()->sectionSize(0), 100);
    EXPECT_EQ(header()->sectionSize(1), before);
}

TEST_F(ColumnsTest, AfterADragResizesScaleProportionallyAndIgnoreTwoPixels) {
    show();
    auto *m = new TableColumnManager(&table_, QStringLiteral("T"));
    header()->setSectionResizeMode(3, QHeaderView::Fixed);
    {
        const QSignalBlocker block(header());
        header()->resizeSection(0, 100);
        header()->resizeSection(1, 200);
        header()->resizeSection(2, 200);
        header()->resizeSection(3, 80);
    }
    drag(0, 120);  // leaves fresh mode: 120, 180, 200 + fixed 80 = 580
    ASSERT_EQ(m->last_width(), 580);
    const int outer = 580 + 2 * table_.frameWidth();

    for (int grow : {1, 2}) {
        table_.resize(outer + grow, 300);
        EXPECT_EQ(widths(), (QList<int>{120, 180, 200, 80})) << grow;
        EXPECT_EQ(m->last_width(), 580) << grow;
    }

    // 580 -> 870: the 500 resizable pixels become 790 (ratio 1.58), the last takes the rest.
    table_.resize(outer + 290, 300);
    EXPECT_EQ(widths(), (QList<int>{189, 284, 790 - 189 - 284, 80}));
    EXPECT_EQ(m->last_width(), 870);

    // Shrinking far keeps every column at 30 or more.
    table_.resize(160 + 2 * table_.frameWidth(), 300);
    for (int i = 0; i < 3; ++i) EXPECT_GE(header()->sectionSize(i), 30) << i;
    EXPECT_EQ(header()->sectionSize(3), 80);
}

TEST_F(ColumnsTest, UserChangesAreStoredAndRestoredNextTime) {
    show();
    auto *m = new TableColumnManager(&table_, QStringLiteral("T"));
    set_widths({100, 100, 100, 100});
    drag(1, 150);
    ASSERT_TRUE(m->save_pending());
    EXPECT_FALSE(stored().isValid());  // written only when the timer fires
    m->_do_save();
    ASSERT_FALSE(stored().toByteArray().isEmpty());

    QStandardItemModel model2(0, 4);
    QTableView other;
    other.setModel(&model2);
    auto *m2 = new TableColumnManager(&other, QStringLiteral("T"));
    EXPECT_FALSE(m2->fresh_mode());
    EXPECT_EQ(other.horizontalHeader()->sectionSize(1), 150);
    EXPECT_EQ(other.horizontalHeader()->sectionSize(2), 50);
}

TEST_F(ColumnsTest, UnreadableStoredStateCountsAsNothingStored) {
    QSettings(QStringLiteral("Tarvalo"), QStringLiteral("Tarvalo"))
        .setValue(QStringLiteral("T_state"), QByteArray("nie stan nagłówka"));
    show();
    auto *m = new TableColumnManager(&table_, QStringLiteral("T"));
    EXPECT_TRUE(m->fresh_mode());
    table_.resize(803, 300);
    const int w = inner(803);
    EXPECT_EQ(widths(), (QList<int>{w / 4, w / 4, w / 4, w - 3 * (w / 4)}));
}

TEST_F(ColumnsTest, ColumnMoveEndsFreshModeAndSchedulesASave) {
    auto *m = new TableColumnManager(&table_, QStringLiteral("T"));
    ASSERT_TRUE(m->fresh_mode());
    header()->moveSection(0, 2);
    EXPECT_FALSE(m->fresh_mode());
    EXPECT_TRUE(m->save_pending());
}

}  // namespace
}  // namespace tarvalo::test
