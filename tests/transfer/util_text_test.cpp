#include "transfer/utilities.h"

#include "platform/sys/net_adapters.h"
#include "support/env.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>

namespace {

TEST(UtilText, MacToStrFormsUpperCaseHexPairs) {
  const QByteArray bytes("\x00\x1a\x2b", 3);
  struct Case { std::int32_t count; const char* want; } cases[] = {
      {3, "00-1A-2B"}, {2, "00-1A"}, {1, "00"}, {0, ""}, {-4, ""},
      {5, "00-1A-2B--"},  // positions past the end add only their separator
  };
  for (const Case& c : cases)
    EXPECT_EQ(transfer::MacToStr(bytes, c.count), QString::fromLatin1(c.want)) << c.count;
  EXPECT_EQ(transfer::MacToStr(QByteArray("\xff\x0f", 2), 2), QStringLiteral("FF-0F"));
}

TEST(UtilText, ByteToStrStopsAtTheFirstNul) {
  EXPECT_EQ(transfer::ByteToStr(QByteArray("192.168.0.5\0\0\0\0", 15)), QStringLiteral("192.168.0.5"));
  EXPECT_EQ(transfer::ByteToStr(QByteArray("\0abc", 4)), QString());
  EXPECT_EQ(transfer::ByteToStr(QStringLiteral("店舗").toLocal8Bit()), QStringLiteral("店舗"));
}

TEST(UtilText, StringClass) {
  transfer::StringClass s;
  EXPECT_EQ(s.Text(), QString());
  s.Append(QString());
  EXPECT_EQ(s.Text(), QString());

  s.SetText(QStringLiteral("abc"));
  s.Append(QStringLiteral("de"));
  EXPECT_EQ(s.Text(), QStringLiteral("abcde"));

  // The buffer grows in steps of 65536 unless told otherwise; a step of 0
  // or less is ignored.
  EXPECT_EQ(s.BufferLength(), 3 + 65536);
  transfer::StringClass steps;
  steps.SetBufSize(0);
  steps.SetBufSize(-7);
  steps.Append(QStringLiteral("x"));
  EXPECT_EQ(steps.BufferLength(), 65536);

  // An append longer than the free space plus one step still ends up whole.
  transfer::StringClass small;
  small.SetBufSize(4);
  small.Append(QStringLiteral("0123456789"));
  EXPECT_EQ(small.BufferLength(), 12);
  small.Append(QStringLiteral("ab"));
  EXPECT_EQ(small.BufferLength(), 12);
  small.Append(QString(9, u'y'));
  EXPECT_EQ(small.BufferLength(), 24);
  EXPECT_EQ(small.Text(), QStringLiteral("0123456789ab") + QString(9, u'y'));

  transfer::StringClass many;
  QString expected;
  for (int i = 0; i < 2000; ++i) {
    QString part = QString::number(i) + u',';
    many.Append(part);
    expected += part;
  }
  EXPECT_EQ(many.Text(), expected);
  many.SetText(QStringLiteral("reset"));
  EXPECT_EQ(many.Text(), QStringLiteral("reset"));
}

// NetSub keeps every adapter the system lists, in its order, and takes the
// addresses of the first one; the hardware address is the one the kernel
// reports for that interface.
TEST(UtilText, NetSubFillsTheFirstAdapter) {
  tpt::Env env;
  auto& c = env.c();
  std::vector<sys::NetAdapter> listed;
  const int rc = sys::ListAdapters(listed);
  ASSERT_TRUE(rc == sys::kAdaptersOk || rc == sys::kNoAdapters) << rc;
  transfer::NetSub(c);
  ASSERT_FALSE(c.AdapterInfo.empty());
  if (listed.empty()) {
    // A machine without adapters: one empty record and the log line.
    EXPECT_EQ(c.MacAddress, QString());
    EXPECT_EQ(c.AdapterInfo.size(), 1u);
    ASSERT_FALSE(env.LogLines().isEmpty());
    EXPECT_TRUE(env.LogLines().last().endsWith(
        QStringLiteral("(NetSub):このコンピュータにはアダプタ情報が存在しません")));
    return;
  }
  ASSERT_EQ(c.AdapterInfo.size(), listed.size());
  for (std::size_t i = 0; i < listed.size(); ++i) {
    SCOPED_TRACE(listed[i].name.toStdString());
    EXPECT_EQ(c.AdapterInfo[i].Name, listed[i].name);
    EXPECT_EQ(c.AdapterInfo[i].MacAddress,
              transfer::MacToStr(listed[i].hardwareAddress, listed[i].hardwareAddress.size()));
    EXPECT_EQ(c.AdapterInfo[i].IpAddress, listed[i].ipAddress);
  }
  const sys::NetAdapter& first = listed.front();
  EXPECT_NE(first.name, QStringLiteral("lo"));
  EXPECT_EQ(c.MacAddress, transfer::MacToStr(first.hardwareAddress, first.hardwareAddress.size()));
  EXPECT_EQ(c.IpAddress, first.ipAddress);
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{2}(-[0-9A-F]{2})+$")).match(c.MacAddress).hasMatch())
      << c.MacAddress.toStdString();
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+\\.\\d+\\.\\d+\\.\\d+$")).match(c.IpAddress).hasMatch())
      << c.IpAddress.toStdString();
  QFile kernel(QStringLiteral("/sys/class/net/") + first.name + QStringLiteral("/address"));
  if (kernel.open(QIODevice::ReadOnly)) {
    const QString address = QString::fromLatin1(kernel.readAll()).trimmed().toUpper();
    EXPECT_EQ(c.MacAddress, QString(address).replace(QLatin1Char(':'), QLatin1Char('-')));
  }
  EXPECT_TRUE(env.LogLines().isEmpty());
}

}  // namespace
