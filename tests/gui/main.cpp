#include <QApplication>
#include <gtest/gtest.h>

#include "support/test_env.h"

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    tarvalo::test::pin_test_clock();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
