#pragma once
// Files a command reads: regular files only (a device or a pipe could give
// endless data or block for ever), read up to a bound.
#include <QByteArray>
#include <QString>

namespace tarvalo::cli {

// The file's bytes, at most `max_bytes` of them; throws CommandError for a
// missing, unreadable or non-regular file.
QByteArray read_input_file(const QString &path, qsizetype max_bytes);

}  // namespace tarvalo::cli
