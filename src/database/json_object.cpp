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
// A text QJsonDocument writes as it is, between quotes: no quote, backslash,
// control character or lone surrogate half to escape.
bool plain_text(const QString &s) {
    for (QChar c : s) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u == u'"' || u == u'\\' || (u >= 0xD800 && u <= 0xDFFF) || u == 0x7F) return false;
    }
    return true;
}

QString encode_value(const QJsonValue &v) {
    // Snapshots are written for every saved invoice: the common values directly,
    // byte for byte what QJsonDocument writes for them.
    if (v.isNull()) return QStringLiteral("null");
    if (v.isBool()) return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    if (v.isString()) {
        const QString s = v.toString();
        if (plain_text(s)) return QLatin1Char('"') + s + QLatin1Char('"');
    }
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

namespace {
bool is_json_space(QChar c) {
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r');
}

// Index just past the string literal that opens at `i`.
qsizetype skip_string(const QString &t, qsizetype i) {
    for (++i; i < t.size(); ++i) {
        if (t[i] == QLatin1Char('\\')) ++i;
        else if (t[i] == QLatin1Char('"')) return i + 1;
    }
    return i;
}

// The top-level keys of a JSON object text that has already parsed, in the
// order they are written (QJsonObject hands them back sorted).
QStringList keys_in_written_order(const QString &t) {
    QStringList keys;
    int depth = 0;
    bool expect_key = false;
    for (qsizetype i = 0; i < t.size();) {
        const QChar c = t[i];
        if (c == QLatin1Char('"')) {
            const qsizetype end = skip_string(t, i);
            if (depth == 1 && expect_key) {
                // A key without an escape is the text between its quotes.
                const QStringView inner = QStringView(t).mid(i + 1, end - i - 2);
                if (!inner.contains(QLatin1Char('\\'))) {
                    keys << inner.toString();
                } else {
                    const QByteArray literal = "[" + t.mid(i, end - i).toUtf8() + "]";
                    keys << QJsonDocument::fromJson(literal).array().at(0).toString();
                }
                expect_key = false;
            }
            i = end;
            continue;
        }
        if (c == QLatin1Char('{') || c == QLatin1Char('[')) {
            ++depth;
            if (depth == 1) expect_key = true;
        } else if (c == QLatin1Char('}') || c == QLatin1Char(']')) {
            --depth;
        } else if (c == QLatin1Char(',') && depth == 1) {
            expect_key = true;
        } else if (!is_json_space(c)) {
            expect_key = false;
        }
        ++i;
    }
    return keys;
}
}  // namespace

namespace {
std::optional<JsonObject> parse_object(const QString &text);
}  // namespace

std::optional<JsonObject> JsonObject::from_json(const QString &text) {
    return SharedParses::of(text, parse_object);
}

namespace {
std::optional<JsonObject> parse_object(const QString &text) {
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
    // Keep the stored key order, so a record read and written back leaves its
    // snapshots as they were.
    JsonObject o;
    const QJsonObject obj = doc.object();
    for (const QString &key : keys_in_written_order(text)) o.set(key, obj.value(key));
    return o;
}
}  // namespace

QString JsonObject::text_in(const QString &text, const QString &key) {
    if (text.isEmpty()) return {};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    if (!doc.isObject()) return {};
    const QJsonValue v = doc.object().value(key);
    return v.isString() ? v.toString() : QString();
}

}  // namespace tarvalo
