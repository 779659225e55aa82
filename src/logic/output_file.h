#pragma once
// Files the program writes for the user (documents, exports, receipts). Every
// write goes through a temporary file renamed into place, so a failed or
// interrupted write never leaves half a file, and the open company database is
// never overwritten, however its path is spelled.
#include <QByteArray>
#include <QString>
#include <stdexcept>

namespace tarvalo {

class OutputFileError : public std::runtime_error {
public:
    explicit OutputFileError(const QString &message) : std::runtime_error(message.toStdString()), message_(message) {}
    const QString &message() const { return message_; }

private:
    QString message_;
};

// True when `path` names the database file in use (or its journal), also
// through another spelling, a relative path or a link.
bool is_database_file(const QString &path);

// Writes `bytes` to `path` atomically; throws OutputFileError with a Polish
// message when the path is the database or the write fails.
void write_output_file(const QString &path, const QByteArray &bytes);

}  // namespace tarvalo
