#pragma once
// Fernet tokens (version 0x80): the format of every secret this program keeps
// in the database. A token is version byte, 64-bit big-endian creation time,
// 16-byte IV, AES-128-CBC ciphertext (PKCS#7) and HMAC-SHA256 over all that,
// base64url-encoded with padding. Interoperable with other Fernet libraries.
#include <QByteArray>
#include <QString>
#include <optional>
#include <stdexcept>

namespace tarvalo::fernet {

// Why a token could not be made or read; the message is Polish.
class FernetError : public std::runtime_error {
public:
    explicit FernetError(const QString &m) : std::runtime_error(m.toStdString()), message(m) {}
    QString message;
};

// A key: 32 bytes held base64url-encoded (44 characters); the first half signs,
// the second half encrypts.
struct Key {
    QByteArray signing;     // 16 bytes
    QByteArray encryption;  // 16 bytes
};

// Reads the 44-character text form. Only the canonical base64url encoding of
// exactly 32 bytes is accepted.
std::optional<Key> parse_key(const QByteArray &encoded);

// A new random key in its text form (32 bytes from the system's secure source).
// Throws FernetError when the random source fails.
QByteArray generate_key();

// Makes a token now with a fresh random IV. Throws FernetError.
QByteArray encrypt(const Key &key, const QByteArray &data);

// Makes a token with the given creation time and 16-byte IV (known-answer
// checks; production code uses encrypt()). Throws FernetError.
QByteArray encrypt_with(const Key &key, const QByteArray &data, quint64 created, const QByteArray &iv);

// Verifies the signature and returns the data. There is no age limit.
// Throws FernetError for a malformed, altered or foreign token.
QByteArray decrypt(const Key &key, const QByteArray &token);

// base64url with padding, and its strict inverse (nullopt unless `text` is the
// canonical encoding of the result, so no character can change unnoticed).
QByteArray to_base64url(const QByteArray &bytes);
std::optional<QByteArray> from_base64url(const QByteArray &text);

}  // namespace tarvalo::fernet
