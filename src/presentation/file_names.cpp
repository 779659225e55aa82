/*
 * Builds a file name from a prefix, a shortened and cleaned invoice number and an extension;
 * prefix and extension pass through unchanged.
 */
#include "presentation/file_names.h"

namespace tarvalo::presentation {

QString default_file_name(const QString &prefix, const QString &number, const QString &extension) {
    constexpr int kMaxNumber = 100;  // with the prefix and a UTF-8 doubling, well inside 255 bytes
    static const QString unsafe = QStringLiteral("/\\:*?\"<>|");
    QString n = number.trimmed().left(kMaxNumber);
    // left() counts UTF-16 units and can cut a surrogate pair in two; the lone half is dropped.
    if (!n.isEmpty() && n.back().isHighSurrogate()) n.chop(1);
    for (QChar &c : n) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || unsafe.contains(c)) c = QLatin1Char('_');
    }
    if (n.isEmpty()) n = QStringLiteral("bez_numeru");
    return prefix + n + extension;
}

}  // namespace tarvalo::presentation
