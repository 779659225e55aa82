#pragma once
// The upgrade's data steps (run_data_steps) on a thread of their own, while the
// program is already in use. Stopping interrupts them: what was begun is
// rolled back, and the next start does it again.
#include <mutex>
#include <thread>

struct sqlite3;

namespace tarvalo {

class DeferredUpgrade {
public:
    DeferredUpgrade();  // starts at once
    ~DeferredUpgrade();  // stops and waits
    DeferredUpgrade(const DeferredUpgrade &) = delete;
    DeferredUpgrade &operator=(const DeferredUpgrade &) = delete;

    // Waits until the steps are done (or failed).
    void wait();

private:
    void run();
    void stop();

    std::mutex mutex_;
    sqlite3 *running_ = nullptr;  // the thread's connection while it works
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace tarvalo
