#include "gui_qt/utils/geometry.h"
#include "shell_fixture.h"

#include <QSettings>
#include <QWidget>

namespace tarvalo::test {
namespace {

using gui::default_window_rect;
using gui::relocate_if_off_screen;
using gui::ScreenLayout;

TEST(WindowGeometry, DefaultIsAFractionOfTheScreenRaisedToTheMinimum) {
    struct Case {
        QRect available;
        double wf, hf;
        int min_w, min_h;
        QRect expected;
    };
    const Case cases[] = {
        // The invoice editor on a 1024 x 700 screen.
        {QRect(0, 0, 1024, 700), 0.9, 0.9, 1000, 700, QRect(12, 0, 1000, 700)},
        // The main window on a full HD screen below a 40-pixel top bar.
        {QRect(0, 40, 1920, 1040), 0.8, 0.8, 800, 600, QRect(192, 144, 1536, 832)},
        // Fractions are truncated: 1366 * 0.45 = 614.7.
        {QRect(0, 0, 1366, 768), 0.45, 0.8, 500, 600, QRect(376, 77, 614, 614)},
        // A screen smaller than the minimum: the minimum wins, edges go negative (rounded down).
        {QRect(0, 0, 640, 481), 0.8, 0.8, 800, 600, QRect(-80, -60, 800, 600)},
        // A second screen to the right.
        {QRect(1920, 0, 1280, 1024), 0.4, 0.5, 400, 400, QRect(1920 + 384, 256, 512, 512)},
    };
    for (const Case &c : cases) {
        const QRect got = default_window_rect(c.available, c.wf, c.hf, c.min_w, c.min_h);
        EXPECT_EQ(got, c.expected) << c.available.width() << "x" << c.available.height();
    }
}

TEST(WindowGeometry, RestoredWindowMovesOnlyWhenItsCentreIsOffEveryScreen) {
    ScreenLayout layout;
    layout.primary = QRect(0, 0, 1024, 700);
    layout.screens = {layout.primary, QRect(1024, 0, 800, 600)};
    // On the second screen: stays.
    EXPECT_FALSE(relocate_if_off_screen(QRect(1100, 50, 500, 400), layout));
    // Partly off the primary screen but the centre is on it: stays.
    EXPECT_FALSE(relocate_if_off_screen(QRect(-200, -100, 800, 600), layout));
    // Where a third screen used to be: centred on the primary with its size.
    EXPECT_EQ(relocate_if_off_screen(QRect(2500, 100, 600, 400), layout), QRect(212, 150, 600, 400));
    // Larger than the primary screen: reduced to it.
    EXPECT_EQ(relocate_if_off_screen(QRect(3000, 0, 1600, 500), layout), QRect(0, 100, 1024, 500));
}

class WindowGeometryStore : public ::testing::Test {
protected:
    TempSettings settings_;
};

TEST_F(WindowGeometryStore, NothingStoredGivesTheCentredDefault) {
    ScreenLayout layout;
    layout.primary = QRect(0, 0, 1024, 700);
    layout.screens = {layout.primary};
    QWidget w;
    gui::safe_restore_geometry(&w, QStringLiteral("dlg"), 0.9, 0.9, 1000, 700, layout);
    EXPECT_EQ(w.size(), QSize(1000, 700));
    EXPECT_EQ(w.pos(), QPoint(12, 0));
}

TEST_F(WindowGeometryStore, StoredGeometryOnADetachedScreenOpensOnThePrimary) {
    QByteArray blob;
    {
        QWidget w;
        w.resize(500, 300);
        w.move(100, 80);
        gui::save_geometry(&w, QStringLiteral("dlg"));
        blob = QSettings(QStringLiteral("Tarvalo"), QStringLiteral("Tarvalo")).value(QStringLiteral("dlg")).toByteArray();
        ASSERT_FALSE(blob.isEmpty());
    }
    // Same screens: the stored place is kept.
    {
        QWidget w;
        gui::safe_restore_geometry(&w, QStringLiteral("dlg"), 0.8, 0.8, 400, 200, ScreenLayout::current());
        EXPECT_EQ(w.size(), QSize(500, 300));
        EXPECT_EQ(w.pos(), QPoint(100, 80));
    }
    // The screen it was on is gone; the only one left lies elsewhere.
    ScreenLayout moved;
    moved.primary = QRect(3000, 2000, 400, 1000);
    moved.screens = {moved.primary};
    QWidget w;
    gui::safe_restore_geometry(&w, QStringLiteral("dlg"), 0.8, 0.8, 400, 200, moved);
    EXPECT_EQ(w.size(), QSize(400, 300));
    EXPECT_EQ(w.pos(), QPoint(3000, 2000 + 350));
}

TEST_F(WindowGeometryStore, UnreadableBlobCountsAsNothingStored) {
    QSettings(QStringLiteral("Tarvalo"), QStringLiteral("Tarvalo")).setValue(QStringLiteral("dlg"), QByteArray("garbage"));
    ScreenLayout layout;
    layout.primary = QRect(0, 0, 1000, 1000);
    layout.screens = {layout.primary};
    QWidget w;
    gui::safe_restore_geometry(&w, QStringLiteral("dlg"), 0.5, 0.5, 100, 100, layout);
    EXPECT_EQ(w.geometry(), QRect(250, 250, 500, 500));
}

}  // namespace
}  // namespace tarvalo::test
