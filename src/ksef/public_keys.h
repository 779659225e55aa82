#pragma once
// The Ministry of Finance public keys as the client keeps them. KSeF publishes
// a list of certificates, each with its uses ("SymmetricKeyEncryption" for
// session keys, "KsefTokenEncryption" for KSeF tokens); on the real service
// these are two different certificates. The client keeps one PEM text per
// environment: the session-key certificate, followed by the token certificate
// when that is another one. A PEM holding a single certificate serves both.
#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

namespace tarvalo::ksef {

// The certificate's DER in base64 wrapped as PEM: begin line, the base64 on one
// line, end line, joined by line feeds, no final line feed.
QByteArray certificate_pem_from_base64(const QString &base64);

// Chooses from the answer of GET /security/public-key-certificates (a bare
// array, or an object with "publicKeyCertificateList"). Certificates valid at
// `now` are preferred; for session keys the first with SymmetricKeyEncryption,
// else the first with KsefTokenEncryption; for tokens the first with
// KsefTokenEncryption, else the session one. Throws KsefError("KsefTokenEncryption
// key not found") when the list offers neither.
QByteArray public_key_bundle_from_answer(const QByteArray &json_body,
                                         const QDateTime &now = QDateTime::currentDateTimeUtc());

// The PEM certificate blocks of a kept key text, in order.
QList<QByteArray> pem_blocks(const QByteArray &bundle);
// The certificate for session keys (the first block) and for KSeF tokens (the
// last one); the whole text when it has no recognisable block.
QByteArray session_key_pem(const QByteArray &bundle);
QByteArray token_key_pem(const QByteArray &bundle);

// Whether a kept key text can still be used at `now`: it holds at least one
// certificate, and every one of them reads and lies within its validity. `now` is
// the real moment (the system clock), not the program's clock: KSeF dated the
// certificates by its own real clock.
bool bundle_usable_at(const QByteArray &bundle, const QDateTime &now = QDateTime::currentDateTimeUtc());

}  // namespace tarvalo::ksef
