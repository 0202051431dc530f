// Attendance upkeep (KintaiMiraiDel, KintaiKijyun_CHK) and the monthly target
// exchange (ShinDataCollect), on both kinds of store.

#include "platform/db/connection.h"
#include "staff_cash/staff_cash_senders.h"
#include "staff_cash/staff_cash_world.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace tpt::staff_cash;

// Converts UTF-8 text, such as the table and column names, to QString.
QString S(const char* t) { return QString::fromUtf8(t); }
const QString kAttendance = S("勤怠テーブル");
const QString kTargets = S("月進捗管理テーブル");
const QString kStaff = S("従業者マスタ");

// Returns a std::string so a failed expectation prints the value; a NULL reads as <null>.
std::string Text(const db::Value& v) { return v.IsNull() ? "<null>" : v.ToString().toStdString(); }

// Each test gets a fresh World for the store kind it runs with; Targets builds on this fixture.
class StoreSide : public ::testing::TestWithParam<StoreKind> {
 protected:
  void SetUp() override { w = std::make_unique<World>(GetParam()); }
  std::unique_ptr<World> w;
};

// --- KintaiMiraiDel ---------------------------------------------------------

TEST_P(StoreSide, FutureAttendanceGoesOnlyWhenTheStoreDroppedTheDay) {
  // The clock stands at 2024/04/01 10:00. The store has S01 (E01) and S02,
  // whose code equals its number.
  w->Insert(w->Store(), kStaff, {{S("従業者コード"), Lit("S02")}, {S("社員番号"), Lit("S02")}});
  // The store's only attendance: S01, whose staff number is E01, on 2024/04/03.
  w->Insert(w->Store(), kAttendance, {{S("年月日"), Lit("2024/04/03")}, {S("スタッフコード"), Lit("S01")}});
  // A past day, the clock's own day and two future days. Each gets four head-office rows: E01,
  // S02, a number with no store staff, and E01 at another store.
  const char* days[] = {"2024/03/30", "2024/04/01", "2024/04/02", "2024/04/03"};
  for (const char* d : days) {
    w->Head(kAttendance, {{S("年月日"), Lit(d)}, {S("社員番号"), Lit("E01")}});
    w->Head(kAttendance, {{S("年月日"), Lit(d)}, {S("社員番号"), Lit("S02")}});     // code equals number
    w->Head(kAttendance, {{S("年月日"), Lit(d)}, {S("社員番号"), Lit("NOBODY")}});  // no store staff
    w->Head(kAttendance, {{S("年月日"), Lit(d)}, {S("社員番号"), Lit("E01")}, {S("店舗コード"), Lit(kOtherStore)}});
  }
  // Sixteen head-office rows go in.
  staff_cash::KintaiMiraiDel(w->c());
  EXPECT_TRUE(w->Log().isEmpty()) << w->Log().join(QLatin1Char('\n')).toStdString();
  // Only E01's 2024/04/02 of this store is gone: the store has the 3rd.
  EXPECT_EQ(w->Count(w->head, kAttendance), 15);
  // The one row gone is this pair. S02's and NOBODY's future days, the other store's rows and
  // 2024/04/01 itself all remain.
  EXPECT_EQ(w->Count(w->head, kAttendance,
                     S("社員番号 = 'E01' and 年月日 = '2024/04/02' and 店舗コード = '") + kStoreCode + S("'")),
            0);
}

// A day the head office holds with a time of day, which the attendance
// restore wrote into the store as it is, is found there on both kinds of
// store: the head office keeps it.
TEST_P(StoreSide, FutureAttendanceWithATimeOfDayIsFoundAtTheStore) {
  // The store row keeps its time of 09:00.
  w->Insert(w->Store(), kAttendance, {{S("年月日"), Lit("2024/04/04 09:00:00")}, {S("スタッフコード"), Lit("S01")}});
  w->Head(kAttendance, {{S("年月日"), Lit("2024/04/04 09:00:00")}, {S("社員番号"), Lit("E01")}});
  // 2024/04/04 matches the store row despite the time part and stays; 2024/04/05 has no store row
  // and goes.
  w->Head(kAttendance, {{S("年月日"), Lit("2024/04/05 09:00:00")}, {S("社員番号"), Lit("E01")}});
  staff_cash::KintaiMiraiDel(w->c());
  EXPECT_TRUE(w->Log().isEmpty()) << w->Log().join(QLatin1Char('\n')).toStdString();
  // Only 2024/04/04 is left.
  EXPECT_EQ(w->Count(w->head, kAttendance), 1);
  EXPECT_EQ(w->Count(w->head, kAttendance, S("年月日 < '2024/04/05'")), 1);
}

TEST_P(StoreSide, FutureAttendanceErrorIsLogged) {
  w->Head(kAttendance, {{S("年月日"), Lit("2024/04/05")}, {S("社員番号"), Lit("E01")}});
  // Fails the head-office delete once; the log line names the step and ends with the statement.
  w->c().cnHead.InjectFault(S("delete FROM 勤怠テーブル"), 1, 1, db::FaultKind::GeneralFailure);
  staff_cash::KintaiMiraiDel(w->c());
  const QStringList log = w->Log();
  ASSERT_EQ(log.size(), 1);
  EXPECT_TRUE(log[0].startsWith(S("TidepostPro(KintaiMiraiDel):"))) << log[0].toStdString();
  // The delete compares the day as yyyy/MM/dd text and is limited to this store and one staff
  // number.
  EXPECT_TRUE(log[0].endsWith(S("delete FROM 勤怠テーブル WHERE convert(char(10),年月日,111) = ''2024/04/05'' AND "
                                "店舗コード=''0000123456'' AND 社員番号=''E01''")))
      << log[0].toStdString();
}

// --- KintaiKijyun_CHK -----------------------------------------------------

TEST_P(StoreSide, StandardPatternZeroIsInsertedOrReset) {
  // The standard-hours master on the store.
  const QString t = S("勤怠基準時間マスタ");
  // On an empty master, the first call adds row 0.
  staff_cash::KintaiKijyun_CHK(w->c());
  ASSERT_TRUE(w->Log().isEmpty()) << w->Log().join(QLatin1Char('\n')).toStdString();
  ASSERT_EQ(w->Count(w->Store(), t), 1);
  // Spoils every row, row 0 included, so the second call has to reset it.
  w->Store().Execute(S("update 勤怠基準時間マスタ set 基準時間_開始 = '09:00', 略称 = 'x', 使用_FLG = 0"));
  // Row 1 is the store's own and must not be touched.
  w->Insert(w->Store(), t, {{S("基準時間コード"), Lit("1")}, {S("基準時間_開始"), Lit("08:00")}, {S("略称"), Lit("e")}});
  staff_cash::KintaiKijyun_CHK(w->c());
  ASSERT_TRUE(w->Log().isEmpty()) << w->Log().join(QLatin1Char('\n')).toStdString();
  db::Recordset zero = w->One(w->Store(), t, S("基準時間コード = '0'"));
  // Row 0 is set back to 11:30 to 20:30, 略称 0 and 使用_FLG -1.
  EXPECT_EQ(zero.Fields(S("基準時間_開始")).ToDateTime().time(), QTime(11, 30));
  EXPECT_EQ(zero.Fields(S("基準時間_終了")).ToDateTime().time(), QTime(20, 30));
  EXPECT_EQ(Text(zero.Fields(S("略称"))), "0");
  EXPECT_EQ(zero.Fields(S("使用_FLG")).ToInt64(), -1);
  // Row 1 keeps its 略称 e.
  EXPECT_EQ(Text(w->One(w->Store(), t, S("基準時間コード = '1'")).Fields(S("略称"))), "e");
}

TEST_P(StoreSide, StandardPatternErrorIsLogged) {
  // Fails the insert of row 0 once.
  w->c().StoreDb().InjectFault(S("Insert Into 勤怠基準時間マスタ"), 1, 1, db::FaultKind::GeneralFailure);
  staff_cash::KintaiKijyun_CHK(w->c());
  const QStringList log = w->Log();
  ASSERT_EQ(log.size(), 1);
  EXPECT_TRUE(log[0].startsWith(S("TidepostPro(KintaiKijyun_CHK):"))) << log[0].toStdString();
  // The log ends with the insert, which lists the values row 0 gets.
  EXPECT_TRUE(log[0].endsWith(S("Insert Into 勤怠基準時間マスタ ( 基準時間コード, 基準時間_開始, 基準時間_終了, 略称, "
                                "使用_FLG) Values( ''0'', ''11:30'', ''20:30'', ''0'', -1)")))
      << log[0].toStdString();
  // Nothing is written when the insert fails.
  EXPECT_EQ(w->Count(w->Store(), S("勤怠基準時間マスタ")), 0);
}

// --- ShinDataCollect --------------------------------------------------------

Row Target(const char* staff, const char* service, const Row& over = {}) {
  // The defaults are: the service target from the argument, product 200, course contract 10.25,
  // course use NULL, 30 customers and 4000 a customer. Entries of over replace or add columns.
  Row r{{S("スタッフコード"), Lit(staff)}, {S("技術目標金額"), QString::fromUtf8(service)},
        {S("店販目標金額"), S("200")},    {S("コース契約金額"), S("10.25")},
        {S("コース消化金額"), kNullLit},   {S("担当客数"), S("30")},
        {S("客単価"), S("4000")}};
  for (auto it = over.begin(); it != over.end(); ++it) r.insert(it.key(), it.value());
  return r;
}

// Seeds the head office's settings with 目標配信FLG '0'. Tests that call Distribute set it to '1' and
// see head-office targets written to the store; the others see the store's targets sent to the
// head office.
class Targets : public StoreSide {
 protected:
  void SetUp() override {
    StoreSide::SetUp();
    // ShinDataCollect reads this flag; without the row it fails, as EmptySystemSettingsFail shows.
    w->head.Execute(S("insert into システム管理テーブル (目標配信FLG) values ('0')"));
  }
  void Distribute() { w->head.Execute(S("update システム管理テーブル set 目標配信FLG = '1'")); }
  // The store keys targets by month in 年月, the head office in 日付, both as yyyyMM text.
  void StoreRow(const char* month, const char* staff, const char* service, const Row& over = {}) {
    Row r = Target(staff, service, over);
    r.insert(S("年月"), Lit(month));
    w->Insert(w->Store(), kTargets, r);
  }
  void HeadRow(const char* month, const char* staff, const char* service, const Row& over = {}) {
    Row r = Target(staff, service, over);
    r.insert(S("日付"), Lit(month));
    w->Head(kTargets, r);
  }
  // Reads a head-office cell of this store only, so other stores' rows never match.
  std::string HeadCell(const char* month, const char* staff, const char* col) {
    return Text(w->One(w->head, kTargets,
                       S("日付 = '") + S(month) + S("' and スタッフコード = '") + S(staff) +
                           S("' and 店舗コード = '") + kStoreCode + S("'"))
                    .Fields(S(col)));
  }
  std::string StoreCell(const char* month, const char* staff, const char* col) {
    return Text(w->One(w->Store(), kTargets, S("年月 = '") + S(month) + S("' and スタッフコード = '") + S(staff) + S("'"))
                    .Fields(S(col)));
  }
};

// Run on 2024/04/20, the window starts at 202404. The store's 202404 and 202405 replace the head
// office's rows of those months, while 202403 on both sides and the other store's row stay.
TEST_P(Targets, UploadReplacesTheStoresMonthsWithRoundedTargets) {
  // With Hensu90004 "1" the course columns are sent; left unset, as in the next test, the course
  // contract arrives NULL.
  w->c().Hensu90004 = S("1");
  StoreRow("202404", "S01", "12.5");
  StoreRow("202405", "S01", "13.5", {{S("店販目標金額"), kNullLit}});
  StoreRow("202403", "S01", "99");  // before the window
  // A stale row of this store inside the window; the upload removes it.
  HeadRow("202404", "OLD", "1");
  HeadRow("202403", "E01", "7");
  HeadRow("202404", "E01", "7", {{S("店舗コード"), Lit(kOtherStore)}});
  ASSERT_EQ(staff_cash::ShinDataCollect(w->c(), QDate(2024, 4, 20)), 0) << w->Log().join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(w->Count(w->head, kTargets, S("スタッフコード = 'OLD'")), 0);
  // S01's target arrives under its staff number E01. Halves go to the even neighbour: 12.5 gives
  // 12 here and 13.5 gives 14 below.
  EXPECT_EQ(HeadCell("202404", "E01", "技術目標金額"), "12");
  EXPECT_EQ(HeadCell("202405", "E01", "技術目標金額"), "14");
  // A NULL product target is sent as 0.
  EXPECT_EQ(HeadCell("202405", "E01", "店販目標金額"), "0");
  EXPECT_EQ(HeadCell("202404", "E01", "コース契約金額"), "10.25");
  // A NULL course use is sent as 0 too.
  EXPECT_EQ(HeadCell("202404", "E01", "コース消化金額"), "0");
  EXPECT_EQ(HeadCell("202403", "E01", "技術目標金額"), "7");  // before the window: kept
  EXPECT_EQ(w->Count(w->head, kTargets, S("店舗コード = '") + kOtherStore + S("'")), 1);
}

// Without Hensu90004, the head office's course contract becomes NULL. An empty store window still
// clears the head office's months of this store.
TEST_P(Targets, UploadWithoutCoursesAndWithoutRows) {
  StoreRow("202404", "S01", "5");
  HeadRow("202404", "E01", "1", {{S("コース契約金額"), S("3")}});
  ASSERT_EQ(staff_cash::ShinDataCollect(w->c(), QDate(2024, 4, 1)), 0) << w->Log().join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(HeadCell("202404", "E01", "コース契約金額"), "<null>");
  w->Store().Execute(S("delete from 月進捗管理テーブル"));
  // With no store rows, and with this CompanyTag as well, the head office's 202404 row is deleted
  // and nothing replaces it.
  w->c().CompanyTag = S("BELIS");
  ASSERT_EQ(staff_cash::ShinDataCollect(w->c(), QDate(2024, 4, 1)), 0);
  EXPECT_EQ(w->Count(w->head, kTargets), 0);
}

// With this CompanyTag, uploaded staff codes are turned into head-office numbers at the end. S07,
// which has no number at the store, takes E07 from 店舗従業者テーブル.
TEST_P(Targets, UploadEndsWithTheStaffNumberFixupForBelis) {
  w->c().CompanyTag = S("BELIS");
  // S07 has no staff number at the store; the link maps it to E07.
  w->Insert(w->Store(), kStaff, {{S("従業者コード"), Lit("S07")}});
  w->Head(S("店舗従業者テーブル"), {{S("従業者コード"), Lit("S07")}, {S("社員番号"), Lit("E07")}});
  StoreRow("202404", "S07", "5");
  StoreRow("202404", "S01", "6");
  ASSERT_EQ(staff_cash::ShinDataCollect(w->c(), QDate(2024, 4, 1)), 0) << w->Log().join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(HeadCell("202404", "E07", "技術目標金額"), "5");
  EXPECT_EQ(HeadCell("202404", "E01", "技術目標金額"), "6");
  // No row stays under the store's code S07.
  EXPECT_EQ(w->Count(w->head, kTargets, S("スタッフコード = 'S07'")), 0);
}

// The head office's delete and first insert are undone when the second insert fails, so the head
// office looks as it did before.
TEST_P(Targets, UploadFailureAfterTheDeleteKeepsTheHeadOffice) {
  StoreRow("202404", "S01", "5");
  StoreRow("202405", "S01", "6");
  HeadRow("202404", "E01", "1");
  HeadRow("202406", "E01", "2");
  const auto before = w->Snapshot(w->head, kTargets);
  // Fails the second insert into the head office once.
  w->c().cnHead.InjectFault(S("insert into 月進捗管理テーブル"), 2, 1, db::FaultKind::GeneralFailure);
  EXPECT_EQ(staff_cash::ShinDataCollect(w->c(), QDate(2024, 4, 1)), -1);
  EXPECT_EQ(w->Snapshot(w->head, kTargets), before);
  const QStringList log = w->Log();
  ASSERT_EQ(log.size(), 1);
  EXPECT_TRUE(log[0].startsWith(S("TidepostPro(ShinDataCollect):"))) << log[0].toStdString();
  // The log joins the store read and the failing insert with a semicolon, quotes doubled.
  EXPECT_TRUE(log[0].contains(S(" SELECT  月進捗管理テーブル.* FROM 月進捗管理テーブル WHERE 月進捗管理テーブル.年月>=''202404'';insert into 月進捗管理テーブル (")))
      << log[0].toStdString();
}

// Four timeouts in a row on statements naming the table are run again within one call, and the
// upload succeeds. A fifth ends it with -1 and one log line.
TEST_P(Targets, TimeOutsAreRunAgainFourTimesInOneCall) {
  StoreRow("202404", "S01", "5");
  w->c().cnHead.InjectFault(S("月進捗管理テーブル"), 1, 4, db::FaultKind::Timeout);
  EXPECT_EQ(staff_cash::ShinDataCollect(w->c(), QDate(2024, 4, 1)), 0) << w->Log().join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(w->Count(w->head, kTargets), 1);
  w->c().cnHead.ClearFaults();
  w->c().cnHead.InjectFault(S("月進捗管理テーブル"), 1, 5, db::FaultKind::Timeout);
  EXPECT_EQ(staff_cash::ShinDataCollect(w->c(), QDate(2024, 4, 1)), -1);
  ASSERT_EQ(w->Log().size(), 1);
  // The first call's row survives the failed second call.
  EXPECT_EQ(w->Count(w->head, kTargets), 1);
}

// With the flag set, head-office targets go to every store staff holding the number. E09 matches
// nobody, E06 belongs to S06, who has left, and 202403 lies before the window, so none of them
// writes anything.
TEST_P(Targets, DownloadWritesTheStaffWhoHaveTheNumber) {
  w->c().Hensu90004 = S("1");
  Distribute();
  // E01 belongs to S01 and S05; E02 is S02's own code; nobody has E09; the
  // store row goes to the store's pseudo staff; S06 has left.
  w->Insert(w->Store(), kStaff, {{S("従業者コード"), Lit("S05")}, {S("社員番号"), Lit("E01")}});
  w->Insert(w->Store(), kStaff, {{S("従業者コード"), Lit("E02")}, {S("社員番号"), Lit("E02")}});
  w->Insert(w->Store(), kStaff, {{S("従業者コード"), Lit("S06")}, {S("社員番号"), Lit("E06")}, {S("退店日"), Lit("2024/01/01")}});
  w->Insert(w->Store(), kStaff, {{S("従業者コード"), Lit("0000123456999")}});
  StoreRow("202404", "S05", "1");  // updated
  HeadRow("202404", "E01", "100.5");
  HeadRow("202404", "E02", "200");
  HeadRow("202404", "E09", "300");
  HeadRow("202404", "E06", "400");
  HeadRow("202404", "0000000000000", "500");
  HeadRow("202403", "E01", "600");  // before the window
  ASSERT_EQ(staff_cash::ShinDataCollect(w->c(), QDate(2024, 4, 1)), 0) << w->Log().join(QLatin1Char('\n')).toStdString();
  // 100.5 is rounded to 100, and S01 and S05 both take E01's target.
  EXPECT_EQ(StoreCell("202404", "S01", "技術目標金額"), "100");
  EXPECT_EQ(StoreCell("202404", "S05", "技術目標金額"), "100");
  // The course contract is copied because Hensu90004 is "1".
  EXPECT_EQ(StoreCell("202404", "S05", "コース契約金額"), "10.25");
  EXPECT_EQ(StoreCell("202404", "E02", "技術目標金額"), "200");
  // The store-wide head-office row lands on the store's pseudo staff.
  EXPECT_EQ(StoreCell("202404", "0000123456999", "技術目標金額"), "500");
  // Four rows: S01, S05, E02 and the pseudo staff.
  EXPECT_EQ(w->Count(w->Store(), kTargets), 4);
}

// With no head-office rows, and then with a store-wide row but no pseudo staff at the store,
// nothing is written and both calls return 0.
TEST_P(Targets, DownloadWithoutTheStoresPseudoStaffAndWithoutRows) {
  Distribute();
  ASSERT_EQ(staff_cash::ShinDataCollect(w->c(), QDate(2024, 4, 1)), 0);
  HeadRow("202404", "0000000000000", "500");
  ASSERT_EQ(staff_cash::ShinDataCollect(w->c(), QDate(2024, 4, 1)), 0);
  EXPECT_EQ(w->Count(w->Store(), kTargets), 0);
}

TEST_P(Targets, EmptySystemSettingsFail) {
  w->head.Execute(S("delete from システム管理テーブル"));
  // Without the settings row, the step returns -1 and logs the flag's select.
  EXPECT_EQ(staff_cash::ShinDataCollect(w->c(), QDate(2024, 4, 1)), -1);
  const QStringList log = w->Log();
  ASSERT_EQ(log.size(), 1);
  EXPECT_TRUE(log[0].startsWith(S("TidepostPro(ShinDataCollect):"))) << log[0].toStdString();
  EXPECT_TRUE(log[0].endsWith(S("SELECT 目標配信FLG FROM システム管理テーブル"))) << log[0].toStdString();
}

// Targets derives from StoreSide but needs its own instantiation; both suites run on both store
// kinds.
INSTANTIATE_TEST_SUITE_P(Stores, StoreSide, ::testing::Values(StoreKind::File, StoreKind::Server),
                         [](const auto& i) { return KindName(i.param); });
INSTANTIATE_TEST_SUITE_P(Stores, Targets, ::testing::Values(StoreKind::File, StoreKind::Server),
                         [](const auto& i) { return KindName(i.param); });

}  // namespace
