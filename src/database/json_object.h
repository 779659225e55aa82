#pragma once
// A JSON object that keeps its keys in insertion order, for the snapshot
// documents whose key order is part of the stored form.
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

    bool operator==(const JsonObject &o) const { return entries_ == o.entries_; }

private:
    QList<QPair<QString, QJsonValue>> entries_;
};

}  // namespace tarvalo
