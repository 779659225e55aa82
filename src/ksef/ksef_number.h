#pragma once
// KSeF numbers: "NNNNNNNNNN-YYYYMMDD-FFFFFFFFFFFF-CC", the seller NIP, the day
// KSeF accepted the invoice, a 12-digit upper-case hexadecimal technical part
// and a CRC-8 (polynomial 0x07, initial 0, no reflection) of the first 32
// characters, hyphens included, in two upper-case hexadecimal digits.
#include <QByteArray>
#include <QDate>
#include <QString>

namespace tarvalo::ksef {

quint8 crc8(const QByteArray &data);
// The two check characters for the first 32 characters of a number.
QString ksef_number_checksum(const QString &first32);
// A well-formed 35-character number with a correct checksum.
bool is_valid_ksef_number(const QString &number);
// Builds a number from its parts; `technical` is 12 hexadecimal digits.
QString make_ksef_number(const QString &nip, const QDate &date, const QString &technical);

}  // namespace tarvalo::ksef
