/*
 * Tests the Ango cipher and the key table. With a key set, encryption gives the same base64url
 * text each time, that text has no apostrophes, and it decrypts back to the input. A different key
 * gives different text. Damaged or foreign text raises AngoError, as does encrypting or decrypting
 * before any key is set. AngoKeyOf reads slots 1 and 10 of Common's key table and raises for 0, -1
 * and 11, naming the rejected number.
 */
#include "shell/ango.h"
#include "shell/common.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

using shell::Ango;
using shell::AngoError;

TEST(CipherTest, RoundTripKeepsEveryText) {
  Ango a;
  a.KeySet("k3x9a1");
  const QString texts[] = {
      "", "a", "O'Brien 'quoted'", QString::fromUtf8("山田　花子"), QString::fromUtf8("𠮷野家 🍣"),
      QString::fromUtf8("東京都千代田区１－２－３\tビル"), QString(500, QChar(0x3042))};
  // The base64url alphabet without padding; the pattern also matches the empty text, which the
  // empty input needs.
  const QRegularExpression base64url("^[A-Za-z0-9_-]*$");
  for (const QString& t : texts) {
    const QString c = a.Encrypt(t);
    EXPECT_TRUE(base64url.match(c).hasMatch()) << c.toStdString();
    EXPECT_FALSE(c.contains('\''));
    // Only non-empty input must change; the empty text may encrypt to itself.
    if (!t.isEmpty()) {
      EXPECT_NE(c, t);
    }
    EXPECT_EQ(a.Encrypt(t), c) << "deterministic";
    EXPECT_EQ(a.Decrypt(c), t);
  }
}

TEST(CipherTest, TheKeyDecides) {
  Ango a, b;
  a.KeySet("aaaaa1");
  b.KeySet("aaaaa2");
  const QString c = a.Encrypt("090-1234-5678");
  EXPECT_NE(b.Encrypt("090-1234-5678"), c);
  EXPECT_THROW(b.Decrypt(c), AngoError);
  // Switching back to the first key deciphers again.
  b.KeySet("aaaaa1");
  EXPECT_EQ(b.Decrypt(c), "090-1234-5678");
}

TEST(CipherTest, DamagedTextRaises) {
  Ango a;
  a.KeySet("k3x9a1");
  const QString c = a.Encrypt("secret field");
  QString flipped = c;
  // The swapped character stays inside the alphabet, so decryption must reject the content and not
  // just stray characters.
  flipped[5] = flipped[5] == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
  const QString damaged[] = {flipped, c.left(c.size() - 1), c + "A", c.left(10), "plain text",
                             c + "'", "AAAA", QString::fromUtf8("ああ")};
  for (const QString& d : damaged) EXPECT_THROW(a.Decrypt(d), AngoError) << d.toStdString();
}

TEST(CipherTest, KeyMustBeSelected) {
  Ango a;
  EXPECT_THROW(a.Encrypt("x"), AngoError);
  EXPECT_THROW(a.Decrypt("x"), AngoError);
  EXPECT_THROW(a.KeySet(""), AngoError);
}

TEST(CipherTest, KeyNumbersOutsideTheTableRaise) {
  shell::Common c;
  // Fills slots 1 to 10 as key01 to key10; arg pads the number to two digits with '0'.
  for (int i = 1; i <= 10; ++i) c.AngoKey[i] = QStringLiteral("key%1").arg(i, 2, 10, QLatin1Char('0'));
  EXPECT_EQ(shell::AngoKeyOf(c, 1), "key01");
  EXPECT_EQ(shell::AngoKeyOf(c, 10), "key10");
  for (int bad : {0, -1, 11}) {
    try {
      shell::AngoKeyOf(c, bad);
      ADD_FAILURE() << bad;
    } catch (const AngoError& e) {
      // The error's description must contain the rejected number.
      EXPECT_TRUE(e.Description().contains(QString::number(bad)));
    }
  }
}

}  // namespace
