#pragma once
// The independent Fernet implementation: Debian's python3 with `cryptography`.
#include <QByteArray>
#include <QList>

namespace tarvalo::test {

// Fernet.generate_key(); empty when python could not run.
QByteArray python_fernet_key();
// One token per input, made by python with `key`; empty list when python failed.
QList<QByteArray> python_fernet_encrypt(const QByteArray &key, const QList<QByteArray> &plain);
// One entry per token: the decrypted bytes, or "<invalid>" when python refused
// the token; empty list when python failed altogether.
QList<QByteArray> python_fernet_decrypt(const QByteArray &key, const QList<QByteArray> &tokens);
inline const QByteArray kPythonInvalid = "<invalid>";

}  // namespace tarvalo::test
