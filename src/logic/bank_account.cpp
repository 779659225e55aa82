/*
 * Regroups an account number's digits for display, so that formatting its own output again changes
 * nothing.
 */
#include "logic/bank_account.h"

namespace tarvalo {

QString format_bank_account(const QString &text) {
    QString digits;
    for (const QChar c : text) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) digits += c;
        if (digits.size() == 26) break;
    }
    QString out = digits.left(2);
    // mid() stops at the end, so an unfinished number gets a short last group: "61109" becomes "61
    // 109".
    for (qsizetype i = 2; i < digits.size(); i += 4) out += QLatin1Char(' ') + digits.mid(i, 4);
    return out;
}

}  // namespace tarvalo
