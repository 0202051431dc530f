// Attendance (KintaiCollect) and shifts (KintaiShiftCollect) on both kinds
// of store.

#include "platform/db/connection.h"
#include "staff_cash/staff_cash_restores.h"
#include "staff_cash/staff_cash_world.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace tpt::staff_cash;

// Both tables exist under these names on the store and on the head office; the store's rows carry
// a staff code, while the head-office rows built by Day carry a staff number.
const QString kAttendance = QStringLiteral("勤怠テーブル");
const QString kShift = QStringLiteral("勤怠テーブル_シフト");

// Builds a head-office row for one day: present (出社 1), every other day flag 0, from 09:00 to
// 18:00. The day is wrapped by Lit here, but staffNo must already be an SQL value, so callers pass
// Lit(...) for text or kNullLit for NULL.
Row Day(const char* day, const QString& staffNo, const Row& over = {}) {
  Row r{{QStringLiteral("年月日"), Lit(day)},   {QStringLiteral("社員番号"), staffNo},
        {QStringLiteral("出社"), QStringLiteral("1")}, {QStringLiteral("公休"), QStringLiteral("0")},
        {QStringLiteral("有休"), QStringLiteral("0")}, {QStringLiteral("欠勤"), QStringLiteral("0")},
        {QStringLiteral("出張"), QStringLiteral("0")}, {QStringLiteral("出社時間"), Lit("09:00")},
        {QStringLiteral("退社時間"), Lit("18:00")}};
  // Entries of over replace the default of the same column or add a new one. For example, {退社時間:
  // kNullLit} leaves the leaving time NULL.
  for (auto it = over.begin(); it != over.end(); ++it) r.insert(it.key(), it.value());
  return r;
}

// The store's row of a day and staff code.
db::Recordset StoreRow(World& w, const QString& table, const char* day, const char* staff) {
  // Looks the row up by the store's key of day and staff code, so a head-office row for E01 is
  // expected here under S01.
  return w.One(w.Store(), table,
               QStringLiteral("年月日 = ") + Lit(day) + QStringLiteral(" AND スタッフコード = ") + Lit(staff));
}

// Compares only the time of day as HH:mm, so one expectation holds whatever date part a store
// keeps in a time column; a NULL reads as <null>.
QString TimeOf(const db::Recordset& rs, const char* field) {
  const db::Value& v = rs.Fields(QString::fromUtf8(field));
  return v.IsNull() ? QStringLiteral("<null>") : v.ToDateTime().time().toString(QStringLiteral("HH:mm"));
}

// Each test runs once for a file store and once for a server store, with a fresh World built on
// demand.
class Attendance : public ::testing::TestWithParam<StoreKind> {
 protected:
  std::unique_ptr<World> NewWorld() { return std::make_unique<World>(GetParam()); }
};

// Of the seven head-office rows, five belong to this store and fall on or after the run day. The
// empty and NULL staff numbers are among those five but write nothing, so only E01's two days and
// E99's day reach the store.
TEST_P(Attendance, MergesTheStoresRowsOfTheWindowByDayAndStaff) {
  auto w = NewWorld();
  // An existing row for the second day, with its own store code, an absent flag and a third
  // outing, to show which columns an update overwrites.
  w->Insert(w->Store(), kAttendance,
            {{QStringLiteral("年月日"), Lit("2024/04/02")}, {QStringLiteral("スタッフコード"), Lit("S01")},
             {QStringLiteral("TENCD"), Lit("OLD")}, {QStringLiteral("出社"), QStringLiteral("0")},
             {QStringLiteral("出社時間"), Lit("08:00")}, {QStringLiteral("外出時間3"), Lit("12:00")}});
  // A row with no head-office counterpart; it must survive untouched.
  w->Insert(w->Store(), kAttendance,
            {{QStringLiteral("年月日"), Lit("2024/04/03")}, {QStringLiteral("スタッフコード"), Lit("S05")}});
  // Sets 月１_２, a NULL leaving time and parts of three outings, so the insert shows each one
  // copied.
  w->Head(kAttendance, Day("2024/04/01", Lit("E01"),
                           {{QStringLiteral("月１_２"), QStringLiteral("1")}, {QStringLiteral("退社時間"), kNullLit},
                            {QStringLiteral("外出時間"), Lit("11:00")}, {QStringLiteral("再入時間"), Lit("11:30")},
                            {QStringLiteral("外出時間2"), Lit("14:00")}, {QStringLiteral("再入時間3"), Lit("16:00")}}));
  w->Head(kAttendance, Day("2024/04/02", Lit("E01"), {{QStringLiteral("出社時間"), kNullLit}}));
  // E99 has no store staff behind it and is still written, under E99 itself.
  w->Head(kAttendance, Day("2024/04/01", Lit("E99")));
  // Empty and NULL staff numbers are read but skipped.
  w->Head(kAttendance, Day("2024/04/01", Lit("")));
  w->Head(kAttendance, Day("2024/04/01", kNullLit));
  // The day before the run day lies outside the window.
  w->Head(kAttendance, Day("2024/03/31", Lit("E01")));
  // Another store's row is never read.
  w->Head(kAttendance, Day("2024/04/01", Lit("E02"), {{QStringLiteral("店舗コード"), Lit(kOtherStore)}}));

  EXPECT_EQ(staff_cash::KintaiCollect(w->c(), kRunDay), 0);

  // Four rows: the two seeded ones, S01 on 2024/04/01 and E99 on 2024/04/01.
  EXPECT_EQ(w->Count(w->Store(), kAttendance), 4);
  const auto inserted = StoreRow(*w, kAttendance, "2024/04/01", "S01");
  // An inserted row takes this store's own code.
  EXPECT_EQ(inserted.Fields(QStringLiteral("TENCD")).ToString(), kStoreCode);
  EXPECT_EQ(inserted.Fields(QStringLiteral("出社")).ToString(), QStringLiteral("1"));
  EXPECT_EQ(inserted.Fields(QStringLiteral("月１_２")).ToString(), QStringLiteral("1"));
  EXPECT_EQ(inserted.Fields(QStringLiteral("公休")).ToString(), QStringLiteral("0"));
  EXPECT_EQ(TimeOf(inserted, "出社時間"), QStringLiteral("09:00"));
  EXPECT_EQ(TimeOf(inserted, "退社時間"), QStringLiteral("<null>"));
  EXPECT_EQ(TimeOf(inserted, "外出時間"), QStringLiteral("11:00"));
  EXPECT_EQ(TimeOf(inserted, "再入時間"), QStringLiteral("11:30"));
  EXPECT_EQ(TimeOf(inserted, "外出時間2"), QStringLiteral("14:00"));
  EXPECT_EQ(TimeOf(inserted, "再入時間3"), QStringLiteral("16:00"));
  EXPECT_EQ(TimeOf(inserted, "外出時間3"), QStringLiteral("<null>"));

  const auto updated = StoreRow(*w, kAttendance, "2024/04/02", "S01");
  // An update leaves the store code that was already there.
  EXPECT_EQ(updated.Fields(QStringLiteral("TENCD")).ToString(), QStringLiteral("OLD"));
  EXPECT_EQ(updated.Fields(QStringLiteral("出社")).ToString(), QStringLiteral("1"));
  // A NULL on the head office overwrites the store's 08:00.
  EXPECT_EQ(TimeOf(updated, "出社時間"), QStringLiteral("<null>"));
  EXPECT_EQ(TimeOf(updated, "退社時間"), QStringLiteral("18:00"));
  // The head-office row has no third outing, so the update clears the store's 12:00. In the next
  // test, a missing 外出時間2 column keeps it.
  EXPECT_EQ(TimeOf(updated, "外出時間3"), QStringLiteral("<null>"));

  EXPECT_EQ(StoreRow(*w, kAttendance, "2024/04/01", "E99").Fields(QStringLiteral("TENCD")).ToString(), kStoreCode);
  // S05's row had no head-office row and stays.
  EXPECT_EQ(w->Count(w->Store(), kAttendance, QStringLiteral("スタッフコード = 'S05'")), 1);
  // One yield for every head-office row of the window, the skipped ones too.
  EXPECT_EQ(w->env.ui.events, 5);
  // A run that ends well logs only its end line.
  EXPECT_EQ(w->Log(), QStringList{QStringLiteral("　→勤怠の復元終了")});
}

// 外出時間3 is copied only when 外出時間2 exists on both sides. With it dropped on either side, the insert
// leaves the third outing NULL and the update keeps the store's 12:00.
TEST_P(Attendance, TheSecondAndThirdOutingsNeedTheColumnOnBothSides) {
  for (int dropped : {0, 1, 2}) {  // none, the store's, the head office's
    SCOPED_TRACE(dropped);
    auto w = NewWorld();
    w->Insert(w->Store(), kAttendance,
              {{QStringLiteral("年月日"), Lit("2024/04/02")}, {QStringLiteral("スタッフコード"), Lit("S01")},
               {QStringLiteral("外出時間3"), Lit("12:00")}});
    const Row outings{{QStringLiteral("外出時間2"), Lit("14:00")}, {QStringLiteral("外出時間3"), Lit("15:00")}};
    w->Head(kAttendance, Day("2024/04/01", Lit("E01"), outings));
    w->Head(kAttendance, Day("2024/04/02", Lit("E01"), outings));
    // dropped is 1 for the store side and 2 for the head-office side.
    if (dropped) w->DropColumn(dropped == 1 ? w->Store() : w->head, kAttendance, QStringLiteral("外出時間2"));
    ASSERT_EQ(staff_cash::KintaiCollect(w->c(), kRunDay), 0);
    const auto inserted = StoreRow(*w, kAttendance, "2024/04/01", "S01");
    const auto updated = StoreRow(*w, kAttendance, "2024/04/02", "S01");
    EXPECT_EQ(TimeOf(inserted, "外出時間3"), dropped ? QStringLiteral("<null>") : QStringLiteral("15:00"));
    EXPECT_EQ(TimeOf(updated, "外出時間3"), dropped ? QStringLiteral("12:00") : QStringLiteral("15:00"));
    // The update still writes the arrival time, so only the later outings depend on that column.
    EXPECT_EQ(TimeOf(updated, "出社時間"), QStringLiteral("09:00"));
  }
}

// A failing head-office read ends the step with -1 and one log line that ends with the statement,
// its quotes doubled.
TEST_P(Attendance, AFailedReadIsLoggedWithTheStatement) {
  auto w = NewWorld();
  w->Head(kAttendance, Day("2024/04/01", Lit("E01")));
  // Fails the first statement containing this text, once.
  w->c().cnHead.InjectFault(QStringLiteral("SELECT  *"), 1, 1, db::FaultKind::GeneralFailure);
  EXPECT_EQ(staff_cash::KintaiCollect(w->c(), kRunDay), -1);
  // The head office is read without locks when the store has its own server.
  const QString hint = GetParam() == StoreKind::Server ? QStringLiteral(" WITH (nolock)") : QString();
  EXPECT_EQ(w->Log(), QStringList{QStringLiteral("TidepostPro(KintaiCollect):[injected] general failure SELECT  * FROM "
                                                 "勤怠テーブル") +
                                  hint +
                                  QStringLiteral(" WHERE convert(char(10),年月日,111) >= ''2024/04/01'' AND "
                                                 "店舗コード=''0000123456''")});
  // Nothing reaches the store when the read fails.
  EXPECT_EQ(w->Count(w->Store(), kAttendance), 0);
}

// The shift restore maps the head office's 月1_2 to the store's 月１_２ and ヘルプ先店舗コード to TENCD_HELP,
// and copies 基準時間コード.
TEST_P(Attendance, ShiftsMergeWithTheirHelpStoreAndStandardHours) {
  auto w = NewWorld();
  w->Insert(w->Store(), kShift,
            {{QStringLiteral("年月日"), Lit("2024/04/02")}, {QStringLiteral("スタッフコード"), Lit("S01")},
             {QStringLiteral("TENCD"), Lit("OLD")}, {QStringLiteral("TENCD_HELP"), Lit("0000555555")},
             {QStringLiteral("基準時間コード"), Lit("1")}});
  w->Head(kShift, Day("2024/04/01", Lit("E01"),
                      {{QStringLiteral("月1_2"), QStringLiteral("1")},
                       {QStringLiteral("ヘルプ先店舗コード"), Lit("0000777777")},
                       {QStringLiteral("基準時間コード"), Lit("0")}}));
  // This row has no help store or standard code, so the update below clears both on the store.
  w->Head(kShift, Day("2024/04/02", Lit("E01"), {{QStringLiteral("退社時間"), kNullLit}}));
  w->Head(kShift, Day("2024/04/01", Lit("")));
  w->Head(kShift, Day("2024/03/31", Lit("E01")));

  EXPECT_EQ(staff_cash::KintaiShiftCollect(w->c(), kRunDay), 0);

  // Two rows: the updated 2024/04/02 and the inserted 2024/04/01. The empty staff number and the
  // day before the window add nothing.
  EXPECT_EQ(w->Count(w->Store(), kShift), 2);
  const auto inserted = StoreRow(*w, kShift, "2024/04/01", "S01");
  EXPECT_EQ(inserted.Fields(QStringLiteral("月１_２")).ToString(), QStringLiteral("1"));
  EXPECT_EQ(inserted.Fields(QStringLiteral("TENCD")).ToString(), kStoreCode);
  EXPECT_EQ(inserted.Fields(QStringLiteral("TENCD_HELP")).ToString(), QStringLiteral("0000777777"));
  EXPECT_EQ(inserted.Fields(QStringLiteral("基準時間コード")).ToString(), QStringLiteral("0"));
  EXPECT_EQ(TimeOf(inserted, "出社時間"), QStringLiteral("09:00"));
  const auto updated = StoreRow(*w, kShift, "2024/04/02", "S01");
  EXPECT_EQ(updated.Fields(QStringLiteral("TENCD")).ToString(), QStringLiteral("OLD"));
  // The update overwrites the store's help store and standard code with the head office's NULLs,
  // while TENCD stays.
  EXPECT_TRUE(updated.Fields(QStringLiteral("TENCD_HELP")).IsNull());
  EXPECT_TRUE(updated.Fields(QStringLiteral("基準時間コード")).IsNull());
  EXPECT_EQ(TimeOf(updated, "退社時間"), QStringLiteral("<null>"));
  // Three head-office rows fall in the window, counting the empty staff number's row.
  EXPECT_EQ(w->env.ui.events, 3);
  EXPECT_EQ(w->Log(), QStringList{QStringLiteral("　→シフトの復元終了")});
}

// Unlike the cash tables, rows written before a failing insert stay. The first day is kept, and
// the step still returns -1.
TEST_P(Attendance, AShiftErrorEndsTheStepKeepsWhatWasWrittenAndLogsTheNumber) {
  auto w = NewWorld();
  w->Head(kShift, Day("2024/04/01", Lit("E01")));
  w->Head(kShift, Day("2024/04/02", Lit("E01"), {{QStringLiteral("基準時間コード"), Lit("0")}}));
  w->Head(kShift, Day("2024/04/03", Lit("E01")));
  // The second insert, for 2024/04/02, fails once.
  w->StepStore().InjectFault(QStringLiteral("insert into"), 2, 1, db::FaultKind::GeneralFailure);
  EXPECT_EQ(staff_cash::KintaiShiftCollect(w->c(), kRunDay), -1);
  EXPECT_EQ(w->Count(w->Store(), kShift), 1);
  // The log line carries the error number after the message, then the read and the failing insert.
  // In that insert, the missing 月1_2 becomes an empty string while the missing help store is NULL,
  // and times are written as H:mm:ss.
  EXPECT_EQ(w->Log(),
            QStringList{QStringLiteral(
                "TidepostPro(KintaiShiftCollect):[injected] general failure-2147467259 SELECT  * FROM "
                "勤怠テーブル_シフト%1 WHERE convert(char(10),年月日,111) >= ''2024/04/01'' AND 店舗コード=''0000123456''"
                "insert into 勤怠テーブル_シフト ( 年月日, スタッフコード, TENCD, 出社, 公休, 有休, 欠勤, 月１_２, 出張, "
                "出社時間, 退社時間, TENCD_HELP, 基準時間コード ) VALUES ( ''2024/04/02'', ''S01'', ''0000123456'', "
                "''1'', ''0'', ''0'', ''0'', '''', ''0'', ''9:00:00'', ''18:00:00'', NULL, ''0'' );")
                            .arg(GetParam() == StoreKind::Server ? QStringLiteral(" WITH (nolock)") : QString())});
}

// Test names end with the store kind's name, so each test appears once per kind.
INSTANTIATE_TEST_SUITE_P(StoreKinds, Attendance, ::testing::Values(StoreKind::File, StoreKind::Server),
                         [](const auto& info) { return KindName(info.param); });

}  // namespace
