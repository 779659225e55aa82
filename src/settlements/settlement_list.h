#pragma once
// The settlements list: one compact row per thread with what the list shows,
// without the thread's documents, so that a year's tens of thousands of
// threads are read in a few statements and held in a few megabytes.
#include "settlements/settlement_thread.h"

#include <QDate>
#include <QString>
#include <optional>
#include <vector>

namespace tarvalo {

struct SettlementRow {
    qint64 root_id = 0;
    QString number;                           // the root's
    int corrections = 0;                      // documents below the root
    std::optional<InvoiceCategory> category;  // the root's
    std::optional<InvoiceType> type;
    std::optional<QString> contractor;  // the root's contractor's name; none when it has none
    QDate deadline;                     // the root's; invalid when none
    QString currency;                   // the root's
    double due = 0.0;                   // the latest document's gross total
    double paid = 0.0;                  // paid on every document, summed in id order
    SettlementStatus status;
};

// The rows of load_settlement_threads(s, filter), in its order, equal to what
// its threads give (number, corrections, due, paid, status ...).
std::vector<SettlementRow> load_settlement_rows(Session &s, const SettlementFilter &filter);

}  // namespace tarvalo
