#pragma once
// The string-cipher component: deterministic authenticated encryption of
// texts (AES-256-SIV, its 512-bit key derived from the six-character key by
// HKDF-SHA-256), cipher text in base64url (no padding) so it fits a text
// column and holds no apostrophe. The cipher text of a text is the SIV tag
// followed by the enciphered UTF-8 bytes. The empty text stays empty both ways
// (an empty head-office field holds nothing to protect).

#include <QByteArray>
#include <QString>
#include <memory>
#include <stdexcept>

namespace shell {

struct Common;
struct AngoContexts;

class AngoError : public std::runtime_error {
 public:
  explicit AngoError(const QString& description)
      : std::runtime_error(description.toStdString()), description_(description) {}
  const QString& Description() const { return description_; }

 private:
  QString description_;
};

class Ango {
 public:
  Ango();
  ~Ango();
  Ango(const Ango&) = delete;
  Ango& operator=(const Ango&) = delete;

  // Selects the key; raises AngoError for an empty key.
  void KeySet(const QString& key);
  // Raises AngoError when no key has been selected.
  QString Encrypt(const QString& plain) const;
  // Raises AngoError for a damaged text or one enciphered under another key.
  QString Decrypt(const QString& cipher) const;

 private:
  struct ContextsDeleter {
    void operator()(AngoContexts* p) const;
  };

  QByteArray key_;   // the derived AES-256-SIV key
  QString keyText_;  // the key it was derived from
  // The cipher set up with key_ (made on first use, dropped by KeySet).
  mutable std::unique_ptr<AngoContexts, ContextsDeleter> contexts_;
};

// The key of AngoKey for a key number; raises AngoError outside 1 to 10.
const QString& AngoKeyOf(const Common& c, int number);

}  // namespace shell
