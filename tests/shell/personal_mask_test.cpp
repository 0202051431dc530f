// The masking of personal values in logged statements.

#include "shell/personal_mask.h"

#include <gtest/gtest.h>

namespace {

TEST(MaskQuotedValues, HidesTheGivenValuesInLiteralsOnly) {
  const QString sql = QStringLiteral(
      "UPDATE 顧客マスタ SET 住所 = '東京都港区1''2', 電話 = '03-1234', メモ = '03-1234 様' WHERE 顧客コード = '0001'");
  EXPECT_EQ(shell::MaskQuotedValues(sql, {QStringLiteral("東京都港区1'2"), QStringLiteral("03-1234"), QString()}),
            QStringLiteral("UPDATE 顧客マスタ SET 住所 = '********', 電話 = '********', メモ = '03-1234 様' WHERE "
                           "顧客コード = '0001'"));
  // A statement logged as far as it was built: the cut value is hidden too.
  EXPECT_EQ(shell::MaskQuotedValues(QStringLiteral("INSERT INTO t VALUES ('0001', '東京都"), {QStringLiteral("東京都港区")}),
            QStringLiteral("INSERT INTO t VALUES ('0001', '********"));
  EXPECT_EQ(shell::MaskQuotedValues(sql, {}), sql);
}

}  // namespace
