#include "logic/text_utils.h"

namespace tarvalo {

namespace {
bool is_unicode_space(QChar c) {
    // QChar::isSpace covers the Unicode separators (Zs, Zl, Zp) and the ASCII
    // white space controls (tab, LF, VT, FF, CR, U+0085).
    return c.isSpace() || c == QChar(0x1C) || c == QChar(0x1D) || c == QChar(0x1E) || c == QChar(0x1F);
}

QString trim_unicode(const QString &s) {
    int b = 0, e = s.size();
    while (b < e && is_unicode_space(s[b])) ++b;
    while (e > b && is_unicode_space(s[e - 1])) --e;
    return s.mid(b, e - b);
}

// Most stored texts are already clean: no control characters, no spaces at
// either end, and no white space but single ASCII spaces. Such a text comes
// back unchanged in either mode, without the copies made below.
bool already_clean(const QString &s) {
    if (is_unicode_space(s.front()) || is_unicode_space(s.back())) return false;
    bool after_space = false;
    for (QChar c : s) {
        // Printable ASCII but the space, most of any text: neither a control nor white space.
        if (c.unicode() > 0x20 && c.unicode() < 0x7F) {
            after_space = false;
            continue;
        }
        if (c.unicode() <= 0x1F) return false;
        const bool space = c == QLatin1Char(' ');
        if (space && after_space) return false;
        if (!space && is_unicode_space(c)) return false;
        after_space = space;
    }
    return true;
}
}  // namespace

QString sanitize_text(const QString &text, bool multiline) {
    if (text.isEmpty()) return QString(QLatin1String(""));
    if (already_clean(text)) return text;
    QString s = trim_unicode(text);

    if (multiline) {
        s.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    } else {
        s.replace(QLatin1String("\r\n"), QLatin1String(" "));
        s.replace(QLatin1Char('\r'), QLatin1Char(' '));
        s.replace(QLatin1Char('\n'), QLatin1Char(' '));
    }

    QString out;
    out.reserve(s.size());
    for (QChar c : s) {
        ushort u = c.unicode();
        if (u <= 0x1F) {
            if (multiline && (u == 0x09 || u == 0x0A)) out += c;
            continue;
        }
        out += c;
    }

    if (!multiline) {
        QString folded;
        folded.reserve(out.size());
        bool in_space = false;
        for (QChar c : out) {
            if (is_unicode_space(c)) {
                if (!in_space) folded += QLatin1Char(' ');
                in_space = true;
            } else {
                folded += c;
                in_space = false;
            }
        }
        out = folded;
    }
    return trim_unicode(out);
}

QString clean_nip(const QString &nip) {
    QString s = nip;
    s.remove(QLatin1Char('-'));
    s.remove(QLatin1Char(' '));
    return s.trimmed();
}

}  // namespace tarvalo
