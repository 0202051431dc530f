// Restore of provisional slips (UriDataCollect_Kari) on both kinds of store
// database: what it does differently from the sales restore.

#include "sales/slip_world.h"

#include <gtest/gtest.h>

#include <QTime>
#include <memory>

namespace {

using namespace tpt::sales;
using Side = SlipWorld::Side;

class ProvisionalRestore : public ::testing::TestWithParam<StoreKind> {
 protected:
  // Each test gets its own SlipWorld for the current store kind. The second argument is true here,
  // where the sales suite passes false.
  std::unique_ptr<SlipWorld> NewWorld() { return std::make_unique<SlipWorld>(GetParam(), true); }
};

// Every slip in these tests falls on kRunDay, so only the hour and minute vary.
QDateTime At(int h, int m) { return QDateTime(kRunDay, QTime(h, m)); }

TEST_P(ProvisionalRestore, AHeadOfficeWithoutProvisionalLinesLeavesEverythingAlone) {
  auto w = NewWorld();
  w->HeadSlip(Code(1), At(9, 0));
  // The head office keeps its slips but loses the provisional lines table before the run.
  w->head.Execute(QStringLiteral("DROP TABLE 売上明細テーブル_仮"));
  // Run yields no result at all (nullopt), unlike the 0 of a finished restore and the -1 of a
  // failed one. No slip is written and nothing is logged.
  EXPECT_EQ(w->Run(), std::nullopt);
  EXPECT_EQ(w->Count(w->Slips()), 0);
  EXPECT_TRUE(w->env.LogLines().isEmpty());
}

TEST_P(ProvisionalRestore, RestoresSlipsWithTheirLinesAndLeavesOutTheSalesOnlyColumns) {
  auto w = NewWorld();
  // These head office values are for columns the provisional restore leaves out. All of them
  // except 元伝票コード must come back Null in the store (checked at the loop below).
  const Row extra{{QStringLiteral("送信日"), Lit("2024/04/01")},
                  {QStringLiteral("ポイント_追加"), QStringLiteral("5")},
                  {QStringLiteral("元伝票区分"), Lit("1")},
                  {QStringLiteral("顧客名"), Lit("Name")},
                  {QStringLiteral("元伝票コード"), Lit("SRC")}};
  w->HeadSlip(Code(1), At(9, 5), extra);
  w->HeadLine(Code(1), 1, {{QStringLiteral("主技術者分配額"), QStringLiteral("50")},
                           {QStringLiteral("値引理由_2"), Lit("R2")}});
  w->HeadLine(Code(1), 2);
  w->HeadSlip(Code(2), At(10, 0), extra);
  w->HeadLine(Code(2), 1);

  EXPECT_EQ(w->Run(), 0);

  EXPECT_EQ(w->Count(w->Slips()), 2);
  EXPECT_EQ(w->Count(w->Lines()), 3);
  const auto slip = w->StoreSlip(Code(1));
  EXPECT_EQ(slip->Fields(QStringLiteral("売上時間")).ToDateTime(), At(9, 5));
  EXPECT_EQ(Text(slip, "元伝票コード"), QStringLiteral("SRC"));
  // 予約コード is not set in this test, so R1 comes from the row HeadSlip writes by default.
  EXPECT_EQ(Text(slip, "予約コード"), QStringLiteral("R1"));
  // 消費税_総額 is also expected Null, although the head slip was never given a value for it here.
  for (const char* f : {"送信日", "ポイント_追加", "元伝票区分", "顧客名", "消費税_総額"})
    EXPECT_TRUE(IsNull(slip, f)) << f;
  const auto line = w->StoreLine(Code(1), 1);
  EXPECT_TRUE(IsNull(line, "主技術者分配額"));
  EXPECT_TRUE(IsNull(line, "値引理由_2"));
  const QStringList log = w->env.LogLines();
  ASSERT_EQ(log.size(), 1);
  // The single log line is the end message of the provisional step, not the sales one.
  EXPECT_TRUE(log.last().endsWith(QStringLiteral(") - 　→売上関連仮の復元終了")));
}

TEST_P(ProvisionalRestore, AnUpdateKeepsTheStoresCustomerCode) {
  auto w = NewWorld();
  // The store already holds slip 1 with its own customer code. The head slip then overwrites
  // 予約コード, 小計 and 売上時間, but 顧客コード stays MINE. In the sales restore the same column is replaced by
  // C001.
  w->Insert(w->Store(), w->Slips(), {{QStringLiteral("伝票コード"), Lit(Code(1))},
                                     {QStringLiteral("顧客コード"), Lit("MINE")},
                                     {QStringLiteral("予約コード"), Lit("OLD")}});
  w->HeadSlip(Code(1), At(9, 5), {{QStringLiteral("小計"), QStringLiteral("2500")}});
  w->HeadLine(Code(1), 1);

  EXPECT_EQ(w->Run(), 0);

  const auto slip = w->StoreSlip(Code(1));
  EXPECT_EQ(Text(slip, "顧客コード"), QStringLiteral("MINE"));
  EXPECT_EQ(Text(slip, "予約コード"), QStringLiteral("R1"));
  EXPECT_EQ(slip->Fields(QStringLiteral("小計")).ToDouble(), 2500);
  EXPECT_EQ(slip->Fields(QStringLiteral("売上時間")).ToDateTime(), At(9, 5));
}

TEST_P(ProvisionalRestore, CardTerminalWithoutThePayingComputerColumn) {
  auto w = NewWorld();
  // Hensu90028 is set to "1" while the store slip table lacks 決済PC名. The run must still succeed
  // and write シーケンス番号.
  w->c().Hensu90028 = QStringLiteral("1");
  w->Drop(Side::StoreDb, w->Slips(), QStringLiteral("決済PC名"));
  w->HeadSlip(Code(1), At(9, 0), {{QStringLiteral("シーケンス番号"), Lit("SEQ")},
                                  {QStringLiteral("決済PC名"), Lit("PC1")}});
  w->HeadLine(Code(1), 1);
  EXPECT_EQ(w->Run(), 0);
  EXPECT_EQ(Text(w->StoreSlip(Code(1)), "シーケンス番号"), QStringLiteral("SEQ"));
}

// The probes ask the provisional tables: a column missing there switches its
// group off although the sales tables have it.
TEST_P(ProvisionalRestore, ProbesTheProvisionalTables) {
  // Each case names the side and table to drop a column from, and the column that must then come
  // back Null in the store.
  struct Case {
    const char* what;
    Side side;
    bool inLines;
    const char* dropped;
    const char* companion;
  };
  const Case cases[] = {
      {"notes, store file", Side::File, false, "付箋内容", "付箋FLG"},
      {"promotion flag, head office", Side::Head, true, "販促品FLG", "販促品FLG"},
  };
  for (const Case& pc : cases) {
    SCOPED_TRACE(pc.what);
    auto w = NewWorld();
    // Both groups are given values at the head office, so a Null in the store can only come from
    // the group being switched off.
    w->HeadSlip(Code(1), At(9, 0), {{QStringLiteral("付箋FLG"), Lit("1")}, {QStringLiteral("付箋内容"), Lit("note")}});
    w->HeadLine(Code(1), 1, {{QStringLiteral("販促品FLG"), Lit("1")}});
    // The column is dropped before Run, so the restore's probe finds it missing.
    w->Drop(pc.side, pc.inLines ? w->Lines() : w->Slips(), QString::fromUtf8(pc.dropped));
    ASSERT_EQ(w->Run(), 0);
    const auto row = pc.inLines ? w->StoreLine(Code(1), 1) : w->StoreSlip(Code(1));
    ASSERT_TRUE(row);
    EXPECT_TRUE(IsNull(row, pc.companion));
  }
}

TEST_P(ProvisionalRestore, AnErrorIsLoggedUnderItsOwnName) {
  auto w = NewWorld();
  w->HeadSlip(Code(1), At(9, 0));
  w->HeadLine(Code(1), 1);
  // An unquoted NULL for 現金 makes slip 2 fail with a type mismatch. Slip 1, written before it,
  // stays in the store.
  w->HeadSlip(Code(2), At(9, 30), {{QStringLiteral("現金"), QStringLiteral("NULL")}});
  w->HeadLine(Code(2), 1);
  EXPECT_EQ(w->Run(), -1);
  EXPECT_TRUE(w->StoreSlip(Code(1)));
  EXPECT_FALSE(w->StoreSlip(Code(2)));
  const QStringList log = w->env.LogLines();
  ASSERT_EQ(log.size(), 1);
  // The log line holds the program name, the step name in parentheses, the message and then the
  // failing SELECT and insert, with each apostrophe doubled.
  EXPECT_TRUE(log.last().contains(w->c().ProgramName + QStringLiteral("(UriDataCollect_Kari):型が一致しません。") +
                                  QStringLiteral("SELECT * FROM 売上テーブル_仮 WHERE 伝票コード = ''") + Code(2) +
                                  QStringLiteral("''insert into 売上テーブル_仮 ( 顧客コード,")))
      << log.last().toStdString();
}

// Every test runs once against a File store and once against a Server store. The name generator
// gives each run a readable suffix.
INSTANTIATE_TEST_SUITE_P(StoreKinds, ProvisionalRestore, ::testing::Values(StoreKind::File, StoreKind::Server),
                         [](const auto& info) {
                           return std::string(info.param == StoreKind::File ? "File" : "Server");
                         });

}  // namespace
