#include "logic/xml_stream.h"

#include <algorithm>
#include <stdexcept>

namespace tarvalo {

namespace {
// Characters XML 1.0 cannot carry at all; texts written as stored may hold them.
bool is_xml_char(char16_t u) {
    return (u >= 0x20 || u == 0x09 || u == 0x0A || u == 0x0D) && u != 0xFFFE && u != 0xFFFF;
}

QString xml_chars_only(const QString &s) {
    QString out;
    out.reserve(s.size());
    for (QChar c : s) {
        if (is_xml_char(c.unicode())) out += c;
    }
    return out;
}

// A text's escape as libxml2 writes it; nullptr for a byte written as it is.
const char *escape_of(char16_t c) {
    switch (c) {
    case '<': return "&lt;";
    case '>': return "&gt;";
    case '&': return "&amp;";
    case '\r': return "&#13;";
    default: return nullptr;
    }
}

char *put(char *d, const char *s) {
    while (*s) *d++ = *s++;
    return d;
}

// UTF-16 to escaped UTF-8 in one pass, into `d` (room for 5 bytes a unit). False,
// with nothing promised about `d`, for a text holding a character XML cannot
// carry or a lone surrogate: those take the slower exact path.
bool put_utf8_escaped(const char16_t *p, qsizetype n, char *&d) {
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = p[i];
        if (u < 0x80) {
            if (u < 0x20 && u != 0x09 && u != 0x0A && u != 0x0D) return false;
            const char *e = escape_of(u);
            if (e) d = put(d, e);
            else *d++ = static_cast<char>(u);
        } else if (u < 0x800) {
            *d++ = static_cast<char>(0xC0 | (u >> 6));
            *d++ = static_cast<char>(0x80 | (u & 0x3F));
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            if (u > 0xDBFF || i + 1 >= n || p[i + 1] < 0xDC00 || p[i + 1] > 0xDFFF) return false;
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
}  // namespace

XmlElement XmlElement::add(const char *name) { return stream_->open(*this, name); }

void XmlElement::text(const char *name, const QString &value) {
    stream_->enter(*this);
    stream_->start_tag(depth_ + 1, name);
    stream_->out_ += '>';
    stream_->append_text(value);
    stream_->end_tag(name);
}

void XmlElement::ascii(const char *name, std::string_view value) {
    stream_->enter(*this);
    stream_->start_tag(depth_ + 1, name);
    stream_->out_ += '>';
    stream_->append_escaped(value);
    stream_->end_tag(name);
}

void XmlElement::text_with_attributes(const char *name, std::string_view value,
                                      std::initializer_list<std::pair<const char *, const char *>> attributes) {
    stream_->enter(*this);
    stream_->start_tag(depth_ + 1, name);
    for (const auto &[key, attribute] : attributes) {
        stream_->out_.append(1, ' ').append(key).append("=\"").append(attribute).append(1, '"');
    }
    stream_->out_ += '>';
    stream_->append_escaped(value);
    stream_->end_tag(name);
}

void XmlElement::opt(const char *name, const QString &value) {
    if (!value.isEmpty()) text(name, value);
}

XmlStream::XmlStream(const char *root, const char *default_namespace, qsizetype reserve) {
    out_.reserve(static_cast<std::size_t>(reserve));
    out_.append("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n");
    start_tag(0, root);
    out_.append(" xmlns=\"").append(default_namespace).append(1, '"');
    open_.push_back({root, next_serial_++, false});
}

QByteArray XmlStream::finish() {
    close_to(0);
    return QByteArray(out_.data(), static_cast<qsizetype>(out_.size()));
}

void XmlStream::enter(const XmlElement &parent) {
    const auto depth = static_cast<std::size_t>(parent.depth_);
    if (parent.stream_ != this || depth >= open_.size() || open_[depth].serial != parent.serial_)
        throw std::logic_error("XML element written after it was closed");
    close_to(parent.depth_ + 1);
    Open &o = open_.back();
    if (!o.has_children) {
        out_.append(">\n");
        o.has_children = true;
    }
}

void XmlStream::indent(int depth) {
    // libxml2 indents by at most 60 blanks.
    static const std::string blanks(60, ' ');
    out_.append(blanks, 0, std::min<std::size_t>(blanks.size(), 2 * static_cast<std::size_t>(depth)));
}

void XmlStream::start_tag(int depth, const char *name) {
    indent(depth);
    out_.append(1, '<').append(name);
}

void XmlStream::end_tag(const char *name) { out_.append("</", 2).append(name).append(">\n", 2); }

void XmlStream::close_to(int depth) {
    while (static_cast<int>(open_.size()) > depth) {
        const Open o = open_.back();
        open_.pop_back();
        if (!o.has_children) {
            out_.append("/>\n", 3);
        } else {
            indent(static_cast<int>(open_.size()));
            end_tag(o.name);
        }
    }
}

XmlElement XmlStream::open(const XmlElement &parent, const char *name) {
    enter(parent);
    start_tag(parent.depth_ + 1, name);
    const unsigned serial = next_serial_++;
    open_.push_back({name, serial, false});
    return XmlElement(this, parent.depth_ + 1, serial);
}

void XmlStream::append_text(const QString &value) {
    const std::size_t start = out_.size();
    out_.resize(start + 5 * static_cast<std::size_t>(value.size()));
    char *d = out_.data() + start;
    if (put_utf8_escaped(reinterpret_cast<const char16_t *>(value.utf16()), value.size(), d)) {
        out_.resize(static_cast<std::size_t>(d - out_.data()));
        return;
    }
    out_.resize(start);
    const QByteArray utf8 = xml_chars_only(value).toUtf8();
    append_escaped({utf8.constData(), static_cast<std::size_t>(utf8.size())});
}

void XmlStream::append_escaped(std::string_view bytes) {
    for (const char c : bytes) {
        const char *e = escape_of(static_cast<unsigned char>(c));
        if (e) out_.append(e);
        else out_ += c;
    }
}

}  // namespace tarvalo
