/*
 * Streams a JSON array piece by piece: the constructor writes the opening bracket, add() one
 * element at a time, and finish(), called once after the last, the closing bracket.
 */
#include "logic/json_list.h"

#include <QJsonDocument>

namespace tarvalo {

JsonListWriter::JsonListWriter(QTextStream &out) : out_(out) { out_ << "[\n"; }

void JsonListWriter::add(const QJsonObject &element) {
    // Inside the array each line of the element stands four spaces further in.
    const QByteArray text = QJsonDocument(element).toJson(QJsonDocument::Indented);
    QByteArray indented;
    indented.reserve(text.size() + text.size() / 4 + 8);
    if (!first_) indented += ",\n";
    qsizetype at = 0;
    // Qt's final newline is left out, so the next comma or the closing bracket can follow the
    // element's brace.
    const qsizetype end = text.endsWith('\n') ? text.size() - 1 : text.size();
    while (at < end) {
        qsizetype line_end = text.indexOf('\n', at);
        if (line_end < 0 || line_end > end) line_end = end;
        indented += "    ";
        indented.append(text.constData() + at, line_end - at);
        if (line_end < end) indented += '\n';
        at = line_end + 1;
    }
    out_ << QString::fromUtf8(indented);
    first_ = false;
}

void JsonListWriter::finish() { out_ << (first_ ? "]\n" : "\n]\n"); }

}  // namespace tarvalo
