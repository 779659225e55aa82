/*
 * Sets up the Qt application and the pinned clock, then runs the tests.
 */
#include "gui_qt/utils/deliberate_choice.h"

#include <QApplication>
#include <gtest/gtest.h>

#include "support/test_env.h"

int main(int argc, char **argv) {
    // A platform already set in the environment wins over offscreen.
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    tarvalo::gui::install_deliberate_choices(&app);  // as the program's Application does
    tarvalo::test::pin_test_clock();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
