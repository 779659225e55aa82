#pragma once
// Password hashes of user accounts (users.password_hash, text of at most 100).
//
// New and changed passwords are stored as
//   "pbkdf2_sha256$<iterations>$<salt>$<hash>"
// (PBKDF2-HMAC-SHA256, 16 random salt bytes, 32-byte hash, both in standard
// base64 with padding; 90 characters at the default count). Databases of
// earlier versions hold the lower-case hexadecimal SHA-1 of the password's
// UTF-8 bytes (40 characters); those still verify and are reported for
// upgrade, so the caller can store hash_password() after a successful login.
//
// A user without a password has no hash (NULL): the caller decides that case
// before calling verify_password, which never accepts an empty stored text.
#include <QString>

namespace tarvalo {

inline constexpr int kPasswordIterations = 600000;

// A new salted hash of `password` (its UTF-8 bytes, exactly as typed).
QString hash_password(const QString &password);
// The same with a chosen iteration count (older hashes, tests): 1 to 10 000 000,
// else std::invalid_argument. Both throw std::runtime_error if OpenSSL fails.
QString hash_password(const QString &password, int iterations);

// True when `password` matches `stored`. *needs_upgrade (when given) is set to
// true when the match is against a legacy SHA-1 digest or a hash made with
// fewer iterations than kPasswordIterations, false otherwise. Comparisons take
// the same time wherever the texts differ. Malformed stored texts never match.
bool verify_password(const QString &password, const QString &stored, bool *needs_upgrade = nullptr);

// The legacy form: lower-case hexadecimal SHA-1 of the UTF-8 bytes.
QString legacy_sha1_hex(const QString &password);

}  // namespace tarvalo
