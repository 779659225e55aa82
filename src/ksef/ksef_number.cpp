/*
 * Builds and checks KSeF numbers, both through ksef_number_checksum, so a number made here from
 * well-formed parts passes the check.
 */
#include "ksef/ksef_number.h"

#include <QRegularExpression>

namespace tarvalo::ksef {

quint8 crc8(const QByteArray &data) {
    quint8 crc = 0;
    for (const char c : data) {
        crc ^= static_cast<quint8>(c);
        // Shifts out one bit per round: for the single byte 0x01 seven shifts give 0x80, and the
        // eighth drops the top bit and leaves 0x07.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x80) ? static_cast<quint8>((crc << 1) ^ 0x07) : static_cast<quint8>(crc << 1);
    }
    return crc;
}

QString ksef_number_checksum(const QString &first32) {
    return QStringLiteral("%1").arg(crc8(first32.toLatin1()), 2, 16, QLatin1Char('0')).toUpper();
}

bool is_valid_ksef_number(const QString &number) {
    static const QRegularExpression shape(QStringLiteral("^[0-9]{10}-[0-9]{8}-[0-9A-F]{12}-[0-9A-F]{2}$"));
    if (!shape.match(number).hasMatch())
        return false;
    // The pattern accepts eight digits of whatever value, such as 20250230; only parsing shows
    // whether the day exists.
    if (!QDate::fromString(number.mid(11, 8), QStringLiteral("yyyyMMdd")).isValid())
        return false;
    return ksef_number_checksum(number.left(32)) == number.right(2);
}

QString make_ksef_number(const QString &nip, const QDate &date, const QString &technical) {
    const QString head = nip + QLatin1Char('-') + date.toString(QStringLiteral("yyyyMMdd")) + QLatin1Char('-') +
                         technical.toUpper();
    return head + QLatin1Char('-') + ksef_number_checksum(head);
}

}  // namespace tarvalo::ksef
