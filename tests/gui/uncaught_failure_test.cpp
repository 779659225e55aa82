/*
 * Feeds exception pointers to gui::report_uncaught_failure and reads back what reaches standard
 * error. capture_stderr swaps descriptor 2 for a temporary file while the call runs, so output
 * written past the C++ streams is caught as well.
 */
#include "gui_qt/application.h"

#include <QFile>
#include <QTemporaryFile>
#include <cstdio>
#include <gtest/gtest.h>
#include <stdexcept>
#include <unistd.h>

namespace tarvalo::test {
namespace {

// Runs `f` with standard error going to a file, and returns what was written.
template <class F> QString capture_stderr(F f) {
    QTemporaryFile tmp;
    EXPECT_TRUE(tmp.open());
    std::fflush(stderr);
    // Keeps a second handle on the real standard error so it can be put back. The flushes before
    // and after the call keep buffered text on its own side of the swap.
    const int saved = dup(STDERR_FILENO);
    dup2(tmp.handle(), STDERR_FILENO);
    f();
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    QFile in(tmp.fileName());
    EXPECT_TRUE(in.open(QIODevice::ReadOnly));
    return QString::fromUtf8(in.readAll());
}

TEST(UncaughtFailure, TypeMessageAndStackGoToStandardError) {
    const QString out = capture_stderr([] {
        gui::report_uncaught_failure("notify", std::make_exception_ptr(std::out_of_range("Zły indeks: ąę")));
    });
    EXPECT_TRUE(out.contains(QStringLiteral("std::out_of_range"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("Zły indeks: ąę"))) << out.toStdString();
    // The stack follows the message line.
    EXPECT_GT(out.count(QLatin1Char('\n')), 2) << out.toStdString();

    // An int carries no what() text, so the type name is all there is to look for.
    const QString odd = capture_stderr([] { gui::report_uncaught_failure("notify", std::make_exception_ptr(42)); });
    EXPECT_TRUE(odd.contains(QStringLiteral("int"))) << odd.toStdString();
}

}  // namespace
}  // namespace tarvalo::test
