// Session and token encryption, checked by decrypting with Debian's python
// cryptography package (an implementation independent of ours).
#include "ksef/encryption.h"
#include "ksef/self_signed.h"
#include "support/test_env.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <openssl/pem.h>

using namespace tarvalo;
using namespace tarvalo::ksef;

namespace {

// mode "rsa": argv = key file, base64 ciphertext -> hex of the OAEP plaintext.
// mode "aes": argv = hex key, hex iv, hex ciphertext -> hex of the unpadded plaintext.
const char *kPython = R"PY(
import sys, base64
from cryptography.hazmat.primitives import hashes, serialization, padding as sympad
from cryptography.hazmat.primitives.asymmetric import padding
from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes
mode = sys.argv[1]
if mode == "rsa":
    key = serialization.load_pem_private_key(open(sys.argv[2], "rb").read(), password=None)
    pt = key.decrypt(base64.b64decode(sys.argv[3]),
                     padding.OAEP(mgf=padding.MGF1(hashes.SHA256()), algorithm=hashes.SHA256(), label=None))
else:
    key, iv, ct = (bytes.fromhex(a) for a in sys.argv[2:5])
    d = Cipher(algorithms.AES(key), modes.CBC(iv)).decryptor()
    padded = d.update(ct) + d.finalize()
    u = sympad.PKCS7(128).unpadder()
    pt = u.update(padded) + u.finalize()
print(pt.hex())
)PY";

// Runs the script above in a separate process and returns the bytes it printed as hex. Hex keeps
// zero bytes and other binary values intact on the way through standard output, and trimmed()
// drops the newline that print adds. EXPECT_EQ does not stop the test, so after a failed run the
// error text is logged and the caller still compares whatever was decoded.
QByteArray python(const QStringList &args) {
    // With -c, Python puts "-c" itself in sys.argv[0], so the first entry of args is the mode in
    // sys.argv[1].
    const test::ProcessResult r =
        test::run_program(test::system_python(), QStringList{QStringLiteral("-c"), QString::fromLatin1(kPython)} + args);
    EXPECT_EQ(r.exit_code, 0) << r.err_text().toStdString();
    return QByteArray::fromHex(r.out.trimmed());
}

// Takes the public key out of a certificate and writes it as a bare PEM public key.
QByteArray public_key_pem(const QByteArray &certificate_pem) {
    X509Ptr cert = load_certificate_pem(certificate_pem);
    EvpPkeyPtr key(X509_get_pubkey(cert.get()));
    BioPtr bio(BIO_new(BIO_s_mem()));
    PEM_write_bio_PUBKEY(bio.get(), key.get());
    char *data = nullptr;
    const long len = BIO_get_mem_data(bio.get(), &data);
    // BIO_get_mem_data gives a pointer into the buffer owned by the BIO, so the bytes are copied
    // here before bio is released on return.
    return QByteArray(data, len);
}

// One RSA pair serves the whole suite, because generating a 2048-bit key for each test would be
// slow. Managers get the public half through the certificate, and only the Python side uses the
// private half.
class KsefEncryption : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        identity_ = new SelfSignedIdentity(generate_self_signed(KeyKind::Rsa2048, QStringLiteral("KSeF test key")));
        dir_ = new QTemporaryDir;
        // The script takes a path, so the private key has to be on disk. The QFile destructor
        // flushes and closes it at the end of this function, before the first test starts Python.
        QFile f(dir_->filePath(QStringLiteral("private.pem")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(identity_->private_key_pem);
    }
    static void TearDownTestSuite() {
        delete identity_;
        // Deleting the QTemporaryDir also removes the directory and the private key in it.
        delete dir_;
    }
    static QString private_key_file() { return dir_->filePath(QStringLiteral("private.pem")); }
    QByteArray rsa_decrypt(const QString &b64) { return python({QStringLiteral("rsa"), private_key_file(), b64}); }

    static SelfSignedIdentity *identity_;
    static QTemporaryDir *dir_;
};
SelfSignedIdentity *KsefEncryption::identity_ = nullptr;
QTemporaryDir *KsefEncryption::dir_ = nullptr;

TEST_F(KsefEncryption, TokenTextDecryptsWithEitherKeyForm) {
    // A certificate (what KSeF publishes) and the bare public key of the same pair.
    const QByteArray forms[] = {identity_->certificate_pem, public_key_pem(identity_->certificate_pem)};
    for (const QByteArray &content : forms) {
        // The path does not exist, so the test passes only if the key comes from the content
        // argument.
        EncryptionManager manager(QStringLiteral("/nonexistent/key.pem"), content);
        // The token itself contains "|" and two non-ASCII letters, which shows that separators are
        // left as they are and the text is encoded as UTF-8. It takes 56 bytes, and 70 with the 14
        // bytes of "|1735689600123", well under the 190 bytes that OAEP with SHA-256 can hold in a
        // 2048-bit key (256 - 2*32 - 2).
        const QString token = QStringLiteral("20250101-EC-1234567890-ABCDEF0123-45|nip-5265877635|ąę");
        const QString b64 = manager.encrypt_ksef_token(token, 1735689600123LL);
        // An RSA ciphertext is as long as the modulus: 2048 bits are 256 bytes.
        EXPECT_EQ(QByteArray::fromBase64(b64.toLatin1()).size(), 256);
        EXPECT_EQ(QString::fromUtf8(rsa_decrypt(b64)), token + QStringLiteral("|1735689600123"));
        // OAEP is randomised: the same text never gives the same ciphertext.
        EXPECT_NE(manager.encrypt_ksef_token(token, 1735689600123LL), b64);
    }
}

// The returned SessionKeys and the manager's accessors must describe the same session, and a
// second call must replace both key and IV.
TEST_F(KsefEncryption, SessionKeyIsFreshAndDecryptsToTheKey) {
    EncryptionManager manager(QString(), identity_->certificate_pem);
    const SessionKeys first = manager.initialize_session_keys();
    // 32 bytes select AES-256, and 16 bytes are one AES block, the IV length CBC needs.
    ASSERT_EQ(first.key.size(), 32);
    ASSERT_EQ(first.iv.size(), 16);
    // The IV is only base64 encoded, while the key is also encrypted with RSA.
    EXPECT_EQ(QByteArray::fromBase64(first.iv_base64.toLatin1()), first.iv);
    EXPECT_EQ(manager.aes_key(), first.key);
    EXPECT_EQ(manager.aes_iv(), first.iv);
    EXPECT_EQ(manager.encrypted_aes_key(), first.encrypted_key);
    EXPECT_EQ(rsa_decrypt(first.encrypted_key), first.key);

    const SessionKeys second = manager.initialize_session_keys();
    EXPECT_NE(second.key, first.key);
    EXPECT_NE(second.iv, first.iv);
    // Guards against a new key being returned together with the encrypted form of the previous
    // one.
    EXPECT_EQ(rsa_decrypt(second.encrypted_key), second.key);
}

TEST_F(KsefEncryption, DocumentsArePkcs7PaddedWithoutTheIvInFront) {
    EncryptionManager manager(QString(), identity_->certificate_pem);
    const SessionKeys keys = manager.initialize_session_keys();
    struct Case { int plain; int cipher; };
    // PKCS#7 adds 1 to 16 bytes, so the ciphertext length is (plain / 16 + 1) * 16. An empty
    // document gives one full padding block, 16 bytes grow to 32, and 6480 (405 blocks) become
    // 6496 (406 blocks).
    for (const Case c : {Case{0, 16}, Case{15, 16}, Case{16, 32}, Case{17, 32}, Case{6480, 6496}}) {
        QByteArray doc(c.plain, '\0');
        for (int i = 0; i < c.plain; ++i)
            doc[i] = static_cast<char>('a' + i % 26);
        // Each document in the loop is encrypted under the same session key and IV and decrypted
        // on its own, so encrypt_data must start from the session IV each time and not carry
        // chaining state over from the previous document.
        const QByteArray cipher = manager.encrypt_data(doc);
        EXPECT_EQ(cipher.size(), c.cipher) << c.plain;
        // Decrypting the whole ciphertext with the session IV gives the document
        // from its first byte: nothing (such as the IV) precedes it.
        EXPECT_EQ(python({QStringLiteral("aes"), QString::fromLatin1(keys.key.toHex()),
                          QString::fromLatin1(keys.iv.toHex()), QString::fromLatin1(cipher.toHex())}),
                  doc)
            << c.plain;
    }
}

// The same manager first fails and then succeeds once the file exists, so neither the constructor
// nor a failed load may fix the outcome.
TEST_F(KsefEncryption, KeyIsReadFromTheFileOnlyWithoutContentAndAnewEachTime) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("public_key_test.pem"));
    EncryptionManager manager(path);
    try {
        manager.load_public_key();
        // FAIL() records the failure and returns from the test; it throws nothing that the catch
        // below could mistake for the expected error.
        FAIL() << "missing key accepted";
    } catch (const CryptoError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Public key not provided (content empty and file not found: %1)").arg(path));
    }
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(identity_->certificate_pem);
    // Closing flushes the buffered bytes, so the manager reads a complete certificate on the next
    // line.
    f.close();
    EXPECT_EQ(rsa_decrypt(manager.encrypt_ksef_token(QStringLiteral("t"), 1700000000123LL)), "t|1700000000123");

    // Content wins over the file: garbage content fails although the file is good.
    EncryptionManager with_content(path, "-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----");
    try {
        with_content.load_public_key();
        FAIL() << "garbage key accepted";
    } catch (const CryptoError &e) {
        EXPECT_TRUE(e.message().startsWith(
            QStringLiteral("Could not load key. Ensure it is a valid PEM public key or certificate. ")));
        // The fixed prefix is 72 characters long, so at least four more must follow it.
        EXPECT_GT(e.message().size(), 75);  // the parser's own text follows
    }
}

TEST_F(KsefEncryption, RefusesUninitialisedSessionAndNonRsaKey) {
    // This manager has a usable public key, so the only thing absent is the call to
    // initialize_session_keys.
    EncryptionManager manager(QString(), identity_->certificate_pem);
    try {
        manager.encrypt_data("x");
        FAIL() << "encrypted without session keys";
    } catch (const CryptoError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Session keys not initialized. Call initialize_session_keys first."));
    }
    // The constructor call is outside the throw checks, so it has to accept the EC certificate.
    // The refusal comes when the key is needed for RSA encryption, by either route.
    EncryptionManager ec(QString(), generate_self_signed(KeyKind::EcP256, QStringLiteral("ec")).certificate_pem);
    EXPECT_THROW(ec.encrypt_ksef_token(QStringLiteral("t"), 1), CryptoError);
    EXPECT_THROW(ec.initialize_session_keys(), CryptoError);
}

}  // namespace
