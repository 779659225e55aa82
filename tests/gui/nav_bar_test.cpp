// The navigation bar stays readable in the smallest window.
#include "main_window.h"
#include "shell_fixture.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>

namespace tarvalo::test {
namespace {

class NavBarTest : public ShellTest {};

TEST_F(NavBarTest, EveryButtonIsFullyVisibleFrom800PixelsWide) {
    MainWindow w;
    User u = add_user(QStringLiteral("właścicielka_firmy"), {});
    w.on_login_success(u);
    for (const QSize size : {QSize(800, 600), QSize(1280, 900)}) {
        w.resize(size);
        w.show();
        QApplication::processEvents();
        // The window keeps the size it was given instead of widening itself to fit the bar.
        EXPECT_EQ(w.width(), size.width());
        const QWidget *bar = w.app_page()->findChild<QWidget *>(QStringLiteral("navBar"));
        ASSERT_TRUE(bar);
        const QList<QPushButton *> buttons = bar->findChildren<QPushButton *>();
        ASSERT_EQ(buttons.size(), 9);
        for (const QPushButton *b : buttons) {
            SCOPED_TRACE(b->text().toStdString());
            ASSERT_TRUE(b->isVisible());
            EXPECT_LE(b->fontMetrics().horizontalAdvance(b->text()), b->width());
            // Inside the bar, not cut by its edge or hidden under the screens below it.
            EXPECT_TRUE(bar->rect().contains(b->geometry())) << b->geometry().x() << "," << b->geometry().y();
        }
        // No two buttons overlap when the bar wraps.
        for (int i = 0; i < buttons.size(); ++i)
            for (int j = i + 1; j < buttons.size(); ++j)
                EXPECT_FALSE(buttons[i]->geometry().intersects(buttons[j]->geometry()))
                    << buttons[i]->text().toStdString() << " / " << buttons[j]->text().toStdString();
        const QLabel *user = w.user_label();
        ASSERT_TRUE(user && user->isVisible());
        EXPECT_LE(user->fontMetrics().horizontalAdvance(user->text()), user->width());
    }
}

TEST_F(NavBarTest, TheWindowDoesNotShrinkBelowAUsableSize) {
    MainWindow w;
    w.resize(640, 480);
    EXPECT_GE(w.width(), 800);
    EXPECT_GE(w.height(), 600);
}

}  // namespace
}  // namespace tarvalo::test
