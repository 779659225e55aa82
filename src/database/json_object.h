#pragma once
// A JSON object that keeps its keys in insertion order, for the snapshot
// documents whose key order is part of the stored form.
#include "database/read_memo.h"

#include <QHash>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>
#include <optional>

namespace tarvalo {

class JsonObject {
public:
    JsonObject() = default;

    void set(const QString &key, const QJsonValue &value);
    QJsonValue value(const QString &key) const;  // missing key -> null
    QString text(const QString &key) const;      // string value, or "" for null/missing
    bool contains(const QString &key) const;
    bool isEmpty() const { return entries_.isEmpty(); }
    const QList<QPair<QString, QJsonValue>> &entries() const { return entries_; }

    QString to_json() const;  // compact, keys in insertion order
    // Parses a stored text; anything that is not a JSON object gives nullopt.
    static std::optional<JsonObject> from_json(const QString &text);
    // While one is alive on a thread, from_json there parses each distinct text once
    // and gives its repeats the same (shared) object.
    using SharedParses = ReadMemo<std::optional<JsonObject>>;
    // The string value of `key` in a stored text, as from_json(text)->text(key)
    // gives it ("" when the text is no object or the value no string), without
    // building the object: for long lists that show one field of a snapshot.
    static QString text_in(const QString &text, const QString &key);

    bool operator==(const JsonObject &o) const { return entries_ == o.entries_; }

private:
    QList<QPair<QString, QJsonValue>> entries_;
};

}  // namespace tarvalo
