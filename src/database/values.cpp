#include "database/values.h"

namespace tarvalo {

QString datetime_to_db(const QDateTime &dt) {
    // Qt keeps milliseconds; the stored form has six fraction digits.
    return dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) +
           QStringLiteral(".%1").arg(dt.time().msec() * 1000, 6, 10, QLatin1Char('0'));
}

QDateTime datetime_from_db(const QVariant &v) {
    if (v.isNull() || !v.isValid()) return {};
    if (v.typeId() == QMetaType::QDateTime) return v.toDateTime();
    QString s = v.toString().trimmed();
    if (s.isEmpty()) return {};
    s.replace(QLatin1Char('T'), QLatin1Char(' '));
    // Fractions may have up to six digits; Qt parses milliseconds only.
    QString frac;
    const int dot = s.indexOf(QLatin1Char('.'));
    if (dot > 0) {
        frac = s.mid(dot + 1);
        s = s.left(dot);
    }
    QDateTime dt = QDateTime::fromString(s, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!dt.isValid()) dt = QDateTime::fromString(s, QStringLiteral("yyyy-MM-dd HH:mm"));
    if (!dt.isValid()) {
        const QDate d = QDate::fromString(s.left(10), QStringLiteral("yyyy-MM-dd"));
        if (d.isValid()) dt = QDateTime(d, QTime(0, 0));
    }
    if (dt.isValid() && !frac.isEmpty()) {
        QString digits;
        for (QChar c : frac) {
            if (!c.isDigit()) break;
            digits += c;
        }
        digits = (digits + QStringLiteral("000")).left(3);
        dt = dt.addMSecs(digits.toInt());
    }
    return dt;
}

QDateTime now_local() {
    return QDateTime::currentDateTime();
}

}  // namespace tarvalo
