// Restore of point adjustments (PointEditCollect) and of the bonus points of
// sales and provisional sales (KaiageTuikaCollect, KaiageTuika_KariCollect)
// on both kinds of store database.

#include "platform/db/connection.h"
#include "sales/sales_restores.h"
#include "sales/store_world.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <tuple>

namespace {

using namespace tpt::sales;
using Side = StoreWorld::Side;

// --- step 3: point adjustments ----------------------------------------------

const QString kAdjust = QStringLiteral("ポイント調整テーブル");

// A store world for PointEditCollect, run on kRunDay.
class AdjustWorld : public StoreWorld {
 public:
  using StoreWorld::StoreWorld;
  int Run() { return ::sales::PointEditCollect(c(), kRunDay); }

  // One head-office adjustment with fixed values; entries of over replace those defaults, as the
  // -20 and Null cases rely on.
  void HeadAdjust(const char* code, const char* changed, const Row& over = {},
                  const QString& store = kStoreCode) {
    Row r{{QStringLiteral("店舗コード"), Lit(store)},
          {QStringLiteral("ポイント調整コード"), Lit(code)},
          {QStringLiteral("登録日"), Lit("2024/03/20")},
          {QStringLiteral("顧客コード"), Lit("C001")},
          {QStringLiteral("調整ポイント"), QStringLiteral("10")},
          {QStringLiteral("調整前ポイント"), QStringLiteral("5")},
          {QStringLiteral("更新日時"), Lit(changed)}};
    for (auto it = over.begin(); it != over.end(); ++it) r.insert(it.key(), it.value());
    Insert(head, kAdjust, r);
  }
  // Values different from every head-office default, so an overwritten row is easy to tell apart.
  void StoreAdjust(db::Connection& cn, const char* code) {
    Insert(cn, kAdjust, {{QStringLiteral("ポイント調整コード"), Lit(code)},
                         {QStringLiteral("登録日"), Lit("2024/04/01")},
                         {QStringLiteral("顧客コード"), Lit("OLD")},
                         {QStringLiteral("調整ポイント"), QStringLiteral("1")},
                         {QStringLiteral("調整前ポイント"), QStringLiteral("1")}});
  }
  QStringList Rows(db::Connection& cn) {
    return Dump(cn, kAdjust,
                {QStringLiteral("ポイント調整コード"), QStringLiteral("登録日"), QStringLiteral("顧客コード"),
                 QStringLiteral("調整ポイント"), QStringLiteral("調整前ポイント")},
                QStringLiteral("ポイント調整コード"));
  }
};

class PointAdjustments : public ::testing::TestWithParam<StoreKind> {
 protected:
  std::unique_ptr<AdjustWorld> NewWorld() { return std::make_unique<AdjustWorld>(GetParam()); }
};

// P1 is changed at 2024/04/01 10:00, so it is updated; P2 is new and inserted; P3 is only at the
// store and stays; P4, changed at 2024/03/31 23:59:59, falls before the window; P5 is of another
// store.
TEST_P(PointAdjustments, UpdatesKnownAdjustmentsAndInsertsNewOnesOfTheWindow) {
  auto w = NewWorld();
  w->StoreAdjust(w->Store(), "P1");
  w->StoreAdjust(w->Store(), "P3");  // not at the head office: stays
  w->HeadAdjust("P1", "2024/04/01 10:00:00");
  w->HeadAdjust("P2", "2024/04/02 08:00:00", {{QStringLiteral("調整ポイント"), QStringLiteral("-20")}});
  w->HeadAdjust("P4", "2024/03/31 23:59:59");
  w->HeadAdjust("P5", "2024/04/01 10:00:00", {}, kOtherStore);

  EXPECT_EQ(w->Run(), 0);

  EXPECT_EQ(w->Rows(w->Store()), (QStringList{QStringLiteral("P1|2024/03/20|C001|10|5"),
                                              QStringLiteral("P2|2024/03/20|C001|-20|5"),
                                              QStringLiteral("P3|2024/04/01|OLD|1|1")}));
  EXPECT_EQ(w->env.LogTexts(), QStringList{QStringLiteral("　→顧客ポイント調整の復元終了")});
  // The run raises exactly two UI events.
  EXPECT_EQ(w->env.ui.events, 2);
  if (GetParam() == StoreKind::Server) {
    // Everything went to the store-side server.
    EXPECT_EQ(w->Count(w->file, kAdjust), 0);
  }
}

// Null head-office values overwrite and insert as Null, while an empty customer code stays an
// empty string.
TEST_P(PointAdjustments, NullHeadOfficeValuesAreWrittenNull) {
  auto w = NewWorld();
  w->StoreAdjust(w->Store(), "P1");
  const Row nulls{{QStringLiteral("登録日"), QStringLiteral("NULL")},
                  {QStringLiteral("顧客コード"), QStringLiteral("NULL")},
                  {QStringLiteral("調整ポイント"), QStringLiteral("NULL")},
                  {QStringLiteral("調整前ポイント"), QStringLiteral("NULL")}};
  w->HeadAdjust("P1", "2024/04/01 10:00:00", nulls);
  w->HeadAdjust("P2", "2024/04/01 10:00:00", nulls);
  w->HeadAdjust("P3", "2024/04/01 10:00:00", {{QStringLiteral("顧客コード"), Lit("")}});

  EXPECT_EQ(w->Run(), 0);

  EXPECT_EQ(w->Rows(w->Store()), (QStringList{QStringLiteral("P1|<null>|<null>|<null>|<null>"),
                                              QStringLiteral("P2|<null>|<null>|<null>|<null>"),
                                              QStringLiteral("P3|2024/03/20||10|5")}));
}

// When the store database lacks the table, the step returns 0 with no log and no UI events.
TEST_P(PointAdjustments, AStoreWithoutTheTableIsLeftAloneSilently) {
  auto w = NewWorld();
  w->DropTable(Side::StoreDb, kAdjust);
  w->HeadAdjust("P1", "2024/04/01 10:00:00");
  EXPECT_EQ(w->Run(), 0);
  EXPECT_TRUE(w->env.LogTexts().isEmpty());
  EXPECT_EQ(w->env.ui.events, 0);
  if (GetParam() == StoreKind::Server) {
    EXPECT_EQ(w->Count(w->file, kAdjust), 0);
  }
}

// On a server store the table check uses the server, so a file without the table does not stop the
// rows.
TEST_P(PointAdjustments, TheGateAsksTheStoreDatabase) {
  if (GetParam() == StoreKind::File) GTEST_SKIP() << "the store file is the store database";
  auto w = NewWorld();
  w->DropTable(Side::File, kAdjust);
  w->HeadAdjust("P1", "2024/04/01 10:00:00");
  EXPECT_EQ(w->Run(), 0);
  EXPECT_EQ(w->Rows(w->server), QStringList{QStringLiteral("P1|2024/03/20|C001|10|5")});
}

// P1's update is kept; P2's insert fails, so P2 is not written and P3 is never reached; the return
// is -1.
TEST_P(PointAdjustments, AnErrorEndsTheStepAndKeepsWhatWasWritten) {
  auto w = NewWorld();
  w->StoreAdjust(w->Store(), "P1");
  w->HeadAdjust("P1", "2024/04/01 10:00:00");
  w->HeadAdjust("P2", "2024/04/01 11:00:00");
  w->HeadAdjust("P3", "2024/04/01 12:00:00");
  w->c().StoreDb().InjectFault(QStringLiteral("insert into ポイント調整テーブル"), 1, 1,
                               db::FaultKind::GeneralFailure);

  EXPECT_EQ(w->Run(), -1);

  EXPECT_EQ(w->Rows(w->Store()), QStringList{QStringLiteral("P1|2024/03/20|C001|10|5")});
  const QStringList log = w->env.LogTexts();
  ASSERT_EQ(log.size(), 1);
  // The log line holds the tag, the error, then the select and the insert that were running, with
  // apostrophes doubled.
  EXPECT_EQ(log[0], w->c().ProgramName + QStringLiteral("(PointEditCollect):[injected] general failure") +
                        QStringLiteral("SELECT * FROM ポイント調整テーブル WHERE ポイント調整コード=''P2''") +
                        QStringLiteral("insert into ポイント調整テーブル ( [ポイント調整コード], [登録日], [顧客コード], "
                                       "[調整ポイント], [調整前ポイント] ) VALUES ( ''P2'', ''2024/03/20'', ''C001'', "
                                       "10, 5 );"));
}

TEST_P(PointAdjustments, TheUpdateStatement) {
  auto w = NewWorld();
  w->StoreAdjust(w->Store(), "P1");
  w->HeadAdjust("P1", "2024/04/01 10:00:00", {{QStringLiteral("登録日"), Lit("2024/03/20 09:30:00")}});
  w->c().StoreDb().InjectFault(QStringLiteral("update ポイント調整テーブル"), 1, 1, db::FaultKind::GeneralFailure);
  EXPECT_EQ(w->Run(), -1);
  const QStringList log = w->env.LogTexts();
  ASSERT_EQ(log.size(), 1);
  // The time 09:30:00 is written as 9:30:00, with no leading zero on the hour.
  EXPECT_TRUE(log[0].endsWith(QStringLiteral("update ポイント調整テーブル set [登録日] = ''2024/03/20 9:30:00'', "
                                             "[顧客コード] = ''C001'', [調整ポイント] = 10, [調整前ポイント] = 5 "
                                             "WHERE ポイント調整コード=''P1''")))
      << log[0].toStdString();
}

INSTANTIATE_TEST_SUITE_P(StoreKinds, PointAdjustments, ::testing::Values(StoreKind::File, StoreKind::Server),
                         [](const auto& info) { return KindName(info.param); });

// --- steps 4 and 6: bonus points ----------------------------------------------

struct BonusStep {
  // Used in the test name.
  const char* name;
  const char* table;
  std::function<int(shell::Common&, const QDate&)> run;
  bool provisional;  // has 買上追加ポイント名 and 予約コード
  // Log prefix that follows the program name.
  const char* tag;
  // The one log line of a clean run.
  const char* endLine;
  // Start of the step's insert statement, used as the fault pattern.
  const char* insertOpen;
};

// Index 0 or 1 of this array is the second test parameter.
const BonusStep kBonusSteps[] = {
    {"Sales", "買上追加ポイントテーブル", ::sales::KaiageTuikaCollect, false, "(KaiageTuikaCollect):",
     "　→売上ポイントの復元終了", "insert into 買上追加ポイントテーブル ("},
    {"Provisional", "買上追加ポイント_仮", ::sales::KaiageTuika_KariCollect, true, "(KaiageTuika_KariCollect):",
     "　→売上ポイント仮の復元終了", "insert into 買上追加ポイント_仮("},
};

class BonusWorld : public StoreWorld {
 public:
  // step is kept by reference, which holds because the steps live in the static kBonusSteps.
  BonusWorld(StoreKind kind, const BonusStep& step)
      : StoreWorld(kind), step(step), table(QString::fromUtf8(step.table)) {}
  int Run() { return step.run(c(), kRunDay); }

  // One head-office bonus row, with the provisional columns added when the step has them; over
  // replaces defaults.
  void HeadBonus(const char* code, int no, const Row& over = {}, const QString& store = kStoreCode) {
    Row r{{QStringLiteral("店舗コード"), Lit(store)},
          {QStringLiteral("伝票コード"), Lit(code)},
          {QStringLiteral("No"), QString::number(no)},
          {QStringLiteral("買上追加ポイントコード"), Lit("K1")},
          {QStringLiteral("買上追加ポイント"), QStringLiteral("50")},
          {QStringLiteral("減算区分"), Lit("0")},
          {QStringLiteral("売上明細行番号"), QStringLiteral("2")}};
    if (step.provisional) {
      r.insert(QStringLiteral("買上追加ポイント名"), Lit("Bonus"));
      r.insert(QStringLiteral("予約コード"), Lit("R1"));
    }
    for (auto it = over.begin(); it != over.end(); ++it) r.insert(it.key(), it.value());
    Insert(head, table, r);
  }
  // Written to the store file, not to Store(), since the steps write their rows to the file for
  // both kinds.
  void LocalBonus(const char* code, int no) {
    Row r{{QStringLiteral("伝票コード"), Lit(code)},
          {QStringLiteral("No"), QString::number(no)},
          {QStringLiteral("買上追加ポイントコード"), Lit("OLD")},
          {QStringLiteral("買上追加ポイント"), QStringLiteral("1")},
          {QStringLiteral("減算区分"), Lit("X")},
          {QStringLiteral("売上明細行番号"), QStringLiteral("9")}};
    if (step.provisional) {
      r.insert(QStringLiteral("買上追加ポイント名"), Lit("Old"));
      r.insert(QStringLiteral("予約コード"), Lit("R0"));
    }
    Insert(file, table, r);
  }
  // In slip-code then No order; the provisional columns come last.
  QStringList Rows(db::Connection& cn) {
    QStringList cols{QStringLiteral("伝票コード"), QStringLiteral("No"), QStringLiteral("買上追加ポイントコード"),
                     QStringLiteral("買上追加ポイント"), QStringLiteral("減算区分"), QStringLiteral("売上明細行番号")};
    if (step.provisional) cols << QStringLiteral("買上追加ポイント名") << QStringLiteral("予約コード");
    return Dump(cn, table, cols, QStringLiteral("伝票コード, No"));
  }
  // The expected row text with the provisional columns when the step has them.
  QString R(const QString& common, const QString& provisional) const {
    return step.provisional ? common + QLatin1Char('|') + provisional : common;
  }

  const BonusStep& step;
  const QString table;
};

// Parameters are the store kind and the index into kBonusSteps.
class BonusPoints : public ::testing::TestWithParam<std::tuple<StoreKind, int>> {
 protected:
  std::unique_ptr<BonusWorld> NewWorld() {
    return std::make_unique<BonusWorld>(std::get<0>(GetParam()), kBonusSteps[std::get<1>(GetParam())]);
  }
};

// Bonus rows have no date column here, so the window goes by slip code: 202404010001 and
// 202404020007 come in, while 202403319999 and another store's slip do not.
TEST_P(BonusPoints, ReplacesTheRowsOfSlipsFromTheRunDayByKey) {
  auto w = NewWorld();
  // Only the No that the head office sends is replaced; No 2 and the slip before the window stay.
  w->LocalBonus("202404010001", 1);  // at the head office: replaced whole
  w->LocalBonus("202404010001", 2);  // not at the head office: stays
  w->LocalBonus("202403310001", 1);  // before the window: stays
  w->HeadBonus("202404010001", 1, {{QStringLiteral("減算区分"), QStringLiteral("NULL")}});
  w->HeadBonus("202404020007", 3);
  w->HeadBonus("202403319999", 1);
  w->HeadBonus("202404010005", 1, {}, kOtherStore);

  EXPECT_EQ(w->Run(), 0);

  EXPECT_EQ(w->Rows(w->file),
            (QStringList{w->R(QStringLiteral("202403310001|1|OLD|1|X|9"), QStringLiteral("Old|R0")),
                         w->R(QStringLiteral("202404010001|1|K1|50|<null>|2"), QStringLiteral("Bonus|R1")),
                         w->R(QStringLiteral("202404010001|2|OLD|1|X|9"), QStringLiteral("Old|R0")),
                         w->R(QStringLiteral("202404020007|3|K1|50|0|2"), QStringLiteral("Bonus|R1"))}));
  EXPECT_EQ(w->env.LogTexts(), QStringList{QString::fromUtf8(w->step.endLine)});
  EXPECT_EQ(w->env.ui.events, 2);
}

// Null head-office values come in as Null and an empty 減算区分 stays an empty string.
TEST_P(BonusPoints, NullOptionalColumnsAreWrittenNull) {
  auto w = NewWorld();
  Row nulls{{QStringLiteral("買上追加ポイントコード"), QStringLiteral("NULL")},
            {QStringLiteral("買上追加ポイント"), QStringLiteral("NULL")},
            {QStringLiteral("減算区分"), QStringLiteral("NULL")},
            {QStringLiteral("売上明細行番号"), QStringLiteral("NULL")}};
  if (w->step.provisional) {
    nulls.insert(QStringLiteral("買上追加ポイント名"), QStringLiteral("NULL"));
    nulls.insert(QStringLiteral("予約コード"), QStringLiteral("NULL"));
  }
  w->HeadBonus("202404010001", 1, nulls);
  w->HeadBonus("202404010001", 2, {{QStringLiteral("減算区分"), Lit("")}});

  EXPECT_EQ(w->Run(), 0);

  EXPECT_EQ(w->Rows(w->file),
            (QStringList{w->R(QStringLiteral("202404010001|1|<null>|<null>|<null>|<null>"),
                              QStringLiteral("<null>|<null>")),
                         w->R(QStringLiteral("202404010001|2|K1|50||2"), QStringLiteral("Bonus|R1"))}));
}

// The rows go to the file even on a server store, where the server table stays empty.
TEST_P(BonusPoints, RowsGoToTheStoreFileWhateverTheStoreDatabase) {
  auto w = NewWorld();
  w->HeadBonus("202404010001", 1);
  EXPECT_EQ(w->Run(), 0);
  EXPECT_EQ(w->Count(w->file, w->table), 1);
  if (w->kind() == StoreKind::Server) {
    EXPECT_EQ(w->Count(w->server, w->table), 0);
  }
}

// With no head-office table the step returns 0, keeps the local row and logs nothing.
TEST_P(BonusPoints, AHeadOfficeWithoutTheTableIsSkippedSilently) {
  auto w = NewWorld();
  w->LocalBonus("202404010001", 1);
  w->DropTable(Side::Head, w->table);
  EXPECT_EQ(w->Run(), 0);
  EXPECT_EQ(w->Count(w->file, w->table), 1);
  EXPECT_TRUE(w->env.LogTexts().isEmpty());
}

TEST_P(BonusPoints, ARefusedInsertKeepsTheRow) {
  auto w = NewWorld();
  w->LocalBonus("202404010001", 1);
  w->LocalBonus("202404010001", 2);
  w->HeadBonus("202404010001", 1);
  w->HeadBonus("202404010001", 2);
  const QStringList before = w->Rows(w->file);
  // The first row is written; the second row's insert is refused after its delete.
  w->c().cnLocal.InjectFault(QString::fromUtf8(w->step.insertOpen), 2, 1, db::FaultKind::GeneralFailure);

  EXPECT_EQ(w->Run(), -1);

  EXPECT_EQ(w->Rows(w->file),
            (QStringList{w->R(QStringLiteral("202404010001|1|K1|50|0|2"), QStringLiteral("Bonus|R1")), before[1]}));
  const QStringList log = w->env.LogTexts();
  ASSERT_EQ(log.size(), 1);
  const QString insert =
      w->step.provisional
          ? QStringLiteral("insert into 買上追加ポイント_仮( 伝票コード, [No], 買上追加ポイントコード, 買上追加ポイント名, "
                           "買上追加ポイント, 予約コード, 減算区分, 売上明細行番号 ) VALUES ( ''202404010001'', 2, "
                           "''K1'', ''Bonus'', 50, ''R1'', ''0'', 2);")
          : QStringLiteral("insert into 買上追加ポイントテーブル ( 伝票コード, [No], 買上追加ポイントコード, "
                           "買上追加ポイント, 減算区分, 売上明細行番号 ) VALUES ( ''202404010001'', 2, ''K1'', 50, "
                           "''0'', 2);");
  // Program name, tag, error, then the select of the row's key and the refused insert, with
  // apostrophes doubled.
  EXPECT_EQ(log[0], w->c().ProgramName + QString::fromUtf8(w->step.tag) +
                        QStringLiteral("[injected] general failure") + QStringLiteral("SELECT * FROM ") + w->table +
                        QStringLiteral(" where 伝票コード = ''202404010001'' And [No] = 2") + insert);
}

// A text value for a numeric column fails the write; the earlier local row must stay unchanged and
// the log gives the type-mismatch message.
TEST_P(BonusPoints, AValueThatCannotBeWrittenKeepsTheRow) {
  auto w = NewWorld();
  w->LocalBonus("202404010001", 1);
  const QStringList before = w->Rows(w->file);
  w->HeadBonus("202404010001", 1, {{QStringLiteral("買上追加ポイント"), Lit("many")}});

  EXPECT_EQ(w->Run(), -1);

  EXPECT_EQ(w->Rows(w->file), before);
  const QStringList log = w->env.LogTexts();
  ASSERT_EQ(log.size(), 1);
  EXPECT_TRUE(log[0].startsWith(w->c().ProgramName + QString::fromUtf8(w->step.tag) +
                                QStringLiteral("型が一致しません。")));
}

INSTANTIATE_TEST_SUITE_P(StepsAndStoreKinds, BonusPoints,
                         ::testing::Combine(::testing::Values(StoreKind::File, StoreKind::Server),
                                            ::testing::Values(0, 1)),
                         [](const auto& info) {
                           // The test name is the step name followed by KindName.
                           return std::string(kBonusSteps[std::get<1>(info.param)].name) +
                                  KindName(std::get<0>(info.param));
                         });

}  // namespace
