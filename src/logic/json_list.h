#pragma once
// A JSON array written out as its elements come, in exactly the form
// QJsonDocument::Indented gives the whole array: a long list never sits in
// memory as one document.
#include <QJsonObject>
#include <QTextStream>

namespace tarvalo {

class JsonListWriter {
public:
    explicit JsonListWriter(QTextStream &out);
    void add(const QJsonObject &element);
    // Closes the array; an empty one reads "[\n]\n" as Qt writes it.
    void finish();

private:
    QTextStream &out_;
    bool first_ = true;
};

}  // namespace tarvalo
