/*
 * Reads a regular file up to a given size and turns its failures into CommandErrors that name the
 * path.
 */
#include "cli/input_file.h"

#include "cli/command.h"

#include <QFile>
#include <QFileInfo>

namespace tarvalo::cli {

QByteArray read_input_file(const QString &path, qsizetype max_bytes) {
    const QFileInfo info(path);
    if (!info.exists()) throw CommandError(QStringLiteral("Nie można odczytać pliku %1: plik nie istnieje").arg(path));
    // Has to precede open, since merely opening a pipe can block.
    if (!info.isFile()) {
        throw CommandError(QStringLiteral("Nie można odczytać pliku %1: to nie jest zwykły plik").arg(path));
    }
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw CommandError(QStringLiteral("Nie można odczytać pliku %1: %2").arg(path, f.errorString()));
    QByteArray bytes = f.read(max_bytes);
    // An empty result may also be an empty file, so only the error state shows a failed read.
    if (f.error() != QFileDevice::NoError)
        throw CommandError(QStringLiteral("Nie można odczytać pliku %1: %2").arg(path, f.errorString()));
    return bytes;
}

}  // namespace tarvalo::cli
