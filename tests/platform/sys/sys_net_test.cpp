/*
 * Checks, on the host itself, that ListAdapters gives either kAdaptersOk with adapters or
 * kNoAdapters with an empty list, and that each listed adapter is not loopback and has a hardware
 * address and a dotted IPv4 address.
 */
#include "platform/sys/net_adapters.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

namespace {

TEST(SysNet, AdaptersHaveAHardwareAddressAndADottedIp) {
  std::vector<sys::NetAdapter> adapters;
  QString why;
  int rc = sys::ListAdapters(adapters, &why);
  ASSERT_TRUE(rc == sys::kAdaptersOk || rc == sys::kNoAdapters) << why.toStdString();
  EXPECT_EQ(rc == sys::kNoAdapters, adapters.empty());
  for (const auto& a : adapters) {
    EXPECT_NE(a.name, QStringLiteral("lo"));
    EXPECT_GT(a.hardwareAddress.size(), 0);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+\\.\\d+\\.\\d+\\.\\d+$")).match(a.ipAddress).hasMatch())
        << a.ipAddress.toStdString();
  }
}

}  // namespace
