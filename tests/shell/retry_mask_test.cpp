// The shared time-out re-run, the time-out budget, and the masking of personal values in logged
// statements.

#include "platform/db/db_error.h"
#include "shell/personal_mask.h"
#include "shell/timeout_retry.h"
#include "support/db/db_fixture.h"

#include <gtest/gtest.h>

namespace {

db::DbError Timeout() { return db::DbError(db::kCommandTimeout, QString::fromUtf8(db::kTimeoutDescription)); }

TEST(RerunOnTimeout, RerunsAfterTimeOutsOnlyAndAtMostFourTimes) {
  // Four time-outs, then success: five runs in all.
  int runs = 0;
  std::vector<int> reruns;
  const int result = shell::RerunOnTimeout(
      [&] {
        if (++runs <= 4) throw Timeout();
        return 7;
      },
      shell::kTimeoutReruns, [&](int n) { reruns.push_back(n); });
  EXPECT_EQ(result, 7);
  EXPECT_EQ(runs, 5);
  EXPECT_EQ(reruns, (std::vector<int>{1, 2, 3, 4}));

  // A fifth time-out leaves.
  runs = 0;
  try {
    shell::RerunOnTimeout([&] {
      ++runs;
      throw Timeout();
    });
    FAIL();
  } catch (const db::DbError& e) {
    EXPECT_TRUE(e.IsTimeout());
  }
  EXPECT_EQ(runs, 5);

  // Any other error leaves at once.
  runs = 0;
  EXPECT_THROW(shell::RerunOnTimeout([&] {
                 ++runs;
                 throw db::DbError(db::kGeneralFailure, QStringLiteral("x"));
               }),
               db::DbError);
  EXPECT_EQ(runs, 1);
}

TEST(TimeoutBudget, FourReRunsForAllStatementsOfTheBudgetUntilReset) {
  tpt::TempDir tmp;
  db::Connection a = tpt::CreateFileDatabase(tmp.File(QStringLiteral("front/a.mdb")));
  db::Connection b = tpt::CreateFileDatabase(tmp.File(QStringLiteral("front/b.mdb")));
  for (db::Connection* cn : {&a, &b}) cn->Execute(QStringLiteral("CREATE TABLE T (n INTEGER)"));
  const QString read = QStringLiteral("SELECT n FROM T");
  auto ranSince = [](db::Connection& cn, long& before) {
    const long ran = cn.StatementCount() - before;
    before = cn.StatementCount();
    return ran;
  };
  long atA = a.StatementCount();
  long atB = b.StatementCount();

  // Three time-outs on one connection and one on the other: each re-run.
  shell::TimeoutBudget budget;
  a.InjectFault(read, 1, 3, db::FaultKind::Timeout);
  b.InjectFault(read, 1, 1, db::FaultKind::Timeout);
  EXPECT_EQ(budget.Run(a, read).RecordCount(), 0);
  EXPECT_EQ(budget.Run(b, read).RecordCount(), 0);
  EXPECT_EQ(ranSince(a, atA), 4);
  EXPECT_EQ(ranSince(b, atB), 2);

  // The budget is spent: the next time-out leaves at once.
  a.ClearFaults();
  a.InjectFault(read, 1, 1, db::FaultKind::Timeout);
  try {
    budget.Run(a, read);
    FAIL();
  } catch (const db::DbError& e) {
    EXPECT_TRUE(e.IsTimeout());
  }
  EXPECT_EQ(ranSince(a, atA), 1);

  // After Reset there are four re-runs again; another error is never re-run.
  budget.Reset();
  a.ClearFaults();
  a.InjectFault(read, 1, 1, db::FaultKind::GeneralFailure);
  EXPECT_THROW(budget.Run(a, read), db::DbError);
  EXPECT_EQ(ranSince(a, atA), 1);
  a.ClearFaults();
  a.InjectFault(read, 1, 4, db::FaultKind::Timeout);
  EXPECT_EQ(budget.Run(a, read).RecordCount(), 0);
  EXPECT_EQ(ranSince(a, atA), 5);

  // A new budget for a new call.
  a.ClearFaults();
  a.InjectFault(read, 1, 4, db::FaultKind::Timeout);
  EXPECT_EQ(shell::TimeoutBudget().Run(a, read).RecordCount(), 0);
}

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
  p.AddColumn(QStringLiteral("顧客名"), QStringLiteral("'O''Neil 花子'"));
  p.AddColumn(QStringLiteral("電話番号"), QStringLiteral("NULL"));
  p.AddColumn(QStringLiteral("誕生年"), QStringLiteral("''"));
  p.AddColumn(QStringLiteral("メモ1"), QStringLiteral("'03-1234'"));
  p.AddColumn(QStringLiteral("携帯番号"), QStringLiteral("'090-1'"));
  p.AddColumn(QStringLiteral("FAX"), QStringLiteral("'C01'"));
  p.KeepReadable(QStringLiteral("C01"));
  EXPECT_EQ(p.Values(), (QStringList{QStringLiteral("O'Neil 花子"), QStringLiteral("090-1"), QStringLiteral("C01")}));
  EXPECT_EQ(p.Statement(QStringLiteral("update t SET a = 'O''Neil 花子', b = '090-1', m = '03-1234' WHERE k='C01'")),
            QStringLiteral("update t SET a = '********', b = '********', m = '03-1234' WHERE k='C01'"));
  p.Clear();
  EXPECT_TRUE(p.IsEmpty());
}

TEST(PersonalValues, DescriptionsQuotingAValueWholeOrCutShortHideIt) {
  shell::PersonalValues p;
  p.Add(QStringLiteral("ヤマダハナコ"));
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
  EXPECT_EQ(shell::PersonalValues().Description(QStringLiteral("'x'")), QStringLiteral("'x'"));
}

}  // namespace
