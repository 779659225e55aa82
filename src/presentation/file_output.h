#pragma once
// Files written byte for byte (no line-ending conversion): exported FA(3)
// documents and UPOs must keep matching their hashes. The bytes go to a
// temporary file that replaces the target only when all were written.
#include <QByteArray>
#include <QString>

namespace tarvalo::presentation {

// Throws std::runtime_error with the system's error text.
void write_file_exactly(const QString &path, const QByteArray &bytes);

}  // namespace tarvalo::presentation
