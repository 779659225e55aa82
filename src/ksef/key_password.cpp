/*
 * Sorts a key and password into one result: a mismatch between the encryption marker and the
 * password is settled first, so the trial load runs only when both agree.
 */
#include "ksef/key_password.h"

#include "ksef/crypto_util.h"

namespace tarvalo::ksef {

KeyPasswordCheck check_key_password(const QByteArray &pem, const QString &password) {
    // PKCS#8 "ENCRYPTED PRIVATE KEY" or the traditional "Proc-Type: 4,ENCRYPTED".
    const bool encrypted = pem.contains("ENCRYPTED");
    if (encrypted && password.isEmpty()) return KeyPasswordCheck::EncryptedWithoutPassword;
    if (!encrypted && !password.isEmpty()) return KeyPasswordCheck::PasswordForPlainKey;
    try {
        load_private_key_pem(pem, password.toUtf8());
        return KeyPasswordCheck::Ok;
    } catch (const CryptoError &) {
        // CryptoError does not say whether password or key is at fault, hence one shared result.
        return KeyPasswordCheck::WrongOrDamaged;
    }
}

}  // namespace tarvalo::ksef
