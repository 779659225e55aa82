#pragma once
// One synchronisation run: log in, list the invoices of a date range, download
// and record each one the database does not know, all in one transaction.
// The worker thread and the command line both run it.
#include "ksef/client.h"

#include <functional>

namespace tarvalo::ksef {

struct SyncRange {
    std::optional<CompanyConfig> config;
    InvoiceCategory category = InvoiceCategory::PURCHASE;
    QString start_date, end_date;  // yyyy-MM-dd
};

struct SyncHooks {
    std::function<void(const QString &)> progress;  // status texts
    std::function<void(int, int)> step;             // entries done, entries in total
    std::function<bool()> running;                  // false: stop before the next entry, keep what was handled
};

// The number of invoices recorded (new or linked). Throws KsefError with the
// text for the user; a failure inside the loop rolls the whole run back.
int run_ksef_sync(const SyncRange &range, const SyncHooks &hooks, const KsefClientOptions &options = {});

}  // namespace tarvalo::ksef
