/*
 * Encrypts and decrypts strings with AES-256-SIV. The cipher key is derived by HKDF-SHA256 from
 * the key text that KeySet receives. A ciphertext is the 16-byte tag followed by the encrypted
 * bytes, written as base64url without padding. No nonce is used, so the same text under the same
 * key always gives the same ciphertext. One initialised context per direction is cached and copied
 * for each call, KeySet drops that cache, and key material is wiped with OPENSSL_cleanse.
 * AngoKeyOf picks one of the ten configured key texts.
 */
#include "shell/ango.h"

#include "shell/common.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>

#include <memory>

namespace shell {
namespace {

constexpr int kKeyBytes = 64;  // AES-256-SIV: two 256-bit keys
constexpr int kTagBytes = 16;

// Fixed salt and context of the key derivation: every deployment derives the
// same cipher key from the same six-character key.
constexpr char kSalt[] = "TidepostPro string cipher";
constexpr char kInfo[] = "AES-256-SIV";

const auto kBase64 = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

[[noreturn]] void Fail(const char* text) { throw AngoError(QString::fromUtf8(text)); }
[[noreturn]] void CipherFailure() { Fail("暗号処理に失敗しました。"); }

struct CtxDeleter {
  void operator()(EVP_CIPHER_CTX* p) const { EVP_CIPHER_CTX_free(p); }
  void operator()(EVP_CIPHER* p) const { EVP_CIPHER_free(p); }
  void operator()(EVP_PKEY_CTX* p) const { EVP_PKEY_CTX_free(p); }
};
template <typename T>
using Owned = std::unique_ptr<T, CtxDeleter>;

// Asks HKDF for exactly kKeyBytes. If any setup step fails or fewer bytes come back, the buffer is
// wiped before the throw.
QByteArray DeriveKey(const QByteArray& secret) {
  Owned<EVP_PKEY_CTX> pctx(EVP_PKEY_CTX_new_id(EVP_PKEY_HKDF, nullptr));
  QByteArray key(kKeyBytes, '\0');
  size_t len = static_cast<size_t>(key.size());
  if (!pctx || EVP_PKEY_derive_init(pctx.get()) <= 0 ||
      EVP_PKEY_CTX_set_hkdf_md(pctx.get(), EVP_sha256()) <= 0 ||
      EVP_PKEY_CTX_set1_hkdf_salt(pctx.get(), reinterpret_cast<const unsigned char*>(kSalt),
                                  sizeof kSalt - 1) <= 0 ||
      EVP_PKEY_CTX_set1_hkdf_key(pctx.get(), reinterpret_cast<const unsigned char*>(secret.constData()),
                                 static_cast<int>(secret.size())) <= 0 ||
      EVP_PKEY_CTX_add1_hkdf_info(pctx.get(), reinterpret_cast<const unsigned char*>(kInfo),
                                  sizeof kInfo - 1) <= 0 ||
      EVP_PKEY_derive(pctx.get(), reinterpret_cast<unsigned char*>(key.data()), &len) <= 0 ||
      len != static_cast<size_t>(kKeyBytes)) {
    OPENSSL_cleanse(key.data(), static_cast<size_t>(key.size()));
    CipherFailure();
  }
  return key;
}

// The cipher, fetched from the provider once.
const EVP_CIPHER* SivCipher() {
  // A static local, so the fetch happens on first use. A null result makes every NewContext throw.
  static const Owned<EVP_CIPHER> cipher(EVP_CIPHER_fetch(nullptr, "AES-256-SIV", nullptr));
  return cipher.get();
}

Owned<EVP_CIPHER_CTX> NewContext(const QByteArray& key, bool encrypt) {
  if (key.isEmpty()) Fail("暗号キーが設定されていません。");
  Owned<EVP_CIPHER_CTX> ctx(EVP_CIPHER_CTX_new());
  // Initialised with the key and no IV. SIV then derives its synthetic IV from the data alone.
  if (!SivCipher() || !ctx ||
      EVP_CipherInit_ex2(ctx.get(), SivCipher(), reinterpret_cast<const unsigned char*>(key.constData()),
                         nullptr, encrypt ? 1 : 0, nullptr) != 1)
    CipherFailure();
  return ctx;
}

}  // namespace

// Contexts set up with the current key, one a direction: each call works on
// a copy, so that the key schedule is made once per key.
struct AngoContexts {
  Owned<EVP_CIPHER_CTX> encrypt;
  Owned<EVP_CIPHER_CTX> decrypt;
};

void Ango::ContextsDeleter::operator()(AngoContexts* p) const { delete p; }

namespace {

// The cached context for this direction is built on first use. The caller gets a fresh copy, so
// the cached one never processes data and stays reusable.
Owned<EVP_CIPHER_CTX> CopyOf(const QByteArray& key, AngoContexts& contexts, bool encrypt) {
  Owned<EVP_CIPHER_CTX>& ready = encrypt ? contexts.encrypt : contexts.decrypt;
  if (!ready) ready = NewContext(key, encrypt);
  Owned<EVP_CIPHER_CTX> ctx(EVP_CIPHER_CTX_new());
  if (!ctx || EVP_CIPHER_CTX_copy(ctx.get(), ready.get()) != 1) CipherFailure();
  return ctx;
}

}  // namespace

Ango::Ango() = default;

Ango::~Ango() {
  if (!key_.isEmpty()) OPENSSL_cleanse(key_.data(), static_cast<size_t>(key_.size()));
}

void Ango::KeySet(const QString& key) {
  if (key.isEmpty()) Fail("暗号キーが指定されていません。");
  // The same key text with a key already derived costs nothing.
  if (key == keyText_ && !key_.isEmpty()) return;
  QByteArray secret = key.toUtf8();
  QByteArray derived = DeriveKey(secret);
  OPENSSL_cleanse(secret.data(), static_cast<size_t>(secret.size()));
  if (!key_.isEmpty()) OPENSSL_cleanse(key_.data(), static_cast<size_t>(key_.size()));
  key_ = derived;
  keyText_ = key;
  // The cached contexts hold the previous key, so they must be rebuilt on the next call.
  contexts_.reset();
}

QString Ango::Encrypt(const QString& plain) const {
  if (key_.isEmpty()) Fail("暗号キーが設定されていません。");
  if (!contexts_) contexts_.reset(new AngoContexts);
  auto ctx = CopyOf(key_, *contexts_, true);
  // An empty plaintext gives an empty string with no tag. The missing-key check and the context
  // copy still happen first.
  if (plain.isEmpty()) return QString();
  const QByteArray in = plain.toUtf8();
  // SIV does not pad, so for 5 bytes of UTF-8 the output is 16 + 5 = 21 bytes, which is 28
  // base64url characters.
  QByteArray out(kTagBytes + in.size(), '\0');
  auto* body = reinterpret_cast<unsigned char*>(out.data()) + kTagBytes;
  int len = 0, finalLen = 0;
  if (EVP_EncryptUpdate(ctx.get(), body, &len, reinterpret_cast<const unsigned char*>(in.constData()),
                        static_cast<int>(in.size())) != 1 ||
      EVP_EncryptFinal_ex(ctx.get(), body + len, &finalLen) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_AEAD_GET_TAG, kTagBytes, out.data()) != 1)
    CipherFailure();
  return QString::fromLatin1(out.toBase64(kBase64));
}

QString Ango::Decrypt(const QString& cipherText) const {
  if (key_.isEmpty()) Fail("暗号キーが設定されていません。");
  if (!contexts_) contexts_.reset(new AngoContexts);
  auto ctx = CopyOf(key_, *contexts_, false);
  if (cipherText.isEmpty()) return QString();
  const auto decoded = QByteArray::fromBase64Encoding(
      cipherText.toLatin1(), kBase64 | QByteArray::AbortOnBase64DecodingErrors);
  const QByteArray& in = decoded.decoded;
  // There must be at least one byte after the tag. Re-encoding and comparing also rejects any text
  // that is not the canonical unpadded base64url form.
  bool ok = decoded.decodingStatus == QByteArray::Base64DecodingStatus::Ok &&
            in.size() > kTagBytes &&
            // Latin-1 conversion maps other characters to '?', which base64url lacks.
            QString::fromLatin1(in.toBase64(kBase64)) == cipherText;
  QByteArray out(ok ? in.size() - kTagBytes : 0, '\0');
  int len = 0, finalLen = 0;
  // The expected tag is set before decryption, and EVP_DecryptFinal_ex fails when it does not
  // match.
  ok = ok &&
       EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_AEAD_SET_TAG, kTagBytes,
                           const_cast<char*>(in.constData())) == 1 &&
       EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &len,
                         reinterpret_cast<const unsigned char*>(in.constData()) + kTagBytes,
                         static_cast<int>(in.size() - kTagBytes)) == 1 &&
       EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(out.data()) + len, &finalLen) == 1;
  if (!ok) {
    // Any partly decrypted bytes are wiped before the error is thrown.
    OPENSSL_cleanse(out.data(), static_cast<size_t>(out.size()));
    Fail("暗号文を復号できません(破損しているか、別のキーで暗号化されています)。");
  }
  return QString::fromUtf8(out);
}

const QString& AngoKeyOf(const Common& c, int number) {
  // Only numbers 1 to 10 are accepted, and they index AngoKey directly, so this function never
  // returns slot 0.
  if (number < 1 || number > 10)
    throw AngoError(QStringLiteral("暗号キー番号 %1 は 1 から 10 の範囲にありません。").arg(number));
  return c.AngoKey[static_cast<size_t>(number)];
}

}  // namespace shell
