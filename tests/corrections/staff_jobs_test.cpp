// The staff re-attribution jobs: job 1's built-in data, the job-data file of
// jobs 2 to 8 and its checks, on both kinds of store database.

#include "corrections/correction_world.h"
#include "corrections/corrections_senders.h"

#include <gtest/gtest.h>

#include <QFile>
#include <functional>

namespace {

using namespace tpt::corrections;
using corrections::StaffJob;

// CheckJob returns an empty string for a sound job. Otherwise it returns a message that ends with
// the rejected part in parentheses.
TEST(StaffJobData, JobOneIsSoundAndEveryFaultIsNamed) {
  EXPECT_EQ(corrections::CheckJob(corrections::JobOne()), QString());
  struct Case {
    const char* what;
    std::function<void(StaffJob&)> spoil;
    const char* reason;
  };
  // Each case breaks one rule. chop(1) makes the source 12 characters long; a letter enters a
  // staff number; there are too many days off or one falls outside the window; too few targets or
  // slip days give '(Target)'; and a slip day is shared by two targets, falls on a day off or is
  // no real date.
  const Case cases[] = {
      {"12-digit source", [](StaffJob& j) { j.source.chop(1); }, "(Source)"},
      {"a letter in a target", [](StaffJob& j) { j.targets[1].staffNo[3] = 'x'; }, "(Target2)"},
      {"a day off too many", [](StaffJob& j) { j.daysOff << "2011/04/29"; }, "(DaysOff)"},
      {"a day off out of the window", [](StaffJob& j) { j.daysOff[0] = "2011/03/11"; }, "(DaysOff)"},
      {"a target too few", [](StaffJob& j) { j.targets.pop_back(); }, "(Target)"},
      {"a slip day under two targets", [](StaffJob& j) { j.targets[2].slipDays[0] = "20110314"; }, "(Target3)"},
      {"a slip day that is a day off", [](StaffJob& j) { j.targets[0].slipDays[0] = "20110312"; }, "(Target1)"},
      {"a slip day that is no date", [](StaffJob& j) { j.targets[0].slipDays[0] = "20110231"; }, "(Target1)"},
      {"a slip day too few", [](StaffJob& j) { j.targets[0].slipDays.removeLast(); }, "(Target)"},
  };
  // Each case spoils its own fresh copy of job one, so exactly one rule is broken and the reason
  // must come from that rule.
  for (const Case& k : cases) {
    StaffJob job = corrections::JobOne();
    k.spoil(job);
    EXPECT_TRUE(corrections::CheckJob(job).endsWith(QString::fromUtf8(k.reason))) << k.what;
  }
}

class StaffJobs : public ::testing::TestWithParam<StoreKind> {
 protected:
  void SetUp() override {
    w = std::make_unique<CorrectionWorld>(GetParam());
    // S16 and S16B share the staff number ending 016, so both codes count as the source. T17 and
    // T255 are targets, and X1 has an unrelated number. The ZOL_20121128 row for kStore is where
    // the jobs tick their columns.
    for (const auto& [code, no] : std::initializer_list<std::pair<const char*, const char*>>{
             {"S16", "0000000000016"}, {"S16B", "0000000000016"}, {"T17", "0000000000017"},
             {"T255", "0000000000255"}, {"X1", "0000000000099"}})
      w->Insert(w->Store(), QStringLiteral("従業者マスタ"), {{"従業者コード", Lit(code)}, {"社員番号", Lit(no)}});
    w->Insert(w->head, QStringLiteral("ZOL_20121128"), {{"店舗コード", Lit(kStore)}});
  }

  // Adds a slip with its main staff and cashier codes.
  void Slip(const char* code, const char* main, const char* cashier) {
    w->Insert(w->Store(), QStringLiteral("売上テーブル"),
              {{"伝票コード", Lit(code)}, {"主担当者コード", Lit(main)}, {"会計者コード", Lit(cashier)}});
  }
  // Returns slip rows as 'code|main|cashier' in code order.
  QStringList Slips() {
    return w->Dump(w->Store(), QStringLiteral("売上テーブル"),
                   {QStringLiteral("伝票コード"), QStringLiteral("主担当者コード"), QStringLiteral("会計者コード")},
                   QStringLiteral("伝票コード"));
  }
  // Returns the single tick row as '処理1|処理2|処理8|完了'.
  QString Ticks() {
    return w->Dump(w->head, QStringLiteral("ZOL_20121128"),
                   {QStringLiteral("処理1"), QStringLiteral("処理2"), QStringLiteral("処理8"), QStringLiteral("完了")},
                   QStringLiteral("店舗コード"))
        .join(',');
  }
  // Matches both the driver's '(ZOL_sagyo):' lines and each job's '(ZOL_sagyoN):' lines.
  QStringList JobLines() { return w->Lines(QStringLiteral("(ZOL_sagyo")); }
  // Writes the job-data file at the path JobDataFile gives for this world, replacing any earlier
  // content.
  void WriteJobFile(const QString& text) {
    QFile f(corrections::JobDataFile(w->c()));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text.toUtf8());
  }

  std::unique_ptr<CorrectionWorld> w;
};

TEST_P(StaffJobs, JobOneHandsTheDaysOverAndTheDriverSkipsJobsWithoutData) {
  Slip("201103140001", "S16", "X1");    // target 1's day: main staff moves, cashier stays
  Slip("201103140002", "X1", "S16B");   // the second source row: cashier moves
  Slip("201103190001", "S16", "S16");   // target 2 (unknown to the store): untouched
  Slip("201103210001", "S16", "S16");   // target 3
  Slip("201103160001", "S16", "S16");   // a day off, not a slip day: untouched
  w->Insert(w->Store(), QStringLiteral("売上明細テーブル"),
            {{"伝票コード", Lit("201103140001")}, {"行No", "1"}, {"明細担当者コード", Lit("S16B")}});
  w->Insert(w->Store(), QStringLiteral("担当者テーブル"),
            {{"伝票コード", Lit("201104140001")}, {"行No", "1"}, {"担当者コード", Lit("S16")}});
  w->Insert(w->Store(), QStringLiteral("勤怠テーブル"),
            {{"年月日", Lit("2011/03/12")}, {"スタッフコード", Lit("S16")}, {"出社", "1"}, {"公休", "0"},
             {"出社時間", Lit("2011/03/12 10:00:00")}});
  w->Insert(w->Store(), QStringLiteral("勤怠テーブル"),
            {{"年月日", Lit("2011/03/14")}, {"スタッフコード", Lit("S16")}, {"出社", "1"}, {"公休", "0"}});

  corrections::ZOL_sagyo(w->c());

  // Job one moves only S16 and S16B on its target days. On the slip ending 140001 the main staff
  // becomes T17 while cashier X1 stays, and on 140002 cashier S16B becomes T17. Target 2's staff
  // is unknown, so its slip stays. Target 3 gives T255, and the day-off slip stays.
  EXPECT_EQ(Slips(), (QStringList{"201103140001|T17|X1", "201103140002|X1|T17", "201103160001|S16|S16",
                                  "201103190001|S16|S16", "201103210001|T255|T255"}));
  EXPECT_EQ(w->Dump(w->Store(), QStringLiteral("売上明細テーブル"), {QStringLiteral("明細担当者コード")},
                    QStringLiteral("伝票コード")),
            QStringList{"T17"});
  EXPECT_EQ(w->Dump(w->Store(), QStringLiteral("担当者テーブル"), {QStringLiteral("担当者コード")},
                    QStringLiteral("伝票コード")),
            QStringList{"T255"});
  // The day-off attendance row becomes a holiday: 出社 0, 公休 1 and 出社時間 cleared. The other day's row
  // is untouched.
  EXPECT_EQ(w->Dump(w->Store(), QStringLiteral("勤怠テーブル"),
                    {QStringLiteral("年月日"), QStringLiteral("出社"), QStringLiteral("公休"), QStringLiteral("出社時間")},
                    QStringLiteral("年月日")),
            (QStringList{"2011/03/12|0|1|<null>", "2011/03/14|1|0|<null>"}));
  // Only 処理1 is ticked, and 完了 stays Null.
  EXPECT_EQ(Ticks(), QStringLiteral("●|<null>|<null>|<null>"));
  // Jobs 2 to 8 have no entry: one line each, nothing run, nothing ticked.
  const QStringList lines = JobLines();
  ASSERT_EQ(lines.size(), 7);
  EXPECT_TRUE(lines[0].endsWith(QStringLiteral("(ZOL_sagyo2):作業データがありません")));
  EXPECT_TRUE(lines[6].endsWith(QStringLiteral("(ZOL_sagyo8):作業データがありません")));
}

TEST_P(StaffJobs, JobsFromTheDataFileAreCheckedBeforeTheyRun) {
  // Job 2 with too few targets; job 8 in full (8 days off, 8 targets, 16 slip days).
  QString text = QStringLiteral("[Job2]\nSource=0000000000016\nDaysOff=2011/03/12,2011/03/13\n"
                                "Target1=0000000000017:20110314\n[Job8]\nSource=0000000000016\nDaysOff=");
  // DaysOff lists eight days joined by commas, the first without a leading comma.
  for (int d = 1; d <= 8; ++d) text += QStringLiteral("%1%2").arg(d > 1 ? "," : "").arg(QDate(2011, 4, d).toString("yyyy/MM/dd"));
  text += QLatin1Char('\n');
  // Target t gets the days 8+2t and 9+2t: t=1 gives the 10th and 11th and t=8 the 24th and 25th.
  // That makes sixteen slip days after the eight days off.
  for (int t = 1; t <= 8; ++t)
    text += QStringLiteral("Target%1=0000000000017:%2,%3\n")
                .arg(t)
                .arg(QDate(2011, 4, 8 + 2 * t).toString("yyyyMMdd"))
                .arg(QDate(2011, 4, 9 + 2 * t).toString("yyyyMMdd"));
  WriteJobFile(text);
  Slip("201104100001", "S16", "S16");
  Slip("201103140001", "S16", "S16");

  corrections::ZOL_sagyo(w->c());

  const QStringList lines = JobLines();
  // Job 2 fails its check and jobs 3 to 7 have no data. Job 8 runs without writing a line.
  ASSERT_EQ(lines.size(), 6);  // jobs 2 to 7
  EXPECT_TRUE(lines[0].endsWith(QStringLiteral("(ZOL_sagyo2):振替先の数が違います(Target)"))) << lines[0].toStdString();
  // Job one and job 8 are ticked, job 2 is not, and 完了 is set to 1.
  EXPECT_EQ(Ticks(), QStringLiteral("●|<null>|●|1"));
  // The slip ending 100001 is moved by job 8's first target, and the one ending 140001 by job one.
  EXPECT_EQ(Slips(), (QStringList{"201103140001|T17|T17", "201104100001|T17|T17"}));
}

// Dropping the tick table makes job one's tick fail. The driver logs that failure under its own
// tag, and no later job writes a line.
TEST_P(StaffJobs, AHeadOfficeWithoutTheTableStopsTheDriverAfterJobOne) {
  w->head.Execute(QStringLiteral("DROP TABLE ZOL_20121128"));
  corrections::ZOL_sagyo(w->c());
  const QStringList lines = JobLines();
  ASSERT_EQ(lines.size(), 1);
  EXPECT_TRUE(lines[0].contains(QStringLiteral("(ZOL_sagyo):"))) << lines[0].toStdString();
  EXPECT_TRUE(lines[0].endsWith(QStringLiteral("Update ZOL_20121128 Set 処理1 = ''●'' where 店舗コード = ''") + kStore +
                                QStringLiteral("''")))
      << lines[0].toStdString();
}

INSTANTIATE_TEST_SUITE_P(Kinds, StaffJobs, ::testing::Values(StoreKind::File, StoreKind::Server),
                         [](const auto& info) { return KindName(info.param); });

}  // namespace
