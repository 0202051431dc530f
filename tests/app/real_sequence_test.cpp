// The program's own step table on a generated store: the whole run through
// CollectMain, and a run stopped by an error that leaves a real step.

#include "app/collect_main.h"
#include "app/restore_sequence.h"
#include "sample_run.h"

#include <gtest/gtest.h>

namespace {

class RealSequence : public ::testing::Test, public apptest::SampleRun {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tmp.isValid());
    ASSERT_EQ(LayOutAndStart(), 0);
  }
};

TEST_F(RealSequence, TheWholeRunCompletes) {
  EXPECT_EQ(app::CollectMain(c, app::RestoreSteps()), 0);
  ASSERT_EQ(ui.boxes.size(), 1u) << LogTexts().join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(ui.boxes[0].text, QStringLiteral("復元が完了しました。"));
  EXPECT_EQ(ui.progressValue, 29);
  EXPECT_TRUE(ui.ended);
  for (const QString& line : LogTexts()) EXPECT_FALSE(line.startsWith(QStringLiteral("TidepostPro("))) << line.toStdString();
}

// The flyer restore has no result: its failure line tells that it failed.
TEST_F(RealSequence, AFailedStepWithoutAResultIsNamedBeforeTheCompletion) {
  {
    db::Connection store;
    store.Open(app::sample::StoreFileConnectionString(layout));
    store.Execute(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON 配布登録テーブル BEGIN "
                                 "SELECT RAISE(ABORT, 'refused'); END"));
  }
  EXPECT_EQ(app::CollectMain(c, app::RestoreSteps()), 0);

  const QStringList log = LogTexts();
  EXPECT_EQ(log.filter(QStringLiteral("TidepostPro(HaifuCollect):")).size(), 1) << log.join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(log.last(), QStringLiteral("復元処理終了"));
  ASSERT_EQ(ui.boxes.size(), 2u);
  EXPECT_TRUE(ui.boxes[0].text.contains(QStringLiteral("\n　配布データ収集\n\n"))) << ui.boxes[0].text.toStdString();
  EXPECT_EQ(ui.boxes[0].icon, shell::MsgIcon::Exclamation);
  EXPECT_EQ(ui.boxes[1].text, QStringLiteral("復元が完了しました。"));
  EXPECT_TRUE(ui.ended);
}

TEST_F(RealSequence, AnErrorLeavingTheReservationStepStopsTheRun) {
  {
    // The reservation restore reads the head office's cipher flag before its
    // own error handling: without a system row the error leaves the step.
    db::Connection head;
    head.Open(app::sample::ServerConnectionString(layout, layout.headCatalog));
    head.Execute(QStringLiteral("DELETE FROM システム管理テーブル"));
  }
  EXPECT_EQ(app::CollectMain(c, app::RestoreSteps()), 0);

  const QStringList log = LogTexts();
  ASSERT_FALSE(log.isEmpty());
  EXPECT_TRUE(log.last().startsWith(QStringLiteral("TidepostPro(DataSendTreat):"))) << log.last().toStdString();
  EXPECT_TRUE(log.last().endsWith(QStringLiteral("予約データ集計(2024/04/01)"))) << log.last().toStdString();
  EXPECT_FALSE(log.contains(QStringLiteral("復元処理終了")));
  EXPECT_EQ(ui.progressValue, 6);
  // No completion message: the operator is told that the restore stopped at
  // the reservations.
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_TRUE(ui.boxes[0].text.startsWith(QStringLiteral("復元処理は完了しないまま終了しました。\n\n中断した処理:\n"
                                                         "　予約データ集計\n\n詳しい内容は")))
      << ui.boxes[0].text.toStdString();
  EXPECT_EQ(ui.boxes[0].icon, shell::MsgIcon::Exclamation);
  EXPECT_FALSE(ui.ended);
  EXPECT_EQ(c.cnHead.State(), 0);
  EXPECT_EQ(c.cnLocal.State(), 0);
  EXPECT_EQ(c.AngoCode, 0);
}

}  // namespace
