#pragma once
// Bank account numbers as typed, stored and used: a Polish NRB (26 digits, the
// ISO 7064 mod 97-10 check of its IBAN "PL" + digits) or a foreign IBAN (its
// country's length, mod 97). One reading for every place an account is typed or
// imported, so the settings, the editor, the transfer data and the command line
// refuse the same numbers, and a foreign IBAN keeps its letters.
#include <QString>

namespace tarvalo {

enum class AccountKind {
    None,     // nothing typed
    Polish,   // a Polish NRB, typed with or without "PL"
    Foreign,  // an IBAN of another country
    Invalid,  // `problem` says why
};

struct BankAccount {
    AccountKind kind = AccountKind::None;
    // The electronic form: 26 digits for a Polish account ("PL" dropped, as
    // Polish transfer forms and the ZBP code take it), the whole IBAN with its
    // letters upper-cased for a foreign one; what was typed, compacted, when invalid.
    QString number;
    QString problem;  // Polish, for Invalid

    bool valid() const { return kind == AccountKind::Polish || kind == AccountKind::Foreign; }
    // "61 1090 1014 0000 0712 1981 2874" or "GB29 NWBK 6016 1331 9268 19".
    QString grouped() const;
};

// Reads an account as typed or stored: blanks, hyphens and dots between the
// characters are allowed; only the first number of a stored text counts (one
// received from KSeF carries its bank after it in brackets, a list of accounts
// is separated by ";").
BankAccount read_bank_account(const QString &text);

// The number refused, or the empty text: "Nieprawidłowy numer konta: ..."
// for the forms, nothing for an empty field.
QString bank_account_problem(const QString &text);

// The taxpayer's micro-account (mikrorachunek podatkowy) of a NIP, its 26
// digits: check digits, "10100071222" (the NBP's tax accounts), "2" (made
// from a NIP), the NIP and "00". Empty for a NIP that does not check.
QString tax_micro_account(const QString &nip);

// The account as a form shows it while it is typed: a Polish number as two
// digits and groups of four (a "PL" before it dropped, at most 26 digits), an
// IBAN of another country in groups of four with its letters (at most 34
// characters); anything but letters and digits dropped. Checks nothing.
QString format_bank_account(const QString &text);

}  // namespace tarvalo
