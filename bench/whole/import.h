#pragma once
// The import of received invoices from ksef-sim (the KSeF stand-in of the
// build) into a copy of the demo file, beside downloading the same documents.
#include "workload.h"

namespace bench {

// `dir` takes a fresh copy of the demo file for every run.
void import_figure(const Workload &w, const QString &dir, int runs, int invoices);

}  // namespace bench
