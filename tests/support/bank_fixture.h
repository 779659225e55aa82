#pragma once
// Open settlements for the bank statement fixtures in tests/data/bank: five
// sales of December 2026 (FV/4 overpaid by 100.00) and one purchase with the
// supplier's account.
#include "database/session.h"

#include <QString>

namespace tarvalo::test {

struct BankFixture {
    qint64 fv1 = 0, fv2 = 0, fv3 = 0, fv4 = 0, fv5 = 0, fz77 = 0;
};

// Stores them (with their contractors) in the session, not committed.
BankFixture add_bank_fixture(Session &s);

// The path of a file of tests/data/bank.
QString bank_file(const char *name);

// What the thread of `id` still has to receive (negative: to give back).
double thread_remaining(Session &s, qint64 id);

}  // namespace tarvalo::test
