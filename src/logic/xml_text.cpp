/*
 * Turns UTF-16 text into the bytes of an XML document. put_xml_utf8 converts and escapes in one
 * pass but gives up at a character it cannot write; xml_utf8 filters such characters out and
 * leaves the escaping to its caller.
 */
#include "logic/xml_text.h"

#include <algorithm>

namespace tarvalo {

bool is_xml_char(char16_t u) {
    // Looks at single units, so surrogates pass here; put_xml_utf8 tests their pairing.
    return (u >= 0x20 || u == 0x09 || u == 0x0A || u == 0x0D) && u != 0xFFFE && u != 0xFFFF;
}

QByteArray xml_utf8(const QString &value) {
    if (std::all_of(value.cbegin(), value.cend(), [](QChar c) { return is_xml_char(c.unicode()); })) return value.toUtf8();
    QString out;
    out.reserve(value.size());
    for (QChar c : value) {
        if (is_xml_char(c.unicode())) out += c;
    }
    return out.toUtf8();
}

const char *xml_text_escape(char16_t c) {
    switch (c) {
    case '<': return "&lt;";
    case '>': return "&gt;";
    case '&': return "&amp;";
    // A bare carriage return would be read back as a line feed, because XML parsers normalise line
    // ends.
    case '\r': return "&#13;";
    default: return nullptr;
    }
}

bool put_xml_utf8(const char16_t *p, qsizetype n, char *&d, bool escaped) {
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = p[i];
        if (u < 0x80) {
            if (u < 0x20 && u != 0x09 && u != 0x0A && u != 0x0D) return false;
            const char *e = escaped ? xml_text_escape(u) : nullptr;
            if (!e) {
                *d++ = static_cast<char>(u);
            } else {
                while (*e) *d++ = *e++;
            }
        } else if (u < 0x800) {
            *d++ = static_cast<char>(0xC0 | (u >> 6));
            *d++ = static_cast<char>(0x80 | (u & 0x3F));
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            // Only a high surrogate followed directly by a low one is accepted.
            if (u > 0xDBFF || i + 1 >= n || p[i + 1] < 0xDC00 || p[i + 1] > 0xDFFF) return false;
            // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600, written as F0 9F 98 80. The
            // increment consumes the second unit of the pair.
            const char32_t c = 0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(p[++i]) - 0xDC00);
            *d++ = static_cast<char>(0xF0 | (c >> 18));
            *d++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            *d++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            *d++ = static_cast<char>(0x80 | (c & 0x3F));
        } else {
            if (u >= 0xFFFE) return false;
            *d++ = static_cast<char>(0xE0 | (u >> 12));
            *d++ = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
            *d++ = static_cast<char>(0x80 | (u & 0x3F));
        }
    }
    return true;
}

std::string_view xml_indent(int depth) {
    // libxml2 indents by at most 60 blanks.
    static constexpr std::string_view blanks = "                                                            ";
    // Depth 3 gives 6 blanks, depth 30 and beyond 60, a negative depth none. The view points into
    // static storage, so it stays valid.
    return blanks.substr(0, std::min<std::size_t>(blanks.size(), 2 * static_cast<std::size_t>(std::max(depth, 0))));
}

}  // namespace tarvalo
