#pragma once
// Secrets at rest: KSeF tokens, key passwords and private keys are kept in the
// database as Fernet tokens (logic/fernet.h) under one local key that is never
// stored in the database.
//
// The key is obtained once per run, on first use, and shared by every thread.
// It is the content of "app_secret.key" in the user data directory (owner-only
// like the folder); a missing, empty, unreadable or malformed file is replaced
// by a new random key (written whole without a line break, mode 600 from its
// creation). Older versions derived the key outside Flatpak from public facts
// of the computer (hardware address, network name, architecture);
// renewed_legacy_token() moves a secret stored under that key to this one.
//
// No operation throws. A failure is printed as one line on standard output and
// the operation returns no value. "No value" is std::nullopt; empty input
// (empty or null text, empty bytes) also gives std::nullopt and prints nothing.
// A valid token of empty data decrypts to an empty value, not to nullopt.
#include <QByteArray>
#include <QString>
#include <optional>

namespace tarvalo {

class SecurityManager {
public:
    SecurityManager() = delete;

    static std::optional<QString> encrypt(const QString &text);        // UTF-8 of text -> token text
    static std::optional<QString> decrypt(const QString &token);       // token text -> UTF-8 text
    static std::optional<QByteArray> encrypt_binary(const QByteArray &data);   // bytes -> token bytes
    static std::optional<QByteArray> decrypt_binary(const QByteArray &token);  // token bytes -> bytes

    // Where the key comes from, as pure functions of the inputs.
    static bool is_flatpak(const QString &flatpak_info_file, const QString &flatpak_id);
    static bool running_in_flatpak();  // "/.flatpak-info" and $FLATPAK_ID
    static QString key_file_path();    // "app_secret.key" in the user data directory

    // The text older versions derived their key from (kept to read what they
    // stored): the 48-bit hardware address as an unsigned decimal number, the
    // network name and the architecture, without separators; 0 for a computer
    // without a hardware address.
    static QString machine_text(quint64 hardware_address, const QString &host_name, const QString &architecture);
    // base64url(SHA-256(UTF-8(machine text) + salt)): a 44-character key.
    static QByteArray machine_key(const QString &machine_text);
    static QString current_machine_text();

    // A token made under the derived key of older versions, made anew under
    // the current key; nullopt when `token` is under the current key already,
    // under neither, or not a token. Prints nothing.
    static std::optional<QByteArray> renewed_legacy_token(const QByteArray &token);

    // Test hooks. forget_key() makes the next operation obtain the key anew, as
    // a new run would. use_key() installs a key in its 44-character text form
    // for the rest of the run (false, and no change, when it is not a key).
    static void forget_key();
    static bool use_key(const QByteArray &encoded_key);
};

}  // namespace tarvalo
