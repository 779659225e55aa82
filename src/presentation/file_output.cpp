/*
 * Writes bytes through QSaveFile; each step runs only when the one before succeeded, and a failure
 * throws.
 */
#include "presentation/file_output.h"

#include <QSaveFile>
#include <stdexcept>

namespace tarvalo::presentation {

void write_file_exactly(const QString &path, const QByteArray &bytes) {
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
        throw std::runtime_error(f.errorString().toStdString());
}

}  // namespace tarvalo::presentation
