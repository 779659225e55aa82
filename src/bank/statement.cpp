/*
 * Turns the bytes of a statement file into a Statement by choosing the reader from the content,
 * not from the file's name. Text that starts with "<" goes to the camt.053 reader as raw bytes;
 * everything else is decoded first and goes to the MT940 reader. Both readers use the amount
 * parser here, which works on whole numbers so that no rounding enters.
 */
#include "bank/statement.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace tarvalo::bank {

namespace {
constexpr qint64 kMaxStatementBytes = 32 * 1024 * 1024;
}  // namespace

// `*out` is written only on success.
bool parse_grosze(QString text, qint64 *out) {
    text.remove(QLatin1Char(' ')).remove(QChar(0x00A0));
    if (text.isEmpty()) return false;
    bool negative = false;
    if (text.startsWith(QLatin1Char('-'))) {
        negative = true;
        text.remove(0, 1);
    }
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    const qsizetype dot = text.indexOf(QLatin1Char('.'));
    const QString whole = dot < 0 ? text : text.left(dot);
    QString fraction = dot < 0 ? QString() : text.mid(dot + 1);
    if (whole.isEmpty() && fraction.isEmpty()) return false;
    // Fifteen digits times 100 stay below 10^17, well within qint64. A third decimal is refused,
    // not rounded.
    if (fraction.size() > 2 || whole.size() > 15) return false;
    for (const QChar c : whole + fraction)
        if (!c.isDigit()) return false;
    while (fraction.size() < 2) fraction += QLatin1Char('0');
    // "12,5" has its fraction filled up to "50" and gives 12 * 100 + 50 = 1250.
    const qint64 value = (whole.isEmpty() ? 0 : whole.toLongLong()) * 100 + fraction.toLongLong();
    *out = negative ? -value : value;
    return true;
}

Statement read_statement_file(const QString &path) {
    const QFileInfo info(path);
    if (!info.exists()) throw StatementError(QStringLiteral("Nie ma pliku %1.").arg(path));
    // A device or a pipe could give endless data or block for ever.
    if (!info.isFile()) throw StatementError(QStringLiteral("%1 nie jest zwykłym plikiem.").arg(path));
    if (info.size() > kMaxStatementBytes) throw StatementError(QStringLiteral("Plik wyciągu jest za duży (ponad 32 MB)."));
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) throw StatementError(QStringLiteral("Nie można odczytać pliku %1.").arg(path));
    // One byte above the limit is asked for, so a file that grew after the size check is refused
    // by read_statement instead of being cut short.
    return read_statement(f.read(kMaxStatementBytes + 1));
}

Statement read_statement(const QByteArray &bytes) {
    if (bytes.size() > kMaxStatementBytes) throw StatementError(QStringLiteral("Plik wyciągu jest za duży (ponad 32 MB)."));
    QByteArray head = bytes.left(64).trimmed();
    if (head.startsWith("\xEF\xBB\xBF")) head = head.mid(3).trimmed();
    if (head.startsWith('<')) return read_camt053(bytes);
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8(bytes);
    if (utf8.hasError()) {
        // Not UTF-8: Polish banks' MT940 comes in Windows-1250.
        QStringDecoder cp1250("windows-1250");
        if (!cp1250.isValid()) throw StatementError(QStringLiteral("Nie można odczytać kodowania Windows-1250 pliku."));
        text = cp1250(bytes);
    }
    return read_mt940(text);
}

}  // namespace tarvalo::bank
