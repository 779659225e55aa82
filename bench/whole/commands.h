#pragma once
// Whole commands of tarvalo-cli as processes on a copy of the demo file, each
// beside the same work done by the sqlite3 program (or by plain system calls):
// numbering (a proposal and a save), the long lists (settlements of a year and
// thirteen months of the sales list, with their peak memory) and the FA(3)
// files of the busiest month written into a new folder.
#include "workload.h"

#include <QString>

namespace bench {

void command_figures(const Workload &w, const QString &cli, const QString &db, const QString &dir, int runs);

}  // namespace bench
