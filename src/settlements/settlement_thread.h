#pragma once
// Settlement threads: an invoice together with every document descending from
// it through parent links (its corrections, and theirs). What a thread owes,
// what was paid on it and its status are computed here once, for the list, the
// payment dialog, the transfer data and the command line alike.
#include "database/models.h"
#include "database/session.h"

#include <QColor>
#include <QDate>
#include <functional>
#include <optional>
#include <vector>

namespace tarvalo {

// Within this of zero a thread counts as settled (the tolerance of payments).
inline constexpr double kSettlementTolerance = 0.05;

enum class SettlementState { Unpaid, Partial, Settled, Refund };

struct SettlementStatus {
    SettlementState state = SettlementState::Unpaid;
    double remaining = 0.0;  // exactly 0 when settled
    QString text() const;    // "Nierozliczona", "Częściowo", "Rozliczona", "Do zwrotu"
    QColor colour() const;   // red, orange, green, blue
};

// Amount due (the latest document's gross total) against what was paid.
SettlementStatus settlement_status(double due, double paid);

struct SettlementThread {
    Invoice root;
    std::vector<Invoice> documents;  // root first, then the descendants, by id
    std::optional<Contractor> contractor;  // of the root

    const Invoice &latest() const { return documents.back(); }
    int corrections() const { return int(documents.size()) - 1; }
    double due() const;
    double paid() const;
    SettlementStatus status() const { return settlement_status(due(), paid()); }
};

// The filters of the settlements screen ("Wszystkie" etc. as shown).
struct SettlementFilter {
    QDate from;                     // invalid: no lower bound
    QDate to;                       // invalid: no upper bound
    QString type = QStringLiteral("Wszystkie");    // "Sprzedaż", "Zakup", "Podatek", "Inne"
    QString status = QStringLiteral("Wszystkie");  // "Opłacone", "Nieopłacone", "Częściowo"
};

// Threads of the invoices issued in the range that pass the type filter, the
// newest first, whole whatever the filters; the status filter judges the
// thread. A fixed number of queries (and one more per 500 related documents)
// whatever the number of rows. The documents
// carry what a list shows (number, category, type, links, currency, gross,
// paid, deadline); load_settlement_thread reads them whole.
std::vector<SettlementThread> load_settlement_threads(Session &s, const SettlementFilter &filter);
// The same threads in the same order, each handed to `thread` as soon as its
// slice is read: the threads are laid out from the documents' ids and links,
// then `slice` threads' documents are held at a time, however many the range
// has (for output written as it is made).
void each_settlement_thread(Session &s, const SettlementFilter &filter,
                            const std::function<void(SettlementThread &&)> &thread, std::size_t slice = 2000);

// The thread of `root_id` (its root found first, at most ten steps up).
std::optional<SettlementThread> load_settlement_thread(Session &s, qint64 invoice_id);

// "Sprzedaż", "Zakup", "Podatek" or "Inne" for the root, with its colour.
QString settlement_type_text(const Invoice &root);
QColor settlement_type_colour(const Invoice &root);
QString settlement_type_text(const std::optional<InvoiceCategory> &category, const std::optional<InvoiceType> &type);
QColor settlement_type_colour(const std::optional<InvoiceCategory> &category, const std::optional<InvoiceType> &type);

}  // namespace tarvalo
