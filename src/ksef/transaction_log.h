#pragma once
// The KSeF transaction log: every request and answer of every client of the
// process, appended to "ksef_transactions.log" in the working directory, with
// credentials masked. Lines: "<time> - <LEVEL> - <message>". The client's own
// messages go here too, and to the diagnostic output under "ksef.transactions".
#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QLoggingCategory>
#include <QPair>
#include <QString>

namespace tarvalo::ksef {

Q_DECLARE_LOGGING_CATEGORY(lc_ksef)

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

// Opens the file once per process (the first client does it); later calls
// keep the file chosen then, even when the working directory changes.
void ensure_transaction_log();
// Absolute path of the file in use ("" before ensure_transaction_log).
QString transaction_log_path();

void log_debug(const QString &message);
void log_info(const QString &message);
void log_warning(const QString &message);
void log_error(const QString &message);

// "Bearer " and the beginning of a secret: at most 10 characters and never
// more than half of it, then "...".
QString mask_secret(const QString &secret);
// A copy in which the value of every member named "token", at any depth, is masked.
QJsonValue mask_tokens(const QJsonValue &value);
// Headers as a JSON object text, the Authorization value masked.
QString headers_json(const HeaderList &headers);

struct TransactionRecord {
    QByteArray method;
    QString url;
    HeaderList request_headers;
    bool has_json_body = false;
    QJsonValue json_body;  // logged masked; raw bodies are never logged
    int status = 0;
    HeaderList response_headers;
    QByteArray response_body;
};

// The text of one record (masked), as written to the log.
QString format_transaction(const TransactionRecord &record);
// Writes one record at debug level; a failure to format or write is reported
// as "Error logging transaction: ..." and never reaches the caller.
void log_transaction(const TransactionRecord &record);

}  // namespace tarvalo::ksef
