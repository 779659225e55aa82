#pragma once
// A bank statement as the program reads it, whatever file it came in (ISO 20022
// camt.053 or MT940): the account and its booked entries.
#include <QDate>
#include <QString>
#include <stdexcept>
#include <vector>

namespace tarvalo::bank {

struct StatementEntry {
    QString bank_ref;              // the bank's own reference of the entry; may be empty
    QDate booked;                  // booking date
    qint64 amount_grosze = 0;      // credits positive, debits negative
    QString currency = QStringLiteral("PLN");
    QString counterparty;          // the payer's or payee's name
    QString counterparty_account;  // as the bank gives it (IBAN or NRB)
    QString title;                 // the transfer title, joined from its lines
};

struct Statement {
    QString account;  // the company's account the statement is of
    std::vector<StatementEntry> entries;
};

// A file that is no statement, or one the program cannot read; the text is Polish.
class StatementError : public std::runtime_error {
public:
    explicit StatementError(const QString &text) : std::runtime_error(text.toStdString()), text_(text) {}
    const QString &text() const { return text_; }

private:
    QString text_;
};

// Reads a statement file's bytes: camt.053 when it is XML, else MT940 (UTF-8, or
// Windows-1250 as most Polish banks write it). Throws StatementError.
Statement read_statement(const QByteArray &bytes);

// The statement in a file: a regular file of at most 32 MB. Throws StatementError.
Statement read_statement_file(const QString &path);

// The parts of both readers.
Statement read_camt053(const QByteArray &xml);
Statement read_mt940(const QString &text);

// "1 234,56", "1234.56", "-15" as grosze; false for no amount.
bool parse_grosze(QString text, qint64 *out);

}  // namespace tarvalo::bank
