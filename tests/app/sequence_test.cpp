// The restore sequence with test steps: order, gates, texts, progress and the
// two ways it ends.

#include "app_world.h"

#include "platform/db/db_error.h"
#include "shell/connections.h"
#include "shell/log.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using app::SequenceEnd;

// The shared fixture: a head office created and opened, with the store's code and name and the
// TESTHQ catalog. TESTHQ keeps all four gated steps shut.
class SequenceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env.CreateHead();
    env.OpenHead();
    c().StoreCode = apptest::kStoreCode;
    c().StoreName = QStringLiteral("青山店");
    c().HeadDbName = QStringLiteral("TESTHQ");
  }
  shell::Common& c() { return env.c(); }

  // The status texts written into the run-status row, in their order.
  QStringList StatusTexts() const { return statusTexts; }

  // Every call records the run-status text current at the step.
  app::StepTable Steps(std::function<std::function<void(shell::Common&, const QDate&)>(int)> own = {}) {
    return apptest::RecordingSteps(calls, [this, own](int n) {
      std::function<void(shell::Common&, const QDate&)> extra = own ? own(n) : nullptr;
      return [this, n, extra](shell::Common& cc, const QDate& d) {
        treatAtCall[n] = cc.TreatName;
        dates.push_back(d);
        if (extra) extra(cc, d);
      };
    });
  }

  QString RunStatus() {
    db::Connection head = env.OpenServer(QStringLiteral("TESTHQ"));
    // Opens a fresh head connection and reads the run-status row for this store's ID. It returns
    // an empty string when no row exists.
    db::Recordset rs = head.Execute(QStringLiteral("SELECT 名称 FROM 処理中テーブル WHERE [ID] = '0000012345'"));
    return rs.Eof() ? QString() : rs.Fields(0).ToString();
  }

  tpt::Env env;
  std::vector<int> calls;
  std::map<int, QString> treatAtCall;
  std::vector<QDate> dates;
  QStringList statusTexts;
  const QDate day{2024, 4, 1};
};

// Returns the step numbers 1 to 29 without the skipped ones. For example, AllBut({8, 9, 12, 16})
// yields 25 numbers.
std::vector<int> AllBut(std::set<int> skipped) {
  std::vector<int> v;
  for (int n = 1; n <= 29; ++n)
    if (!skipped.count(n)) v.push_back(n);
  return v;
}

TEST_F(SequenceTest, RunsEveryStepInOrderWithTextsProgressAndCompletion) {
  // With these three settings every gate opens, so the run is expected to call all 29 steps.
  c().Hensu90014 = QStringLiteral("1");
  c().Hensu90015 = QStringLiteral("x");
  c().HeadDbName = QStringLiteral("ノルヴァ本社");
  const app::StepTable steps = Steps();

  EXPECT_EQ(app::DataSendTreat(c(), day, steps), SequenceEnd::Completed);

  EXPECT_EQ(calls, AllBut({}));
  for (const QDate& d : dates) EXPECT_EQ(d, day);
  // Log: start, each start line, end.
  QStringList expected{QStringLiteral("復元処理開始")};
  for (const app::RestoreStep& s : app::RestoreSteps()) expected << s.startLine;
  expected << QStringLiteral("復元処理終了");
  EXPECT_EQ(env.LogTexts(), expected);
  // The same lines went to the head office's log table.
  const QStringList table = apptest::HeadLogLines(env);
  ASSERT_EQ(table.size(), expected.size());
  for (int i = 0; i < expected.size(); ++i) EXPECT_TRUE(table[i].endsWith(expected[i])) << i;
  // The status text of each step is current while it runs; step 17 keeps
  // that of step 16.
  EXPECT_EQ(treatAtCall[1], QStringLiteral("売上削除テーブル復元(2024/04/01)"));
  EXPECT_EQ(treatAtCall[16], QStringLiteral("WEB予約禁止日テーブル(2024/04/01)"));
  EXPECT_EQ(treatAtCall[17], treatAtCall[16]);
  EXPECT_EQ(treatAtCall[24], QStringLiteral("当日レジ金テーブル収集(2024/04/01)"));
  // After the run, the row keeps the last status text written.
  EXPECT_EQ(RunStatus(), QStringLiteral("アプローチ履歴テーブル(2024/04/01)"));

  // One progress value per step, plus the initial 0, giving 30 values that end at 29.
  std::vector<int> progress{0};
  for (int n = 1; n <= 29; ++n) progress.push_back(n);
  EXPECT_EQ(env.ui.progressValues, progress);
  EXPECT_EQ(env.ui.progressMax, 29);
  EXPECT_TRUE(env.ui.progressVisible);
  ASSERT_EQ(env.ui.boxes.size(), 1u);
  EXPECT_EQ(env.ui.boxes[0].text, QStringLiteral("復元が完了しました。"));
  EXPECT_EQ(env.ui.boxes[0].title, QStringLiteral("復元処理"));
  EXPECT_EQ(env.ui.boxes[0].icon, shell::MsgIcon::Information);
  EXPECT_TRUE(env.ui.ended);
}

struct GateCase {
  const char* catalog;
  const char* h14;
  const char* h15;
  std::set<int> skipped;  // of 8, 9, 12, 16
};

TEST_F(SequenceTest, GatesSkipTheirStepsButNotTheProgress) {
  // Reading the rows: only ノルヴァ本社 and ノルヴァテスト本社 open step 9, catalog matching is case-sensitive,
  // only "1" exactly opens step 12, and both "0" and " " open step 16 while "" does not.
  const GateCase cases[] = {
      {"TESTHQ", "", "", {8, 9, 12, 16}},
      {"ノルヴァ本社", "", "", {12, 16}},
      {"ノルヴァテスト本社", "", "", {12, 16}},
      {"ノルヴァ東京", "", "", {9, 12, 16}},
      {"本部サリオン", "", "", {9, 12, 16}},
      {"zivizivuv_hq", "", "", {9, 12, 16}},
      {"ZIVIZIVUV", "", "", {8, 9, 12, 16}},  // case counts
      {"TESTHQ", "1", "", {8, 9, 16}},
      {"TESTHQ", "1 ", "", {8, 9, 12, 16}},
      {"TESTHQ", "01", "", {8, 9, 12, 16}},
      {"TESTHQ", "", "0", {8, 9, 12}},
      {"TESTHQ", "", " ", {8, 9, 12}},
  };
  for (const GateCase& gc : cases) {
    SCOPED_TRACE(gc.catalog + std::string(" / ") + gc.h14 + " / " + gc.h15);
    tpt::Env e;
    e.CreateHead();
    e.OpenHead();
    shell::Common& cc = e.c();
    cc.StoreCode = apptest::kStoreCode;
    cc.HeadDbName = QString::fromUtf8(gc.catalog);
    cc.Hensu90014 = QString::fromUtf8(gc.h14);
    cc.Hensu90015 = QString::fromUtf8(gc.h15);
    std::vector<int> ran;
    std::map<int, QString> treat;
    const app::StepTable steps = apptest::RecordingSteps(ran, [&treat](int n) {
      return [&treat, n](shell::Common& x, const QDate&) { treat[n] = x.TreatName; };
    });

    EXPECT_EQ(app::DataSendTreat(cc, day, steps), SequenceEnd::Completed);

    EXPECT_EQ(ran, AllBut(gc.skipped));
    const QStringList log = e.LogTexts();
    for (const app::RestoreStep& s : app::RestoreSteps()) {
      EXPECT_EQ(log.contains(s.startLine), !gc.skipped.count(s.number)) << s.number;
    }
    // A gated step wrote no status text: the step after it still saw the
    // text of the step before it.
    if (gc.skipped.count(8) && gc.skipped.count(9)) {
      EXPECT_EQ(treat[10], QStringLiteral("予約キャンセルデータ収集(2024/04/01)"));
    }
    if (gc.skipped.count(16)) {
      EXPECT_EQ(treat[17], QStringLiteral("定休日登録テーブル(2024/04/01)"));
    }
    // Skipped steps still advance the progress, so the values always run 0 to 29.
    std::vector<int> progress{0};
    for (int n = 1; n <= 29; ++n) progress.push_back(n);
    EXPECT_EQ(e.ui.progressValues, progress);
  }
}

// Failed steps do not stop the run. Before the completion message the
// operator is told that the restore ended with errors, which categories
// failed (a start-up that had failed first, then the steps in their order)
// and where the details are.
TEST_F(SequenceTest, FailedStepsAreFollowedByTheNextAndNamedAtTheEnd) {
  // A start-up failure is named first, under 起動処理, ahead of the failed steps.
  c().StartUpFailure = QStringLiteral("店舗データベースを開けません (MdbConnect)");
  app::StepTable steps = Steps([](int n) -> std::function<void(shell::Common&, const QDate&)> {
    if (n != 3) return nullptr;
    return [](shell::Common& cc, const QDate&) {
      shell::LogHandler(cc, QStringLiteral("(PointEditCollect):"), QStringLiteral("テストの失敗"));
    };
  });
  // Steps 3, 17 and 18 record their call, then report Failed. The run goes on past each of them.
  for (app::RestoreStep& s : steps) {
    if (s.number != 3 && s.number != 17 && s.number != 18) continue;
    s.call = [recorded = s.call](shell::Common& cc, const QDate& d) {
      recorded(cc, d);
      return app::StepEnd::Failed;
    };
  }
  EXPECT_EQ(app::DataSendTreat(c(), day, steps), SequenceEnd::Completed);
  EXPECT_EQ(calls, AllBut({8, 9, 12, 16}));
  const QStringList log = env.LogTexts();
  const qsizetype failed = log.indexOf(QStringLiteral("TidepostPro(PointEditCollect):テストの失敗"));
  ASSERT_GE(failed, 0);
  // The next step's start line follows directly on the failure line.
  EXPECT_EQ(log[failed + 1], QStringLiteral("売上ポイントの復元開始"));
  EXPECT_EQ(log.last(), QStringLiteral("復元処理終了"));
  EXPECT_EQ(RunStatus(), QStringLiteral("アプローチ履歴テーブル(2024/04/01)"));

  ASSERT_EQ(env.ui.boxes.size(), 2u);
  const QString notice = env.ui.boxes[0].text;
  EXPECT_TRUE(notice.startsWith(QStringLiteral("復元処理はエラーがあったまま終了しました。"))) << notice.toStdString();
  // The failed categories appear one per line, each indented with a full-width space, in step
  // order after the start-up.
  const QString named = QStringLiteral("\n　起動処理\n　ポイント調整テーブル\n　顧客\n　払出テーブル集計\n");
  EXPECT_TRUE(notice.contains(named)) << notice.toStdString();
  EXPECT_TRUE(notice.contains(QStringLiteral("err.log")));
  EXPECT_TRUE(notice.endsWith(env.ProgramFolder() + QStringLiteral("/err.log"))) << notice.toStdString();
  EXPECT_EQ(env.ui.boxes[0].title, QStringLiteral("復元処理"));
  EXPECT_EQ(env.ui.boxes[0].icon, shell::MsgIcon::Exclamation);
  EXPECT_EQ(env.ui.boxes[1].text, QStringLiteral("復元が完了しました。"));
  EXPECT_EQ(env.ui.boxes[1].title, QStringLiteral("復元処理"));
  EXPECT_EQ(env.ui.boxes[1].icon, shell::MsgIcon::Information);
  EXPECT_TRUE(env.ui.ended);
}

TEST_F(SequenceTest, AnErrorEscapingAStepStopsTheRun) {
  struct Case {
    int step;
    std::function<void()> raise;
    QString description;
    QString treat;
    QString startUpFailure;
    // What the caller is told: the step that stopped the run, and the
    // categories that had failed before it.
    QString stoppedAt;
    QStringList failedBefore;
  };
  const Case cases[] = {
      {27, [] { throw db::DbError(-2147217865, QStringLiteral("オブジェクト名 システム管理テーブル が無効です。")); },
       QStringLiteral("オブジェクト名 システム管理テーブル が無効です。"),
       QStringLiteral("締め完了テーブル収集(2024/04/01)"), QString(), QStringLiteral("締め完了テーブル収集"),
       {QStringLiteral("ポイント調整テーブル")}},
      // Step 17 writes no status text of its own here: the last one stands.
      {17, [] { throw shell::InvalidUseOfNull(); }, QStringLiteral("Null の使い方が不正です。"),
       QStringLiteral("定休日登録テーブル(2024/04/01)"), QStringLiteral("店舗データベースを開けません (MdbConnect)"),
       QStringLiteral("顧客"), {QStringLiteral("起動処理"), QStringLiteral("ポイント調整テーブル")}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.step);
    tpt::Env e;
    e.CreateHead();
    e.OpenHead();
    e.c().StoreCode = apptest::kStoreCode;
    e.c().StartUpFailure = k.startUpFailure;
    std::vector<int> ran;
    app::StepTable steps = apptest::RecordingSteps(ran, [&k](int n) -> std::function<void(shell::Common&, const QDate&)> {
      if (n != k.step) return nullptr;
      return [&k](shell::Common&, const QDate&) { k.raise(); };
    });
    // Index 2 is step 3. Its failure comes before either stopping step, so it appears in
    // stop.failed.
    steps[2].call = [](shell::Common&, const QDate&) { return app::StepEnd::Failed; };

    app::RunStop stop;
    EXPECT_EQ(app::DataSendTreat(e.c(), day, steps, &stop), SequenceEnd::Stopped);
    EXPECT_EQ(stop.stoppedAt, k.stoppedAt);
    EXPECT_EQ(stop.failed, k.failedBefore);

    EXPECT_EQ(ran.back(), k.step);
    // The stopping step does not advance the progress, so it stays at step - 1.
    EXPECT_EQ(e.ui.progressValue, k.step - 1);
    const QStringList log = e.LogTexts();
    // The last line joins the sequence's tag, the error's description and the current status text
    // without a separator.
    EXPECT_EQ(log.last(), QStringLiteral("TidepostPro(DataSendTreat):") + k.description + k.treat);
    EXPECT_FALSE(log.contains(QStringLiteral("復元処理終了")));
    EXPECT_TRUE(e.ui.boxes.empty());
    EXPECT_FALSE(e.ui.ended);
  }
}

// The program's table: numbered 1 to 29, every step with a call, only step 17 without a status
// text, and gates on steps 8, 9, 12 and 16 only.
TEST(RestoreSteps, TheProgramTableHoldsTheTwentyNineStepsInOrder) {
  const app::StepTable& steps = app::RestoreSteps();
  ASSERT_EQ(steps.size(), 29u);
  for (std::size_t i = 0; i < steps.size(); ++i) {
    EXPECT_EQ(steps[i].number, static_cast<int>(i) + 1);
    EXPECT_TRUE(steps[i].startLine.endsWith(QStringLiteral("の復元開始")));
    EXPECT_EQ(steps[i].statusText.isEmpty(), steps[i].number == 17);
    EXPECT_TRUE(static_cast<bool>(steps[i].call)) << steps[i].number;
    EXPECT_EQ(static_cast<bool>(steps[i].gate), steps[i].number == 8 || steps[i].number == 9 ||
                                                    steps[i].number == 12 || steps[i].number == 16);
  }
}

}  // namespace
