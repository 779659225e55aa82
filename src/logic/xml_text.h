#pragma once
// Texts of an XML document as libxml2's formatted output writes them, for the
// writers that make those bytes themselves (the streamed FA(3) document, the
// JPK tree's bytes): which characters XML carries, their UTF-8, the escapes
// of a text and the indentation of a level.
#include <QByteArray>
#include <QString>

#include <string_view>

namespace tarvalo {

// False for a character XML 1.0 cannot carry at all.
bool is_xml_char(char16_t u);
// The UTF-8 of `value` without the characters XML cannot carry (texts written
// as stored may hold them; left out rather than breaking the file).
QByteArray xml_utf8(const QString &value);
// UTF-16 to UTF-8 in one pass into `d`, escaped as a text is escaped when
// `escaped` (room for 5 bytes a unit, else 3). False, with nothing promised
// about `d`, for a text holding a character XML cannot carry or a lone
// surrogate: such a text takes xml_utf8.
bool put_xml_utf8(const char16_t *p, qsizetype n, char *&d, bool escaped);
// The escape of a text's character; nullptr for one written as it is.
const char *xml_text_escape(char16_t c);
// The indentation of an element at `depth`: two blanks a level, at most 60.
std::string_view xml_indent(int depth);

}  // namespace tarvalo
