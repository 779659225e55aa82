#pragma once
// Whether a PEM private key opens with a password, told apart the way the
// settings' password test reports it.
#include <QByteArray>
#include <QString>

namespace tarvalo::ksef {

enum class KeyPasswordCheck {
    Ok,
    EncryptedWithoutPassword,  // the key needs a password and none was given
    PasswordForPlainKey,       // a password was given for a key that has none
    WrongOrDamaged,            // the password does not open it, or it is no key
};

KeyPasswordCheck check_key_password(const QByteArray &pem, const QString &password);

}  // namespace tarvalo::ksef
