// The tables that the restore steps read, made unreadable or taken away on
// the program's own step table: a table whose reads fail makes its step fail
// and be named to the operator, however the step first asks for it; a table
// that is not there is the quiet skip of the step that can do without it,
// and the run ends with the completion message alone.

#include "app/collect_main.h"
#include "app/restore_sequence.h"
#include "sample_run.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace {

enum class Side { Head, Store };
enum class Change {
  Unreadable,  // a view in the table's place whose every read raises
  Dropped,
};

struct Case {
  const char* name;
  Side side;
  Change change;
  std::set<int> steps;  // whose tables are changed; named when unreadable
};

std::set<int> AllSteps() {
  std::set<int> all;
  for (int n = 1; n <= 29; ++n) all.insert(n);
  return all;
}

const Case kCases[] = {
    {"BankDepositsUnreadable", Side::Head, Change::Unreadable, {22}},
    {"BankDepositsMissing", Side::Head, Change::Dropped, {22}},
    {"EveryHeadTableUnreadable", Side::Head, Change::Unreadable, AllSteps()},
    // The head-office tables without which their steps have nothing to do.
    {"OptionalHeadTablesMissing", Side::Head, Change::Dropped,
     {4, 5, 6, 8, 9, 10, 11, 17, 21, 22, 23, 24, 25, 26, 27, 28}},
    {"EveryStoreTableUnreadable", Side::Store, Change::Unreadable, AllSteps()},
    // The store tables without which their steps have nothing to do.
    {"OptionalStoreTablesMissing", Side::Store, Change::Dropped,
     {3, 8, 15, 16, 20, 21, 22, 23, 24, 25, 26, 27}},
};

void PrintTo(const Case& k, std::ostream* os) { *os << k.name; }

// The category of a step as the operator is told it.
QString Category(const app::RestoreStep& step) {
  if (step.statusText.isEmpty()) return step.startLine.chopped(5);  // "...の復元開始"
  return step.statusText.chopped(1);                                 // "...("
}

void Apply(Change change, db::Connection& cn, const QString& table) {
  if (change == Change::Dropped) {
    cn.Execute(QStringLiteral("DROP TABLE ") + table);
    return;
  }
  // abs() of the smallest integer raises "integer overflow": evaluated once
  // before the first row, whether the table has rows or not.
  const QString kept = table + QStringLiteral("_kept");
  cn.Execute(QStringLiteral("ALTER TABLE ") + table + QStringLiteral(" RENAME TO ") + kept);
  cn.Execute(QStringLiteral("CREATE VIEW ") + table + QStringLiteral(" AS SELECT * FROM ") + kept +
             QStringLiteral(" WHERE abs(-9223372036854775807 - 1) > 0"));
}

class FailedReads : public ::testing::TestWithParam<std::tuple<Case, bool>> {
 protected:
  void SetUp() override {
    run = std::make_unique<apptest::SampleRun>(std::get<1>(GetParam()));
    ASSERT_TRUE(run->tmp.isValid());
    ASSERT_EQ(run->LayOutAndStart(), 0);
  }

  // The tables of the case's steps, changed on their side (on the store side
  // in every store database that has them: the file and the store-side
  // server).
  void ChangeTables(const Case& k) {
    const app::sample::Layout& layout = run->layout;
    std::vector<db::Connection> sides;
    if (k.side == Side::Head) {
      sides.emplace_back().Open(app::sample::ServerConnectionString(layout, layout.headCatalog));
    } else {
      sides.emplace_back().Open(app::sample::StoreFileConnectionString(layout));
      if (layout.storeServer)
        sides.emplace_back().Open(app::sample::ServerConnectionString(layout, QStringLiteral("pelmoSQL")));
    }
    std::set<QString> changed;
    for (const app::sample::TablePair& p : app::sample::RestoredTables(layout)) {
      const QString& table = k.side == Side::Head ? p.head : p.store;
      if (!k.steps.count(p.step) || !changed.insert(table).second) continue;
      for (db::Connection& cn : sides)
        if (cn.DoesTableExist(table)) Apply(k.change, cn, table);
    }
  }

  std::unique_ptr<apptest::SampleRun> run;
};

TEST_P(FailedReads, UnreadableTablesAreNamedMissingOnesSkipped) {
  const Case& k = std::get<0>(GetParam());
  ChangeTables(k);
  EXPECT_EQ(app::CollectMain(run->c, app::RestoreSteps()), 0);

  // The run went on to its end after every failed step.
  const QStringList log = run->LogTexts();
  const std::string logText = log.join(QLatin1Char('\n')).toStdString();
  ASSERT_FALSE(log.isEmpty());
  EXPECT_EQ(log.last(), QStringLiteral("復元処理終了")) << logText;
  EXPECT_EQ(run->ui.progressValue, 29);
  EXPECT_TRUE(run->ui.ended);
  const std::vector<tpt::RecordingUi::Box>& boxes = run->ui.boxes;
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes.back().text, QStringLiteral("復元が完了しました。"));

  if (k.change == Change::Dropped) {
    EXPECT_EQ(boxes.size(), 1u) << boxes.front().text.toStdString();
    EXPECT_TRUE(log.filter(QStringLiteral("TidepostPro(")).isEmpty()) << logText;
    return;
  }
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].icon, shell::MsgIcon::Exclamation);
  for (const app::RestoreStep& step : app::RestoreSteps()) {
    const bool named = boxes[0].text.contains(QStringLiteral("\n　") + Category(step) + QLatin1Char('\n'));
    EXPECT_EQ(named, k.steps.count(step.number) == 1) << step.number << "\n" << boxes[0].text.toStdString();
  }
}

INSTANTIATE_TEST_SUITE_P(StoreKinds, FailedReads, ::testing::Combine(::testing::ValuesIn(kCases), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<Case, bool>>& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) ? "_Server" : "_File");
                         });

// A probe that fails once, a time-out, where the step first asks for its
// table or an optional column: the step fails and is named, also where the
// next read would have worked (the optional columns are never left out
// unseen). Steps 14, 19 and 29 have no probe.
enum class Probed { Head, Store, File };
struct FailedProbe {
  int step;
  Probed on;
  const char* text;  // the probe, or its beginning
};
const FailedProbe kFailedProbes[] = {
    {1, Probed::File, "SELECT 請求先＿１ FROM 売上テーブル"},
    {2, Probed::Store, "SELECT 指名担当者コード FROM 売上テーブル"},
    {3, Probed::Store, "SELECT * FROM ポイント調整テーブル where"},
    {4, Probed::Head, "SELECT top 1 店舗コード FROM 買上追加ポイントテーブル"},
    {5, Probed::Head, "SELECT top 1 店舗コード FROM 売上テーブル_仮"},
    {6, Probed::Head, "SELECT top 1 店舗コード FROM 買上追加ポイント_仮"},
    {7, Probed::Store, "SELECT top 1 早予約FLG from 予約テーブル"},
    {8, Probed::Store, "SELECT お断りコード FROM 予約お断りテーブル Where"},
    {9, Probed::Head, "SELECT top 1 店舗コード FROM 予約更新履歴テーブル2"},
    {10, Probed::Head, "SELECT top 1 店舗コード FROM 予約キャンセルテーブル"},
    {11, Probed::Head, "SELECT top 1 店舗コード FROM 予約施術"},
    {12, Probed::Store, "SELECT 表示済PC名, 消去済PC名 FROM 着信履歴テーブル"},
    {13, Probed::Store, "SELECT 外出時間2 FROM 勤怠テーブル"},
    {15, Probed::Store, "SELECT * FROM 定休日登録テーブル"},
    {16, Probed::File, "SELECT * FROM WEB予約禁止日テーブル"},
    {17, Probed::Head, "SELECT top 1 顧客コード FROM 顧客マスタ2"},
    {18, Probed::Store, "SELECT top 1 残高 from 払出テーブル"},
    {20, Probed::Store, "SELECT ID FROM IDアクセスログテーブル"},
    {21, Probed::Store, "SELECT 日付 FROM 配布登録テーブル"},
    {22, Probed::Store, "SELECT 登録日 FROM 銀行入金額テーブル"},
    {23, Probed::Store, "SELECT 登録日 FROM レジつり銭準備金テーブル"},
    {24, Probed::Store, "SELECT 登録日 FROM 当日最終レジ金テーブル"},
    {25, Probed::Store, "SELECT 登録日 FROM 入出金現金計算テーブル"},
    {26, Probed::Store, "SELECT 登録日 FROM 元金管理テーブル"},
    {27, Probed::Store, "SELECT 日付 FROM 締め完了テーブル"},
    {28, Probed::Head, "SELECT top 1 店舗コード FROM 日次集計テーブル2"},
};

class FailedProbes : public ::testing::TestWithParam<bool> {};

TEST_P(FailedProbes, EveryStepWhoseProbeFailsIsNamed) {
  apptest::SampleRun run(GetParam());
  ASSERT_TRUE(run.tmp.isValid());
  ASSERT_EQ(run.LayOutAndStart(), 0);
  // The program's steps, each with the fault of its own probe while it runs.
  app::StepTable steps = app::RestoreSteps();
  for (app::RestoreStep& step : steps) {
    for (const FailedProbe& p : kFailedProbes) {
      if (p.step != step.number) continue;
      step.call = [p, call = step.call](shell::Common& c, const QDate& date) {
        db::Connection& cn = p.on == Probed::Head ? c.cnHead : p.on == Probed::Store ? c.StoreDb() : c.cnLocal;
        cn.InjectFault(QString::fromUtf8(p.text), 1, 1, db::FaultKind::Timeout);
        const app::StepEnd end = call(c, date);
        cn.ClearFaults();
        return end;
      };
    }
  }
  EXPECT_EQ(app::CollectMain(run.c, steps), 0);

  const QStringList log = run.LogTexts();
  ASSERT_FALSE(log.isEmpty());
  EXPECT_EQ(log.last(), QStringLiteral("復元処理終了"));
  ASSERT_EQ(run.ui.boxes.size(), 2u);
  std::set<int> probed;
  for (const FailedProbe& p : kFailedProbes) {
    probed.insert(p.step);
    // The failure line shows the probe (the reservation history and
    // cancellations write the error's number alone).
    if (p.step != 9 && p.step != 10)
      EXPECT_EQ(log.filter(QStringLiteral("時間切れになりました。") + QString::fromUtf8(p.text)).size(), 1) << p.step;
  }
  for (const app::RestoreStep& step : steps) {
    const bool named = run.ui.boxes[0].text.contains(QStringLiteral("\n　") + Category(step) + QLatin1Char('\n'));
    EXPECT_EQ(named, probed.count(step.number) == 1) << step.number;
  }
}

INSTANTIATE_TEST_SUITE_P(StoreKinds, FailedProbes, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "Server" : "File");
                         });

}  // namespace
