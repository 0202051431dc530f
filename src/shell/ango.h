#pragma once
// The string-cipher component: deterministic authenticated encryption of
// texts (AES-256-SIV, key from the six-character key by HKDF-SHA-256), cipher
// text in base64url so it fits a text column and holds no apostrophe.

#include <QString>
#include <stdexcept>

namespace shell {

class AngoError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Ango {
 public:
  Ango();
  ~Ango();
  // Selects the key; raises AngoError for an empty key.
  void KeySet(const QString& key);
  QString Encrypt(const QString& plain) const;
  // Raises AngoError for a damaged text or one enciphered under another key.
  QString Decrypt(const QString& cipher) const;

 private:
  QByteArray key_;
};

// The key of AngoKey for a key number; raises AngoError outside 1 to 10.
}  // namespace shell
