/*
 * Runs the GoogleTest cases inside one Qt core application, after pinning the test clock.
 */
#include <QCoreApplication>
#include <gtest/gtest.h>

#include "support/test_env.h"

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    tarvalo::test::pin_test_clock();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
