/*
 * Replaces placeholders in a single pass from left to right, copying all other characters
 * unchanged. Inserted values are not scanned again, so a dollar sign in an invoice text cannot
 * trigger another replacement. Names are limited to ASCII letters, digits and underscores and are
 * read as long as possible before being looked up.
 */
#include "presentation/page_template.h"

namespace tarvalo::presentation {

namespace {
bool starts_name(QChar c) { return c == QLatin1Char('_') || (c.isLetter() && c.unicode() < 128); }
bool in_name(QChar c) { return starts_name(c) || (c.isDigit() && c.unicode() < 128); }

// Length of the name starting at `from` (0 when none starts there).
qsizetype name_length(const QString &s, qsizetype from) {
    // Accepts any start index, also one past the end, so callers need not check it first.
    if (from >= s.size() || !starts_name(s.at(from))) return 0;
    qsizetype end = from + 1;
    while (end < s.size() && in_name(s.at(end))) ++end;
    return end - from;
}
}  // namespace

QString fill_template(const QString &page, const QHash<QString, QString> &values) {
    QString out;
    out.reserve(page.size() * 2);
    qsizetype i = 0;
    while (i < page.size()) {
        const QChar c = page.at(i);
        // A dollar sign as the last character cannot start a placeholder and is copied; this test
        // also makes reading the next character valid.
        if (c != QLatin1Char('$') || i + 1 >= page.size()) {
            out += c;
            ++i;
            continue;
        }
        const QChar next = page.at(i + 1);
        if (next == QLatin1Char('$')) {
            out += QLatin1Char('$');
            i += 2;
            continue;
        }
        if (next == QLatin1Char('{')) {
            const qsizetype len = name_length(page, i + 2);
            // Index of the expected closing brace: for "${ab}" at position 0 the length is 2 and
            // the brace is at 4.
            const qsizetype close = i + 2 + len;
            if (len > 0 && close < page.size() && page.at(close) == QLatin1Char('}')) {
                const QString name = page.mid(i + 2, len);
                if (values.contains(name)) {
                    out += values.value(name);
                    i = close + 1;
                    continue;
                }
            }
            // Emits only the dollar sign; the brace and the name follow as ordinary characters,
            // which leaves an unknown or unclosed placeholder as written.
            out += c;
            ++i;
            continue;
        }
        // The longest name counts: with only "total" known, "$total_net" stays unchanged, and
        // "${total}_net" is the way to write it.
        const qsizetype len = name_length(page, i + 1);
        const QString name = page.mid(i + 1, len);
        if (len > 0 && values.contains(name)) {
            out += values.value(name);
            i += 1 + len;
            continue;
        }
        out += c;
        ++i;
    }
    return out;
}

}  // namespace tarvalo::presentation
