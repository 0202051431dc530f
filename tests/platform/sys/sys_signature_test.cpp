/*
 * Checks VerifySignature and VerifyFileSignature with Ed25519 key pairs from TestSigner. A
 * signature is accepted as 64 raw bytes or as base64 text with a trailing newline, and a public
 * key as the base64 of its 32 raw bytes or as PEM text. Every refusal must also fill why.
 */
#include "platform/sys/signature.h"

#include "platform/sys/sys_signing.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace {

// A failed ASSERT_TRUE here only leaves this helper; the calling test keeps running, though it is
// already marked failed.
void Write(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

TEST(SysSignature, AGoodSignatureVerifiesWithEitherKeyFormAndEitherSignatureForm) {
  tpt::TestSigner signer;
  // The explicit size keeps the embedded zero bytes, which a plain C-string constructor would cut
  // off at the first \x00.
  QByteArray data("program build \x00\x01\x02 end", 22);
  QByteArray sig = signer.Sign(data);
  ASSERT_EQ(sig.size(), 64);
  QString why;
  EXPECT_TRUE(sys::VerifySignature(data, sig, signer.PublicKeyBase64(), &why)) << why.toStdString();
  EXPECT_TRUE(sys::VerifySignature(data, sig, signer.PublicKeyPem(), &why)) << why.toStdString();
  EXPECT_TRUE(sys::VerifySignature(data, sig.toBase64() + "\n", signer.PublicKeyBase64(), &why))
      << why.toStdString();
}

TEST(SysSignature, ForgedOrDamagedInputsAreRefused) {
  tpt::TestSigner signer, other;
  QByteArray data("the real build");
  QByteArray sig = signer.Sign(data);
  QByteArray tampered = data;
  tampered[0] = 'T';
  QByteArray flipped = sig;
  // Flipping one bit of byte 10 keeps the length at 64, so only the check of the signature itself
  // can refuse it.
  flipped[10] = char(flipped[10] ^ 1);

  // Each case changes one thing against a good signature: the signer, the verifying key, the data,
  // the signature bytes or length, or the key text; 31 bytes of base64 decode cleanly but are one
  // short of an Ed25519 key.
  struct Case { const char* name; QByteArray data, sig; QString key; } cases[] = {
      {"other key's signature", data, other.Sign(data), signer.PublicKeyBase64()},
      {"verified against another key", data, sig, other.PublicKeyPem()},
      {"changed data", tampered, sig, signer.PublicKeyBase64()},
      {"changed signature", data, flipped, signer.PublicKeyBase64()},
      {"short signature", data, sig.left(63), signer.PublicKeyBase64()},
      {"empty signature", data, QByteArray(), signer.PublicKeyBase64()},
      {"no key", data, sig, QString()},
      {"malformed key", data, sig, QStringLiteral("not-a-key")},
      {"key of the wrong size", data, sig, QString::fromLatin1(QByteArray(31, 'k').toBase64())},
  };
  for (const Case& c : cases) {
    QString why;
    EXPECT_FALSE(sys::VerifySignature(c.data, c.sig, c.key, &why)) << c.name;
    EXPECT_FALSE(why.isEmpty()) << c.name;
  }
}

TEST(SysSignature, FilesOnDisk) {
  tpt::TestSigner signer;
  QTemporaryDir dir;
  QString exe = dir.filePath(QStringLiteral("Tidehall.new"));
  QString sigPath = exe + QStringLiteral(".sig");
  Write(exe, QByteArray(100000, 'x'));
  // The signature file holds the raw 64 bytes for the same 100000 bytes written to the program
  // file.
  Write(sigPath, signer.Sign(QByteArray(100000, 'x')));
  QString why;
  EXPECT_TRUE(sys::VerifyFileSignature(exe, sigPath, signer.PublicKeyPem(), &why)) << why.toStdString();
  // A missing signature file and a missing data file both give false.
  EXPECT_FALSE(sys::VerifyFileSignature(exe, dir.filePath(QStringLiteral("missing.sig")),
                                        signer.PublicKeyPem(), &why));
  EXPECT_FALSE(sys::VerifyFileSignature(dir.filePath(QStringLiteral("missing")), sigPath,
                                        signer.PublicKeyPem(), &why));
}

}  // namespace
