#pragma once
// A private database, scripted message boxes and the register stand-in, with
// the clients pointed at it through TARVALO_MF_URL / TARVALO_VIES_URL.
#include "gui_qt/utils/prompts.h"
#include "support/stand_in.h"
#include "support/test_env.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <functional>
#include <gtest/gtest.h>

namespace tarvalo::test {

class RegisterScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(sim.running()) << sim.diagnostics().toStdString();
        qputenv("TARVALO_MF_URL", sim.base_url().toUtf8());
        qputenv("TARVALO_VIES_URL", sim.base_url().toUtf8());
    }
    void TearDown() override {
        qunsetenv("TARVALO_MF_URL");
        qunsetenv("TARVALO_VIES_URL");
        qunsetenv("TARVALO_REGISTER_TIMEOUT_MS");
    }

    // Lets the event loop run until `done` holds (true) or the time is up (false).
    static bool wait_until(const std::function<bool()> &done, int timeout_ms = 15000) {
        QElapsedTimer clock;
        clock.start();
        while (!done()) {
            if (clock.elapsed() > timeout_ms) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        return true;
    }

    std::unique_ptr<TempDataDir> data = fresh_database();
    gui::ScriptedPrompts prompts;
    StandIn sim{QStringLiteral("register-sim")};
};

}  // namespace tarvalo::test
