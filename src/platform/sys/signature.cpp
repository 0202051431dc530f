/*
 * Checks detached Ed25519 signatures with OpenSSL. LoadPublicKey turns PEM text, or base64 of the
 * raw 32-byte key, into an EVP_PKEY and rejects any other key type. VerifySignature takes the
 * signature raw or as base64 and runs a one-shot EVP_DigestVerify. VerifyFileSignature reads both
 * files and hands them on. The unique_ptr deleters free the OpenSSL objects on each return path,
 * and each failure goes through Fail, which sets *why when given and returns false.
 */
#include "platform/sys/signature.h"

#include <QFile>

#include <memory>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

namespace sys {

namespace {

constexpr int kRawKeySize = 32;
constexpr int kSignatureSize = 64;

struct PkeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct MdCtxFree {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
struct BioFree {
  void operator()(BIO* b) const { BIO_free(b); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;

bool Fail(QString* why, const QString& reason) {
  if (why) *why = reason;
  return false;
}

// Strict base64 (blanks and line breaks around and inside are allowed).
bool DecodeBase64(QByteArray text, QByteArray& out) {
  // simplified() turns each run of whitespace into one space and trims the ends. Removing those
  // spaces leaves only the base64 characters, which must then decode without any error.
  text = text.simplified().replace(' ', QByteArray());
  auto r = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
  if (!r) return false;
  out = *r;
  return true;
}

Pkey LoadPublicKey(const QString& publicKey, QString* why) {
  QByteArray text = publicKey.trimmed().toLatin1();
  if (text.isEmpty()) {
    Fail(why, QStringLiteral("署名の公開鍵が設定されていません"));
    return nullptr;
  }
  Pkey key;
  if (text.startsWith("-----BEGIN")) {
    std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(text.constData(), text.size()));
    if (bio) key.reset(PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr));
  } else {
    QByteArray raw;
    if (DecodeBase64(text, raw) && raw.size() == kRawKeySize) {
      key.reset(EVP_PKEY_new_raw_public_key(
          EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(raw.constData()),
          static_cast<size_t>(raw.size())));
    }
  }
  if (!key || EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519) {
    Fail(why, QStringLiteral("署名の公開鍵が不正です"));
    return nullptr;
  }
  return key;
}

}  // namespace

bool VerifySignature(const QByteArray& data, const QByteArray& signature,
                     const QString& publicKey, QString* why) {
  Pkey key = LoadPublicKey(publicKey, why);
  if (!key) return false;

  QByteArray sig = signature;
  // Exactly 64 bytes is taken as the raw signature. Any other length must be base64 that decodes
  // to 64 bytes, e.g. 88 characters of text.
  if (sig.size() != kSignatureSize && (!DecodeBase64(signature, sig) || sig.size() != kSignatureSize))
    return Fail(why, QStringLiteral("署名の形式が不正です"));

  std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
  // Ed25519 signs the message itself, so no digest is given here, and the check must be the
  // one-shot EVP_DigestVerify below rather than update calls.
  if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1)
    return Fail(why, QStringLiteral("署名を検証できません"));
  int rc = EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(sig.constData()),
                            static_cast<size_t>(sig.size()),
                            reinterpret_cast<const unsigned char*>(data.constData()),
                            static_cast<size_t>(data.size()));
  if (rc != 1) return Fail(why, QStringLiteral("署名が一致しません"));
  return true;
}

bool VerifyFileSignature(const QString& dataFile, const QString& signatureFile,
                         const QString& publicKey, QString* why) {
  QFile sigFile(signatureFile);
  if (!sigFile.open(QIODevice::ReadOnly))
    return Fail(why, QStringLiteral("署名ファイルを読めません: ") + signatureFile);
  // A signature is 64 bytes, or about 90 as text; anything much longer is not one.
  QByteArray signature = sigFile.read(4096);
  QFile file(dataFile);
  if (!file.open(QIODevice::ReadOnly))
    return Fail(why, QStringLiteral("ファイルを読めません: ") + dataFile);
  // The whole data file is read into memory before the check.
  QByteArray data = file.readAll();
  return VerifySignature(data, signature, publicKey, why);
}

}  // namespace sys
