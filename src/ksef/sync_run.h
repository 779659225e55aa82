#pragma once
// One synchronisation run: log in, list the documents KSeF stored for good in
// a range, fetch those the database does not know (an export package for
// many, one by one for a handful) and record them in batches, each batch its
// own transaction. A damaged document, or one that clashes with an invoice
// kept here, is set aside and the rest go on; a rate limit is waited out (or,
// when it is long, the run stops and the next one goes on from there). One
// run at a time per database. The worker thread and the command line both run it.
#include "ksef/client.h"

#include <functional>

namespace tarvalo::ksef {

struct SyncRange {
    std::optional<CompanyConfig> config;
    InvoiceCategory category = InvoiceCategory::PURCHASE;
    // yyyy-MM-dd, Warsaw days of KSeF's storing. An empty start goes on from
    // where the last run of this kind left off; an empty end is now.
    QString start_date, end_date;
};

struct SyncHooks {
    std::function<void(const QString &)> progress;  // status texts
    std::function<void(int, int)> step;             // entries done, entries in total
    std::function<bool()> running;                  // false: stop before the next entry, keep what was handled
};

struct SyncSettings {
    int batch_size = 25;              // documents per transaction
    int single_download_limit = 10;   // more new documents than this come as an export package
    int max_resume_wait_s = 3600;     // a longer rate-limit wait ends the run (the next one goes on)
};

struct SyncOutcome {
    int stored = 0;     // new or linked invoices
    int set_aside = 0;  // documents put on the list of those not stored
    int total = 0;      // documents of the range (known ones too)
    bool complete = true;  // false: stopped before the end (cancel, a long rate limit)
};

// Throws KsefError with the text for the user (kSyncRunningText when another
// run holds the database); what was stored before a failure stays stored.
SyncOutcome run_ksef_sync(const SyncRange &range, const SyncHooks &hooks, const KsefClientOptions &options = {},
                          const SyncSettings &settings = {});

// "12 min" or "40 s": how long until KSeF takes calls again.
QString resume_wait_text(int seconds);

}  // namespace tarvalo::ksef
