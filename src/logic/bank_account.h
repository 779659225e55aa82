#pragma once
#include <QString>

namespace tarvalo {

// An account number as the company form shows it while it is typed: only its
// digits, at most 26 (a Polish NRB), the first two apart and the rest in groups
// of four: "61 1090 1014 0000 0712 1981 2874". The country prefix and any
// separators typed or pasted are dropped.
QString format_bank_account(const QString &text);

}  // namespace tarvalo
