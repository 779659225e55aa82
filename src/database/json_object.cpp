#include "database/json_object.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace tarvalo {

void JsonObject::set(const QString &key, const QJsonValue &value) {
    for (auto &e : entries_) {
        if (e.first == key) { e.second = value; return; }
    }
    entries_.append({key, value});
}

QJsonValue JsonObject::value(const QString &key) const {
    for (const auto &e : entries_) {
        if (e.first == key) return e.second;
    }
    return QJsonValue(QJsonValue::Null);
}

QString JsonObject::text(const QString &key) const {
    const QJsonValue v = value(key);
    return v.isString() ? v.toString() : QString();
}

bool JsonObject::contains(const QString &key) const {
    for (const auto &e : entries_) {
        if (e.first == key) return true;
    }
    return false;
}

namespace {
QString encode_value(const QJsonValue &v) {
    // QJsonDocument encodes arrays exactly; wrap the value and strip the brackets.
    QByteArray a = QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(a.mid(1, a.size() - 2));
}
}  // namespace

QString JsonObject::to_json() const {
    QString out = QStringLiteral("{");
    bool first = true;
    for (const auto &e : entries_) {
        if (!first) out += QStringLiteral(", ");
        first = false;
        out += encode_value(QJsonValue(e.first)) + QStringLiteral(": ") + encode_value(e.second);
    }
    out += QLatin1Char('}');
    return out;
}

std::optional<JsonObject> JsonObject::from_json(const QString &text) {
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
    JsonObject o;
    const QJsonObject obj = doc.object();
    for (auto it = obj.begin(); it != obj.end(); ++it) o.set(it.key(), it.value());
    return o;
}

}  // namespace tarvalo
