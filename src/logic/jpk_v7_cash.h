#pragma once
// The cash method (art. 21) per payment: what share of each document of a
// cash-method sale a month reports. Each payment row carries its part of the
// net and VAT into the month it is received; a refund takes its part back when
// it is paid back; a correction changes the share of the payments still to
// come; for a buyer who is not a VAT payer the unpaid rest falls due on day
// 180 after delivery.
#include "logic/jpk_documents.h"

#include <QDate>
#include <functional>
#include <unordered_map>
#include <vector>

namespace tarvalo {

struct CashPayment {
    QDate day;
    double amount = 0.0;  // in the invoice's currency; negative: a refund
};

// One cash-method sale with its corrections, as the month needs it.
struct CashThread {
    const JpkDocument *root = nullptr;
    std::vector<const JpkDocument *> corrections;  // in issue order
    std::vector<CashPayment> payments;             // of every document, by day
    bool day_180 = false;                          // the buyer is not a VAT payer
};

// Share of each document's amounts (by invoice id) the month [from, to)
// reports. `gross` gives a document's own-currency gross as it reports it
// (a correction: its difference).
std::unordered_map<qint64, double> cash_shares(const CashThread &t, const QDate &from, const QDate &to,
                                               const std::function<double(const JpkDocument &)> &gross);

// Document ids of the cash-method sales whose payments or day 180 may fall into
// [from, to), with all their corrections: an SQL list for `id IN (...)` with
// the binds it takes.
QString cash_thread_ids_sql();
QVariantList cash_thread_ids_binds(const QDate &from, const QDate &to);

// The payment rows of `ids` received before `to`, by invoice id, by day.
std::unordered_map<qint64, std::vector<CashPayment>> load_cash_payments(Session &s, const std::vector<qint64> &ids,
                                                                         const QDate &to);

}  // namespace tarvalo
