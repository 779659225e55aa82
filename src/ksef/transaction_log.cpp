/*
 * Turns messages and HTTP exchanges into text lines, appends them to one file per process and
 * sends the same text to Qt's logging category. A transaction is formatted first, with parsed JSON
 * bodies and the Authorization header masked, and then written as a single debug message. The open
 * file, its mutex and the flag for the opening attempt are shared by the whole process.
 * ensure_transaction_log has to run first; until then messages reach just the Qt category.
 */
#include "ksef/transaction_log.h"
#include "logic/clock.h"

#include "logic/private_files.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QMutexLocker>

namespace tarvalo::ksef {

Q_LOGGING_CATEGORY(lc_ksef, "ksef.transactions")

namespace {

const QString kRule = QString(50, QLatin1Char('='));

struct LogFile {
    QMutex mutex;
    QFile file;
    // Set once opening was tried, even if it failed, so there is one attempt per process; whether
    // writing is possible is asked of file.isOpen().
    bool opened = false;
};

LogFile &log_file() {
    static LogFile f;
    return f;
}

// The lock is held from the check to the flush, so a message of many lines stays in one piece when
// several threads log. Without an open file the message is dropped here without an error.
void write_line(const char *level, const QString &message) {
    LogFile &f = log_file();
    QMutexLocker lock(&f.mutex);
    if (!f.opened || !f.file.isOpen()) return;
    const QString time = clock::now_warsaw().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss,zzz"));
    const QByteArray line = (time + QStringLiteral(" - ") + QLatin1String(level) + QStringLiteral(" - ") + message +
                             QLatin1Char('\n'))
                                .toUtf8();
    f.file.write(line);
    // Flushing after each message hands it to the system, so the last lines are there even if the
    // process then crashes.
    f.file.flush();
}

QString masked_header_value(const QByteArray &name, const QByteArray &value) {
    if (name.compare("Authorization", Qt::CaseInsensitive) != 0) return QString::fromUtf8(value);
    QString v = QString::fromUtf8(value);
    // mask_secret puts its own "Bearer " in front, so the scheme is taken off first; left in, it
    // would appear twice and use up 7 of the 10 characters shown.
    if (v.startsWith(QLatin1String("Bearer "), Qt::CaseInsensitive)) v = v.mid(7);
    return mask_secret(v);
}

// Qt indents JSON by four blanks; the log uses two.
QString indented_json(const QJsonValue &value) {
    const QJsonDocument doc = value.isArray() ? QJsonDocument(value.toArray()) : QJsonDocument(value.toObject());
    QStringList lines = QString::fromUtf8(doc.toJson(QJsonDocument::Indented)).trimmed().split(QLatin1Char('\n'));
    for (QString &line : lines) {
        int n = 0;
        while (n < line.size() && line[n] == QLatin1Char(' ')) ++n;
        // Halves the count of leading blanks: 8 become 4. Blanks inside values are not touched, as
        // counting stops at the first other character.
        line = QString(n / 2, QLatin1Char(' ')) + line.mid(n);
    }
    return lines.join(QLatin1Char('\n'));
}

QByteArray header_value(const HeaderList &headers, const QByteArray &name) {
    for (const auto &h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0) return h.second;
    }
    return {};
}

QString body_text(const QByteArray &body, const QByteArray &content_type) {
    const QByteArray type = content_type.toLower();
    // A substring test, so a type with parameters such as "application/json; charset=utf-8"
    // matches too.
    if (type.contains("application/json")) {
        QJsonParseError err{};
        const QJsonDocument doc = QJsonDocument::fromJson(body, &err);
        if (err.error != QJsonParseError::NoError || doc.isNull()) {
            return QStringLiteral("BODY (RAW): ") + QString::fromUtf8(body).left(2000);
        }
        return QStringLiteral("BODY (JSON): ") +
               indented_json(mask_tokens(doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object())));
    }
    if (type.contains("application/xml") || type.contains("text")) {
        // The cut counts characters after decoding, not bytes, so it cannot split a UTF-8
        // sequence.
        return QStringLiteral("BODY (TEXT): ") + QString::fromUtf8(body).left(5000);
    }
    return QStringLiteral("BODY (BINARY/OTHER): %1 bytes").arg(body.size());
}

}  // namespace

void ensure_transaction_log() {
    LogFile &f = log_file();
    QMutexLocker lock(&f.mutex);
    if (f.opened) return;
    f.opened = true;
    f.file.setFileName(QDir::current().absoluteFilePath(QStringLiteral("ksef_transactions.log")));
    // Requests and answers carry identifiers of the company: owner-only.
    make_private_file(f.file.fileName());
    if (!f.file.open(QIODevice::Append | QIODevice::WriteOnly)) {
        qCWarning(lc_ksef).noquote() << "Cannot open the KSeF transaction log:" << f.file.errorString();
    }
}

QString transaction_log_path() {
    LogFile &f = log_file();
    QMutexLocker lock(&f.mutex);
    return f.opened ? f.file.fileName() : QString();
}

// The file gets the message whatever filter rules are set for the category; those rules act on the
// qCDebug line alone.
void log_debug(const QString &message) {
    write_line("DEBUG", message);
    qCDebug(lc_ksef).noquote() << message;
}

void log_info(const QString &message) {
    write_line("INFO", message);
    qCInfo(lc_ksef).noquote() << message;
}

void log_warning(const QString &message) {
    write_line("WARNING", message);
    qCWarning(lc_ksef).noquote() << message;
}

void log_error(const QString &message) {
    write_line("ERROR", message);
    qCCritical(lc_ksef).noquote() << message;
}

QString mask_secret(const QString &secret) {
    // Half the length caps short secrets: 8 characters show 4, 40 show 10, and a single one shows
    // none.
    const int shown = std::min<int>(10, static_cast<int>(secret.size() / 2));
    return QStringLiteral("Bearer ") + secret.left(shown) + QStringLiteral("...");
}

QJsonValue mask_tokens(const QJsonValue &value) {
    if (value.isObject()) {
        QJsonObject out;
        const QJsonObject in = value.toObject();
        for (auto it = in.begin(); it != in.end(); ++it) {
            if (it.key() == QLatin1String("token") && it.value().isString()) {
                out.insert(it.key(), mask_secret(it.value().toString()));
            } else if (it.key() == QLatin1String("token") && !it.value().isObject() && !it.value().isArray() &&
                       !it.value().isNull()) {
                // A number or a boolean under this name is still not written out.
                out.insert(it.key(), mask_secret(it.value().toVariant().toString()));
            } else {
                // Reached by other names, and by a "token" holding null, an object or an array,
                // whose own members are then checked in turn.
                out.insert(it.key(), mask_tokens(it.value()));
            }
        }
        return out;
    }
    if (value.isArray()) {
        QJsonArray out;
        for (const QJsonValue &v : value.toArray()) out.append(mask_tokens(v));
        return out;
    }
    // A pre-signed link (a UPO, a part of an export package) opens its file to
    // whoever holds it: its signature stays out of the log.
    if (value.isString()) {
        const QString text = value.toString();
        // The cut is at the first question mark, so host and path stay readable and the whole
        // query goes, not just the signature.
        const qsizetype query = text.indexOf(QLatin1Char('?'));
        if (query > 0 && text.startsWith(QLatin1String("http"), Qt::CaseInsensitive) &&
            (text.contains(QLatin1String("sig="), Qt::CaseInsensitive) || text.contains(QLatin1String("se="))))
            return text.left(query) + QStringLiteral("?...");
    }
    return value;
}

QString headers_json(const HeaderList &headers) {
    QJsonObject o;
    for (const auto &h : headers) o.insert(QString::fromUtf8(h.first), masked_header_value(h.first, h.second));
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

QString format_transaction(const TransactionRecord &r) {
    QStringList lines;
    // The empty first line ends the line with time and level, so the rule starts on a line of its
    // own.
    lines << QString() << kRule;
    lines << QStringLiteral("REQUEST: %1 %2").arg(QString::fromLatin1(r.method), r.url);
    lines << QStringLiteral("HEADERS: ") + headers_json(r.request_headers);
    if (r.has_json_body) {
        lines << QStringLiteral("BODY (JSON): ") + indented_json(mask_tokens(r.json_body));
    }
    lines << QString();
    lines << QStringLiteral("RESPONSE: Status %1").arg(r.status);
    lines << QStringLiteral("HEADERS: ") + headers_json(r.response_headers);
    lines << body_text(r.response_body, header_value(r.response_headers, "Content-Type"));
    lines << kRule;
    return lines.join(QLatin1Char('\n'));
}

void log_transaction(const TransactionRecord &record) {
    try {
        log_debug(format_transaction(record));
    } catch (const std::exception &e) {
        log_error(QStringLiteral("Error logging transaction: ") + QString::fromUtf8(e.what()));
    }
}

}  // namespace tarvalo::ksef
