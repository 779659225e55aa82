#pragma once
// Reads a generated XML document back for assertions: XPath over a parsed
// copy, with the document's namespaces bound to prefixes of the test's choice.
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <memory>

namespace tarvalo::test {

class XmlQuery {
public:
    // `namespaces`: (prefix, URI) pairs usable in the expressions.
    XmlQuery(const QByteArray &xml, const QList<QPair<QString, QString>> &namespaces);
    ~XmlQuery();
    XmlQuery(const XmlQuery &) = delete;
    XmlQuery &operator=(const XmlQuery &) = delete;

    bool ok() const { return doc_ != nullptr; }
    // Text of the first match, or a null QString when nothing matches.
    QString text(const QString &xpath) const;
    QStringList texts(const QString &xpath) const;
    int count(const QString &xpath) const;
    // Local names of the element children of the first match, in order.
    QStringList child_names(const QString &xpath) const;

private:
    void *doc_ = nullptr;
    QList<QPair<QByteArray, QByteArray>> namespaces_;
};

}  // namespace tarvalo::test
