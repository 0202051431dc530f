#pragma once
// Detached Ed25519 signatures of downloaded program files (OpenSSL).

#include <QByteArray>
#include <QString>

namespace sys {

// Checks that signatureFile holds a valid Ed25519 signature of the whole of
// dataFile under publicKey.
//  - publicKey: PEM text of the public key ("-----BEGIN PUBLIC KEY-----") or
//    the base64 form of its 32 raw bytes.
//  - signatureFile: the 64 signature bytes, raw or as base64 text.
// False with the reason in *why when a file cannot be read, the key or the
// signature is malformed, or the signature does not verify.
bool VerifyFileSignature(const QString& dataFile, const QString& signatureFile,
                         const QString& publicKey, QString* why = nullptr);

// The same check on data in memory.
bool VerifySignature(const QByteArray& data, const QByteArray& signature,
                     const QString& publicKey, QString* why = nullptr);

}  // namespace sys
