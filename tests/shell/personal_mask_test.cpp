// The masking of personal values in logged statements.

#include "shell/personal_mask.h"

#include <gtest/gtest.h>

namespace {

// A literal is masked only when its unescaped text equals a given value: '東京都港区1''2' reads as
// 東京都港区1'2 and matches. '03-1234 様' merely contains a value, so it stays.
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

// Codes are never personal: 紹介者 is personal but 紹介者コード is not. A family field needs its number, so
// 家族3_氏名 is personal while 家族_氏名 is not. A full-width digit after 住所 counts as well.
TEST(PersonalValues, PersonalColumnsAreNamesAddressesNumbersMailAndBirthDates) {
  for (const char* column : {"顧客名", "カナ名", "住所１", "住所2", "電話番号", "携帯番号", "PCe_mailアドレス",
                             "誕生月", "紹介者", "家族3_氏名", "家族1_生年月日_日", "CTI携帯番号", "従業者名",
                             "従業者カナ名", "呼名", "勤務先住所3"})
    EXPECT_TRUE(shell::IsPersonalColumn(QString::fromUtf8(column))) << column;
  for (const char* column : {"顧客コード", "紹介者コード", "家族1_顧客コード", "家族_氏名", "店舗コード", "メモ1",
                             "性別", "従業者コード"})
    EXPECT_FALSE(shell::IsPersonalColumn(QString::fromUtf8(column))) << column;
}

TEST(PersonalValues, CollectedFromTheLiteralsOfPersonalColumns) {
  shell::PersonalValues p;
  // AddColumn takes the column and its SQL literal and, for a personal column, keeps the unescaped
  // text. O''Neil becomes O'Neil, while NULL and the empty literal add nothing.
  p.AddColumn(QStringLiteral("顧客名"), QStringLiteral("'O''Neil 花子'"));
  p.AddColumn(QStringLiteral("電話番号"), QStringLiteral("NULL"));
  p.AddColumn(QStringLiteral("誕生年"), QStringLiteral("''"));
  p.AddColumn(QStringLiteral("メモ1"), QStringLiteral("'03-1234'"));
  p.AddColumn(QStringLiteral("携帯番号"), QStringLiteral("'090-1'"));
  p.AddColumn(QStringLiteral("FAX"), QStringLiteral("'C01'"));
  // C01 stays in Values, as the following check shows, yet Statement and Description leave it
  // readable.
  p.KeepReadable(QStringLiteral("C01"));
  EXPECT_EQ(p.Values(), (QStringList{QStringLiteral("O'Neil 花子"), QStringLiteral("090-1"), QStringLiteral("C01")}));
  // m keeps '03-1234' because メモ1 is not personal, so that value was never collected.
  EXPECT_EQ(p.Statement(QStringLiteral("update t SET a = 'O''Neil 花子', b = '090-1', m = '03-1234' WHERE k='C01'")),
            QStringLiteral("update t SET a = '********', b = '********', m = '03-1234' WHERE k='C01'"));
  p.Clear();
  EXPECT_TRUE(p.IsEmpty());
}

TEST(PersonalValues, DescriptionsQuotingAValueWholeOrCutShortHideIt) {
  shell::PersonalValues p;
  p.Add(QStringLiteral("ヤマダハナコ"));
  // The value ends in a NUL; the first case below shows the text before it being matched.
  p.Add(QStringLiteral("03-5555-0101") + QChar(0));
  p.Add(QStringLiteral("O'Brien"));
  p.Add(QStringLiteral("7"));
  p.Add(QStringLiteral("1981"));
  p.Add(QStringLiteral("C01"));
  p.KeepReadable(QStringLiteral("C01"));
  const struct {
    const char* description;
    const char* logged;
  } cases[] = {
      // The layer's refusal of a NUL: the text before it, cut at both ends.
      {"'ハナコ', '03-5555-0101' 付近に不適切な構文があります。",
       "'********', '********' 付近に不適切な構文があります。"},
      // A server's truncation error: the value cut to the column's width,
      // its apostrophe not doubled.
      {"String or binary data would be truncated in table 'HQ.dbo.顧客マスタ', column '顧客名'. Truncated value: 'O'Br'.",
       "String or binary data would be truncated in table 'HQ.dbo.顧客マスタ', column '顧客名'. Truncated value: "
       "'********'."},
      {"bad 'O''Brien' near", "bad '********' near"},
      // Unquoted: a whole value where it stands; a short number stays.
      {"value 03-5555-0101 (1981) refused at line 7", "value ******** (********) refused at line 7"},
      {"quoted '7' and the code 'C01'", "quoted '********' and the code 'C01'"},
  };
  for (const auto& k : cases)
    EXPECT_EQ(p.Description(QString::fromUtf8(k.description)), QString::fromUtf8(k.logged)) << k.description;
  // With no values collected, a description passes through unchanged.
  EXPECT_EQ(shell::PersonalValues().Description(QStringLiteral("'x'")), QStringLiteral("'x'"));
}

}  // namespace
