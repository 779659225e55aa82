/*
 * Encrypts and decrypts short texts and binary data as Fernet tokens under one key per
 * installation. The public calls pass through two helpers that turn exceptions into a logged
 * message and an empty result, and the helpers take the key from a mutex-guarded state shared by
 * the process. That state is filled on first use from the key file, or with a new random key
 * written there. A second key, computed from machine data, serves only to open older tokens so
 * that they can be encrypted again under the file's key.
 */
#include "logic/security.h"

#include "logic/console.h"

#include "database/utils_paths.h"
#include "logic/fernet.h"
#include "logic/hardware_address.h"
#include "logic/output_file.h"
#include "logic/private_files.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QSysInfo>
#include <cstdio>
#include <mutex>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>
#endif

namespace tarvalo {

namespace {
// Fixed for every build: changing it makes every stored secret unreadable.
constexpr char kMachineSalt[] = "Tarvalo-Sekrety-Lokalne-26";
// The length leaves out the terminating NUL, which machine_key does not hash either.
static_assert(sizeof kMachineSalt - 1 == 26);

const QString kKeyFileName = QStringLiteral("app_secret.key");

void print_line(const QString &s) { print_stdout_line(s); }

// The key stays empty until first needed, and every access to it holds the mutex.
struct KeyState {
    std::mutex mutex;
    std::optional<fernet::Key> key;
};

KeyState &state() {
    static KeyState s;
    return s;
}

// The result becomes part of machine_text, so another spelling of the same architecture would give
// another machine key.
QString architecture() {
#ifdef Q_OS_UNIX
    struct utsname u {};
    if (uname(&u) == 0 && u.machine[0]) return QString::fromLocal8Bit(u.machine);
#endif
#ifdef Q_OS_WIN
    const QString env = qEnvironmentVariable("PROCESSOR_ARCHITECTURE");
    if (!env.isEmpty()) return env;
#endif
    return QSysInfo::currentCpuArchitecture();
}

// Returns "" on success, else the reason. Owner-only from its creation, and
// whole or not at all: a half-written key would lose every secret.
QString write_key_file(const QString &path, const QByteArray &key) {
    try {
        OutputFile f(path, OutputFile::Kind::ProgramOwn);
        if (f.device().write(key) != key.size()) return f.device().errorString();
        f.commit();
    } catch (const OutputFileError &e) {
        return e.message();
    }
    return {};
}

// The key of this installation: random, kept in the owner-only key file. A
// key derived from the computer's address and name could be worked out by
// anyone who knows them.
fernet::Key file_key() {
    const QString path = SecurityManager::key_file_path();
    if (QFileInfo::exists(path)) {
        tighten_private_file(path);
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) {
            print_line(QStringLiteral("SECURITY ERROR: Błąd odczytu klucza (Flatpak): ") + f.errorString());
        } else {
            // Trimming lets a key file that ends in a newline still parse.
            const QByteArray content = f.readAll().trimmed();
            // readAll reports a failure only through error(), so this comes before the empty
            // check; otherwise a failed read would be logged as an empty file.
            if (f.error() != QFileDevice::NoError) {
                print_line(QStringLiteral("SECURITY ERROR: Błąd odczytu klucza (Flatpak): ") + f.errorString());
            } else if (content.isEmpty()) {
                print_line(QStringLiteral("SECURITY WARNING: Key file is empty."));
            } else if (auto key = fernet::parse_key(content)) {
                return *key;
            } else {
                // A damaged key can decrypt nothing and would make every later
                // encryption fail too; a new key at least lets credentials be saved again.
                print_line(QStringLiteral("SECURITY WARNING: Key file is invalid."));
            }
        }
    }
    print_line((SecurityManager::running_in_flatpak()
                    ? QStringLiteral("SECURITY INFO: Flatpak detected. Generowanie nowego trwałego klucza w: ")
                    : QStringLiteral("SECURITY INFO: Generowanie nowego losowego klucza w: ")) +
               path);
    // The fresh key is returned even if writing it fails, in which case it exists only in this
    // process's memory.
    const QByteArray fresh = fernet::generate_key();
    const QString error = write_key_file(path, fresh);
    if (!error.isEmpty()) print_line(QStringLiteral("SECURITY ERROR: Błąd zapisu klucza (Flatpak): ") + error);
    return *fernet::parse_key(fresh);
}

fernet::Key obtain_key() { return file_key(); }

// The lock is held while the key is obtained, so two threads asking first cannot each generate one
// and end up with different keys. Callers get a copy and use it after the lock is released.
fernet::Key current_key() {
    KeyState &s = state();
    std::lock_guard lock(s.mutex);
    if (!s.key) s.key = obtain_key();
    return *s.key;
}

// The key is fetched inside the try, so an exception while obtaining it also ends as a logged line
// and nullopt.
std::optional<QByteArray> encrypt_bytes(const QByteArray &data, const QString &failure_prefix) {
    try {
        return fernet::encrypt(current_key(), data);
    } catch (const fernet::FernetError &e) {
        print_line(failure_prefix + e.message);
    } catch (const std::exception &e) {
        print_line(failure_prefix + QString::fromLocal8Bit(e.what()));
    }
    return std::nullopt;
}

std::optional<QByteArray> decrypt_bytes(const QByteArray &token, const QString &failure_prefix) {
    try {
        return fernet::decrypt(current_key(), token);
    } catch (const fernet::FernetError &e) {
        print_line(failure_prefix + e.message);
    } catch (const std::exception &e) {
        print_line(failure_prefix + QString::fromLocal8Bit(e.what()));
    }
    return std::nullopt;
}
}  // namespace

// Empty input and failure both give nullopt, but only failure prints a line. A token is base64url
// text, so Latin-1 loses nothing.
std::optional<QString> SecurityManager::encrypt(const QString &text) {
    if (text.isEmpty()) return std::nullopt;
    auto token = encrypt_bytes(text.toUtf8(), QStringLiteral("Błąd szyfrowania: "));
    if (!token) return std::nullopt;
    return QString::fromLatin1(*token);
}

std::optional<QString> SecurityManager::decrypt(const QString &token) {
    if (token.isEmpty()) return std::nullopt;
    const QString prefix = QStringLiteral("Błąd deszyfrowania (możliwa zmiana maszyny): ");
    auto data = decrypt_bytes(token.toUtf8(), prefix);
    if (!data) return std::nullopt;
    // A decoder object is used because it reports malformed bytes, where QString::fromUtf8 would
    // silently put replacement characters in the text.
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(*data);
    if (utf8.hasError()) {
        print_line(prefix + QStringLiteral("odszyfrowane dane nie są tekstem UTF-8"));
        return std::nullopt;
    }
    // A null string becomes an empty one, so a token of empty text is a successful result.
    return text.isNull() ? QStringLiteral("") : text;
}

std::optional<QByteArray> SecurityManager::encrypt_binary(const QByteArray &data) {
    if (data.isEmpty()) return std::nullopt;
    return encrypt_bytes(data, QStringLiteral("Błąd szyfrowania binarnego: "));
}

std::optional<QByteArray> SecurityManager::decrypt_binary(const QByteArray &token) {
    if (token.isEmpty()) return std::nullopt;
    return decrypt_bytes(token, QStringLiteral("Błąd deszyfrowania binarnego: "));
}

// Either sign is enough; both come in as arguments, so the rule itself reads no environment.
bool SecurityManager::is_flatpak(const QString &flatpak_info_file, const QString &flatpak_id) {
    return QFileInfo::exists(flatpak_info_file) || !flatpak_id.isEmpty();
}

bool SecurityManager::running_in_flatpak() {
    return is_flatpak(QStringLiteral("/.flatpak-info"), qEnvironmentVariable("FLATPAK_ID"));
}

QString SecurityManager::key_file_path() { return get_file_path(kKeyFileName); }

// Only the low 48 bits of the address count, written in decimal with no separators:
// 0x1000000000001 with "pc" and "x86_64" gives "1pcx86_64". Any change to this form changes the
// derived key.
QString SecurityManager::machine_text(quint64 hardware_address, const QString &host_name, const QString &architecture) {
    return QString::number(hardware_address & 0xFFFFFFFFFFFFULL) + host_name + architecture;
}

// SHA-256 gives 32 bytes, exactly the size of a Fernet key, so the encoded digest can go straight
// to parse_key.
QByteArray SecurityManager::machine_key(const QString &machine_text) {
    const QByteArray digest =
        QCryptographicHash::hash(machine_text.toUtf8() + QByteArray(kMachineSalt), QCryptographicHash::Sha256);
    return fernet::to_base64url(digest);
}

QString SecurityManager::current_machine_text() {
    return machine_text(choose_hardware_address(local_network_interfaces()), QSysInfo::machineHostName(), architecture());
}

// Returns a token only when one had to be re-encrypted; nullopt means the caller keeps what it
// has. The prefix test is cheap and skips data that is no token: a Fernet token starts with byte
// 0x80 and a 64-bit time whose high bytes are zero, which encodes as "gAAAAA".
std::optional<QByteArray> SecurityManager::renewed_legacy_token(const QByteArray &token) {
    if (token.isEmpty() || !token.startsWith("gAAAAA")) return std::nullopt;
    try {
        const fernet::Key key = current_key();
        // The inner try keeps a failure under the current key from ending the call, since that
        // failure is what leads on to the machine key.
        try {
            fernet::decrypt(key, token);
            return std::nullopt;  // under the current key already
        } catch (const fernet::FernetError &) {
        }
        const fernet::Key legacy = *fernet::parse_key(machine_key(current_machine_text()));
        return fernet::encrypt(key, fernet::decrypt(legacy, token));
    } catch (const fernet::FernetError &) {
        return std::nullopt;  // neither key: left as it is
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

// The next use reads the key file again.
void SecurityManager::forget_key() {
    KeyState &s = state();
    std::lock_guard lock(s.mutex);
    s.key.reset();
}

// An unparsable key leaves the present one in place. An accepted key replaces it in memory only,
// until forget_key or the end of the process; the key file is not touched.
bool SecurityManager::use_key(const QByteArray &encoded_key) {
    auto key = fernet::parse_key(encoded_key);
    if (!key) return false;
    KeyState &s = state();
    std::lock_guard lock(s.mutex);
    s.key = *key;
    return true;
}

}  // namespace tarvalo
