/*
 * Appends markup to one string and keeps a stack of the open elements. An XmlElement is only a
 * handle of stream, depth and serial number, so the stream must outlive it. Writes through a
 * handle pass enter(), which closes deeper elements and ends the parent's start tag. finish()
 * comes last: it empties the stack, and a later write throws.
 */
#include "logic/xml_stream.h"

#include "logic/xml_text.h"

#include <algorithm>
#include <stdexcept>

namespace tarvalo {

XmlElement XmlElement::add(const char *name) { return stream_->open(*this, name); }

void XmlElement::text(const char *name, const QString &value) {
    stream_->enter(*this);
    // An element with a text is never put on the stack: it is opened and closed here, so nothing
    // can be added inside it.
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
    // The root takes serial 0, the number root() puts into its handle.
    open_.push_back({root, next_serial_++, false});
}

QByteArray XmlStream::finish() {
    close_to(0);
    return QByteArray(out_.data(), static_cast<qsizetype>(out_.size()));
}

void XmlStream::enter(const XmlElement &parent) {
    const auto depth = static_cast<std::size_t>(parent.depth_);
    // The serial catches a handle whose element was closed and whose depth a later sibling now
    // holds: the depth fits, the number does not.
    if (parent.stream_ != this || depth >= open_.size() || open_[depth].serial != parent.serial_)
        throw std::logic_error("XML element written after it was closed");
    close_to(parent.depth_ + 1);
    Open &o = open_.back();
    // The start tag stays unfinished until the first child arrives, so that close_to() can still
    // end it with "/>".
    if (!o.has_children) {
        out_.append(">\n");
        o.has_children = true;
    }
}

void XmlStream::indent(int depth) { out_.append(xml_indent(depth)); }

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
            // After the pop the stack size equals the depth of the element being closed, which
            // gives its indentation.
            indent(static_cast<int>(open_.size()));
            end_tag(o.name);
        }
    }
}

XmlElement XmlStream::open(const XmlElement &parent, const char *name) {
    enter(parent);
    start_tag(parent.depth_ + 1, name);
    const unsigned serial = next_serial_++;
    // Only the pointer to the name is kept, so the name must live until the end tag is written.
    open_.push_back({name, serial, false});
    return XmlElement(this, parent.depth_ + 1, serial);
}

void XmlStream::append_text(const QString &value) {
    const std::size_t start = out_.size();
    // Grown to the worst case first: "&amp;" and "&#13;" take 5 bytes for one unit. The pointer is
    // taken afterwards because resizing may move the buffer.
    out_.resize(start + 5 * static_cast<std::size_t>(value.size()));
    char *d = out_.data() + start;
    if (put_xml_utf8(reinterpret_cast<const char16_t *>(value.utf16()), value.size(), d, true)) {
        out_.resize(static_cast<std::size_t>(d - out_.data()));
        return;
    }
    // Discards what the failed pass wrote; xml_utf8 then leaves out the characters that stopped
    // it.
    out_.resize(start);
    const QByteArray utf8 = xml_utf8(value);
    append_escaped({utf8.constData(), static_cast<std::size_t>(utf8.size())});
}

void XmlStream::append_escaped(std::string_view bytes) {
    for (const char c : bytes) {
        // Going byte by byte cannot split a character: the escaped ones are ASCII, while the bytes
        // of longer UTF-8 sequences are 0x80 or above.
        const char *e = xml_text_escape(static_cast<unsigned char>(c));
        if (e) out_.append(e);
        else out_ += c;
    }
}

}  // namespace tarvalo
