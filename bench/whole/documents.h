#pragma once
// Documents made from stored invoices, timed in this process: FA(3) of a
// month's sales beside libxml2 parsing the same documents, JPK_V7M and JPK_FA
// of a month beside the sqlite3 program reading the same rows, and the PDF of
// one invoice beside Qt printing the same page.
#include "workload.h"

namespace bench {

// `db` is a copy of the demo file (the PDF stores the FA(3) document it shows);
// `dir` takes the written files.
void fa3_figure(const Workload &w, const QString &db, int runs);
void jpk_figures(const Workload &w, const QString &db, const QString &dir, int runs);
void pdf_figure(const Workload &w, const QString &db, const QString &dir, int runs);

}  // namespace bench
