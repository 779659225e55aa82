#pragma once
// An XML document written as it is made, into one byte buffer: no tree. The
// form is the one libxml2's formatted output gives a tree without whitespace
// texts, byte for byte: the declaration, two blanks of indentation per level,
// a text element on one line, an element left without children self-closed.
// Elements are written in document order: writing into an element closes the
// ones opened in it before; writing into a closed element is a fault.
#include <QByteArray>
#include <QString>

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarvalo {

class XmlStream;

// An element of the document being written; cheap to copy.
class XmlElement {
public:
    XmlElement add(const char *name);  // a child element with children of its own
    // A child element holding `value`, escaped; characters XML cannot carry are
    // left out. An empty value gives "<name></name>".
    void text(const char *name, const QString &value);
    // The same for an ASCII text: numbers, dates, codes.
    void ascii(const char *name, std::string_view value);
    // With attributes, whose values are fixed texts that need no escaping.
    void text_with_attributes(const char *name, std::string_view value,
                              std::initializer_list<std::pair<const char *, const char *>> attributes);
    // Only a value that is not empty; the schemas admit no empty texts.
    void opt(const char *name, const QString &value);

private:
    friend class XmlStream;
    XmlElement(XmlStream *stream, int depth, unsigned serial) : stream_(stream), depth_(depth), serial_(serial) {}
    XmlStream *stream_;
    int depth_;
    unsigned serial_;
};

class XmlStream {
public:
    // The declaration and the root element in its default namespace.
    XmlStream(const char *root, const char *default_namespace, qsizetype reserve = 4096);
    XmlStream(const XmlStream &) = delete;
    XmlStream &operator=(const XmlStream &) = delete;

    XmlElement root() { return XmlElement(this, 0, 0); }
    // Closes what is open and hands over the document's UTF-8 bytes.
    QByteArray finish();

private:
    friend class XmlElement;
    struct Open {
        const char *name;
        unsigned serial;
        bool has_children;
    };
    // Closes the elements inside `parent` and ends its start tag.
    void enter(const XmlElement &parent);
    void indent(int depth);
    void start_tag(int depth, const char *name);
    void end_tag(const char *name);
    void close_to(int depth);
    XmlElement open(const XmlElement &parent, const char *name);
    void append_text(const QString &value);
    void append_escaped(std::string_view bytes);

    std::string out_;
    std::vector<Open> open_;
    unsigned next_serial_ = 0;
};

}  // namespace tarvalo
