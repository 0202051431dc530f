// The lesson upload (ResunCollect) on both kinds of store: the two windows,
// the delete and send phases, the column groups and value rules of the
// lesson layout, the send stamp, time-outs and errors.

#include "platform/db/connection.h"
#include "reservations/detail/reservation_record.h"
#include "reservations/res_world.h"
#include "reservations/reservations_senders.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace tpt::reservations;

// Turns a UTF-8 literal into a QString.
QString S(const char* t) { return QString::fromUtf8(t); }
const QString kLesson = S("レッスンテーブル");
const QDate kNextDay = kRunDay.addDays(1);

class Lessons : public ::testing::TestWithParam<StoreKind> {
 protected:
  void SetUp() override { w = std::make_unique<ResWorld>(GetParam()); }

  // Adds a store lesson with every column the checks below read. over replaces defaults, and
  // "NULL" written bare stores Null.
  void StoreLesson(const QString& code, const QDate& day, const Row& over = {}) {
    Row r{{S("予約コード"), Lit(code)},        {S("顧客コード"), Lit("C001")},
          {S("顧客名"), Lit("山田花子")},       {S("予約日"), Lit(day.toString(S("yyyy/MM/dd")))},
          {S("受付日"), Lit("2024/03/01")},    {S("マス目"), Lit("3")},
          {S("マス目_sub2"), Lit("5")},        {S("技術者コード"), Lit("S01")},
          {S("仮売上_FLG"), Lit("1")},         {S("椅子コード_sub2"), Lit("C2")},
          {S("定員"), Lit("4")},               {S("技術者コード_sub6"), Lit("S01")},
          {S("指名区分_sub3"), Lit("1")},      {S("付箋内容"), Lit("note")},
          {S("早予約FLG"), Lit("1")},          {S("誕生年"), Lit("1990")}};
    for (auto it = over.begin(); it != over.end(); ++it) r.insert(it.key(), it.value());
    w->Insert(w->Store(), kLesson, r);
  }
  // Head-office lesson with values that differ from the store's (顧客名 old, マス目_sub2 9, a fixed
  // 更新日), so the checks can tell whether an update wrote or kept each column.
  void HeadLesson(const QString& code, const Row& over = {}) {
    Row r{{S("店舗コード"), Lit(kStoreCode)}, {S("予約コード"), Lit(code)}, {S("顧客名"), Lit("old")},
          {S("マス目_sub2"), Lit("9")},       {S("更新日"), Lit("2024/01/01 08:00:00")}};
    for (auto it = over.begin(); it != over.end(); ++it) r.insert(it.key(), it.value());
    w->Insert(w->head, kLesson, r);
  }
  // Reservation codes of one store at the head office, in code order.
  QStringList HeadCodes(const QString& store = kStoreCode) {
    QStringList codes;
    db::Recordset rs = w->head.Execute(S("SELECT 予約コード FROM レッスンテーブル WHERE 店舗コード = '") + store +
                                       S("' ORDER BY 予約コード"));
    for (; !rs.Eof(); rs.MoveNext()) codes << rs.Fields(0).ToString();
    return codes;
  }
  // Empty when the head office has no such row for kStoreCode.
  std::optional<db::Recordset> HeadRow(const QString& code) {
    db::Recordset rs = w->head.Execute(S("SELECT * FROM レッスンテーブル WHERE 店舗コード = '") + kStoreCode +
                                       S("' AND 予約コード = '") + code + S("'"));
    if (rs.Eof()) return std::nullopt;
    return rs;
  }
  std::string HeadCell(const QString& code, const char* col) {
    const auto row = HeadRow(code);
    if (!row) return "<none>";
    return IsNull(row, col) ? "<null>" : Text(row, col).toStdString();
  }
  // The store's send stamp for a code, "<null>" when it is not set.
  std::string StampOf(const QString& code) {
    const auto row = w->StoreRow(kLesson, S("予約コード"), code);
    return IsNull(row, "WEB送信日") ? "<null>" : Text(row, "WEB送信日").toStdString();
  }
  std::string LogText() { return w->env.LogTexts().join(QLatin1Char('\n')).toStdString(); }
  void DropStore(const char* column) { w->Drop(ResWorld::Side::StoreDb, kLesson, S(column)); }
  // The insert's column list, from the log line of a failed insert.
  QString FailedInsertColumns() {
    w->c().cnHead.InjectFault(S("insert into レッスンテーブル"), 1, 1, db::FaultKind::GeneralFailure);
    EXPECT_EQ(reservations::ResunCollect(w->c(), kRunDay), -1);
    // Clears the fault so later calls in the same test run normally.
    w->c().cnHead.ClearFaults();
    const QStringList log = w->env.LogTexts();
    EXPECT_EQ(log.size(), 2);
    const QString line = log.value(0);
    const int from = line.indexOf(S("insert into レッスンテーブル ("));
    const int to = line.indexOf(S(" ) VALUES ("));
    return from < 0 || to < 0 ? QString() : line.mid(from, to - from);
  }

  std::unique_ptr<ResWorld> w;
};

// For the run day, the upload sends store rows dated from the run day on. Head rows whose codes
// fall in that window and that the store lacks are deleted.
TEST_P(Lessons, TodaysWindowTakesLaterDaysToo) {
  StoreLesson(Code(1), kRunDay);
  StoreLesson(Code(kNextDay, 1), kNextDay);
  // Code number 9000 is never sent and its stamp stays Null. The head-office 9001 is never
  // deleted.
  StoreLesson(Code(9000), kRunDay);                    // never sent
  StoreLesson(Code(kRunDay.addDays(-1), 1), kRunDay.addDays(-1));
  StoreLesson(Code(kNextDay, 7), kRunDay);             // the code says tomorrow, the day says today
  HeadLesson(Code(5));                                 // the store lacks it: deleted
  HeadLesson(Code(kRunDay.addDays(9), 1));             // a later day the store lacks: deleted
  HeadLesson(Code(9001));                              // never deleted
  // A code of the day before lies outside the delete window and stays.
  HeadLesson(Code(kRunDay.addDays(-1), 2));            // before the window: kept
  HeadLesson(Code(5), {{S("店舗コード"), Lit("0000999999")}});  // another store's
  // Asserts with the log text so a failed run shows its error.
  ASSERT_EQ(reservations::ResunCollect(w->c(), kRunDay), 0) << LogText();
  EXPECT_EQ(HeadCodes(), (QStringList{Code(kRunDay.addDays(-1), 2), Code(1), Code(9001), Code(kNextDay, 1),
                                      Code(kNextDay, 7)}));
  EXPECT_EQ(HeadCodes(S("0000999999")), QStringList{Code(5)});
  // A sent row is stamped with the world's clock.
  EXPECT_EQ(StampOf(Code(1)), "2024/04/01 10:00:00");
  EXPECT_EQ(StampOf(Code(9000)), "<null>");
}

// For a day other than the run day, only rows dated that day are sent, and only head rows with
// codes of that day are deleted.
TEST_P(Lessons, AnotherDaysWindowTakesThatDayAlone) {
  StoreLesson(Code(kNextDay, 1), kNextDay);
  StoreLesson(Code(kNextDay, 2), kNextDay.addDays(1));  // the day after: not sent
  StoreLesson(Code(kNextDay, 9500), kNextDay);
  // Chosen by its day, so it is sent although its code names the run day.
  StoreLesson(Code(3), kNextDay);  // a lesson of the store whose code says today: sent by its day
  HeadLesson(Code(kNextDay, 5));
  HeadLesson(Code(kNextDay.addDays(1), 5));  // outside the window: kept
  // Number 9500 is neither deleted nor updated; its name stays "old".
  HeadLesson(Code(kNextDay, 9500), {{S("予約日"), Lit("2024/04/02")}});
  ASSERT_EQ(reservations::ResunCollect(w->c(), kNextDay), 0) << LogText();
  // Code(kNextDay, 5) was deleted, while the row of the day after stays.
  EXPECT_EQ(HeadCodes(), (QStringList{Code(3), Code(kNextDay, 1), Code(kNextDay, 9500), Code(kNextDay.addDays(1), 5)}));
  EXPECT_EQ(HeadCell(Code(kNextDay, 9500), "顧客名"), "old");
}

// The delete checks the store by code alone, so a head row survives when the store has that code
// on any day.
TEST_P(Lessons, HeadLessonTheStoreLacksGoesWhateverItsDateInTheStore) {
  // The store still has Code(2), moved to another day: the look-up is by code.
  StoreLesson(Code(2), kRunDay.addDays(20));
  HeadLesson(Code(2));
  HeadLesson(Code(3));
  ASSERT_EQ(reservations::ResunCollect(w->c(), kRunDay), 0) << LogText();
  EXPECT_EQ(HeadCodes(), QStringList{Code(2)});
}

// The company tag and three dropped store columns turn off every optional group, which leaves 35
// columns.
TEST_P(Lessons, InsertWithEveryGroupOffNames35Columns) {
  w->c().CompanyTag = S("QUILLOR");
  StoreLesson(Code(1), kRunDay);
  DropStore("早予約FLG");
  DropStore("付箋内容");
  DropStore("予約時間_sub6");
  EXPECT_EQ(FailedInsertColumns(),
            S("insert into レッスンテーブル ( 予約コード, 顧客コード, 顧客名, 予約日, 予約時間, 予約時間_sub, 受付日, "
              "受付時間, 来店時間, 開始時間, 終了時間, マス目, マス目_sub, 技術コード, 技術コード_sub, 技術者コード, "
              "技術者コード_sub, 予約分数, 予約分数_sub, 予約分数_sub2, 予約時間_sub2, マス目_sub2, 技術コード_sub2, "
              "技術者コード_sub2, 椅子コード, 椅子コード_sub, 椅子コード_sub2, 新規区分, 予約区分, 指名区分, 仮売上_FLG, "
              "受付者コード, 来店動機, 店舗コード, 更新日"));
  const QString line = w->env.LogTexts().value(0);
  // The failed insert's log line holds the column list but no customer values.
  EXPECT_FALSE(line.contains(S("山田花子"))) << line.toStdString();  // the customer's name stays out of the log
  // The second line is the log prefix with the error number.
  EXPECT_EQ(w->env.LogTexts().value(1), S("TidepostPro(ResunCollect):") + QString::number(db::kGeneralFailure));
}

// With the tag and every store column present, the insert names 114 columns.
TEST_P(Lessons, InsertWithEveryGroupOnNames114Columns) {
  w->c().CompanyTag = S("DORBI");
  StoreLesson(Code(1), kRunDay);
  const QString cols = FailedInsertColumns();
  // The list has no trailing comma, so 113 commas mean 114 names.
  EXPECT_EQ(cols.count(QLatin1Char(',')) + 1, 114) << cols.toStdString();
  EXPECT_TRUE(cols.contains(S(" 来店動機, 指名区分_sub, 指名区分_sub2, 予約時間_sub3,"))) << cols.toStdString();
  EXPECT_TRUE(cols.contains(S(" 指名区分_sub5, 定員, 満員, 予約種別, 待機FLG, 予約時間_sub6,"))) << cols.toStdString();
  EXPECT_TRUE(cols.endsWith(S(" グループ, 紹介者コード, 紹介者, 誕生年, 誕生月, 誕生日, 店舗コード, 早予約FLG, 付箋FLG, 付箋内容, 更新日")))
      << cols.toStdString();
}

// Staff codes go through conversion, S01 to E01. Null stays Null, while empty and "0" become
// empty. Other Nulls are filled or kept by column, and insert and update differ.
TEST_P(Lessons, ValuesOnInsertAndUpdate) {
  // Staff codes: S01 is E01; Null, empty, "0" and an unknown code.
  StoreLesson(Code(1), kRunDay, {{S("仮売上_FLG"), S("NULL")}, {S("椅子コード_sub2"), S("NULL")},
                                 {S("技術者コード_sub"), Lit("")}, {S("技術者コード_sub2"), Lit("0")},
                                 {S("受付者コード"), Lit("ZZ")}, {S("技術者コード"), S("NULL")}});
  StoreLesson(Code(2), kRunDay, {{S("仮売上_FLG"), S("NULL")}, {S("椅子コード_sub2"), S("NULL")}, {S("受付日"), S("NULL")}});
  HeadLesson(Code(2), {{S("椅子コード_sub2"), Lit("old")}, {S("受付日"), Lit("2024/03/01")}});
  ASSERT_EQ(reservations::ResunCollect(w->c(), kRunDay), 0) << LogText();
  // Inserted
  EXPECT_EQ(HeadCell(Code(1), "仮売上_FLG"), "0");
  EXPECT_EQ(HeadCell(Code(1), "椅子コード_sub2"), "");
  EXPECT_EQ(HeadCell(Code(1), "技術者コード"), "<null>");
  EXPECT_EQ(HeadCell(Code(1), "技術者コード_sub"), "");
  EXPECT_EQ(HeadCell(Code(1), "技術者コード_sub2"), "");
  EXPECT_EQ(HeadCell(Code(1), "受付者コード"), "ZZ");
  EXPECT_EQ(HeadCell(Code(1), "技術者コード_sub6"), "E01");
  EXPECT_EQ(HeadCell(Code(1), "マス目_sub2"), "5");
  EXPECT_EQ(HeadCell(Code(1), "定員"), "4");
  // The insert stamps 更新日 with the clock. The update keeps the head's value, which reads back
  // without a leading zero on the hour.
  EXPECT_EQ(HeadCell(Code(1), "更新日"), "2024/04/01 10:00:00");
  EXPECT_EQ(HeadCell(Code(1), "誕生年"), "<null>");  // without DORBI
  // Updated: 更新日 and マス目_sub2 kept.
  EXPECT_EQ(HeadCell(Code(2), "顧客名"), "山田花子");
  EXPECT_EQ(HeadCell(Code(2), "技術者コード"), "E01");
  EXPECT_EQ(HeadCell(Code(2), "仮売上_FLG"), "0");
  EXPECT_EQ(HeadCell(Code(2), "椅子コード_sub2"), "<null>");
  EXPECT_EQ(HeadCell(Code(2), "マス目_sub2"), "9");
  EXPECT_EQ(HeadCell(Code(2), "更新日"), "2024/01/01 8:00:00");
  // A Null day is written as Null, and the head's 2024/03/01 is replaced by it.
  EXPECT_EQ(HeadCell(Code(2), "受付日"), "<null>");  // a day left Null is not sent as ''
  EXPECT_EQ(HeadCell(Code(1), "受付日"), "2024/03/01");
  EXPECT_TRUE(w->env.LogTexts().join(QLatin1Char('\n')).contains(S("(StaffCodeCnv):従業者マスタになし ZZ"))) << LogText();
}

// Under this tag 定員 and 指名区分_sub3 are left out: Null on insert, and the head's 9 untouched on
// update. 付箋内容 is still sent.
TEST_P(Lessons, QuillorSendsNeitherExtendedNorCapacitySlots) {
  w->c().CompanyTag = S("QUILLOR");
  StoreLesson(Code(1), kRunDay);
  StoreLesson(Code(2), kRunDay);
  HeadLesson(Code(2), {{S("定員"), Lit("9")}, {S("指名区分_sub3"), Lit("9")}});
  ASSERT_EQ(reservations::ResunCollect(w->c(), kRunDay), 0) << LogText();
  EXPECT_EQ(HeadCell(Code(1), "定員"), "<null>");
  EXPECT_EQ(HeadCell(Code(1), "指名区分_sub3"), "<null>");
  EXPECT_EQ(HeadCell(Code(1), "付箋内容"), "note");
  EXPECT_EQ(HeadCell(Code(2), "定員"), "9");
  EXPECT_EQ(HeadCell(Code(2), "指名区分_sub3"), "9");
}

// Under this tag a run-day upload sends only rows without a send stamp and then stamps them. Any
// other day sends every row of that day and stamps it again.
TEST_P(Lessons, DorbiTodaySendsOnlyUnstampedRows) {
  w->c().CompanyTag = S("DORBI");
  StoreLesson(Code(1), kRunDay);
  StoreLesson(Code(2), kRunDay, {{S("WEB送信日"), Lit("2024/03/31 12:00:00")}});
  ASSERT_EQ(reservations::ResunCollect(w->c(), kRunDay), 0) << LogText();
  EXPECT_EQ(HeadCodes(), QStringList{Code(1)});
  EXPECT_EQ(HeadCell(Code(1), "誕生年"), "1990");
  // A hand edit at the head office; it survives because the second call sends nothing.
  w->head.Execute(S("update レッスンテーブル set 顧客名 = 'hand'"));
  // The later clock shows which rows the next calls stamp again.
  w->env.SetNow(QDateTime(kRunDay, QTime(11, 0)));
  ASSERT_EQ(reservations::ResunCollect(w->c(), kRunDay), 0) << LogText();
  EXPECT_EQ(HeadCell(Code(1), "顧客名"), "hand");  // a second call sends nothing
  EXPECT_EQ(StampOf(Code(1)), "2024/04/01 10:00:00");
  // Another day: every row of that day is sent, stamped or not.
  StoreLesson(Code(kNextDay, 1), kNextDay, {{S("WEB送信日"), Lit("2024/03/31 12:00:00")}});
  ASSERT_EQ(reservations::ResunCollect(w->c(), kNextDay), 0) << LogText();
  EXPECT_EQ(HeadCell(Code(kNextDay, 1), "顧客名"), "山田花子");
  // The stamped row was sent again and got the 11:00 stamp.
  EXPECT_EQ(StampOf(Code(kNextDay, 1)), "2024/04/01 11:00:00");
}

// Without WEB送信日 the upload still sends. Under the tag, a run-day upload fails on its read after
// the delete has run.
TEST_P(Lessons, WithoutTheSendStamp) {
  DropStore("WEB送信日");
  StoreLesson(Code(1), kRunDay);
  ASSERT_EQ(reservations::ResunCollect(w->c(), kRunDay), 0) << LogText();
  EXPECT_EQ(HeadCodes(), QStringList{Code(1)});
  // With DORBI on today's date the read needs the column: two lines and -1,
  // after the delete phase.
  w->c().CompanyTag = S("DORBI");
  // Deleted by the failing run, which shows that the delete comes before the read.
  HeadLesson(Code(8));
  EXPECT_EQ(reservations::ResunCollect(w->c(), kRunDay), -1);
  EXPECT_EQ(w->env.LogTexts().size(), 2);
  EXPECT_EQ(HeadCodes(), QStringList{Code(1)});
}

// The time-out budget is four re-runs per call, shared by every head-office statement, not four
// per statement.
TEST_P(Lessons, TimeOutsAreRunAgainFourTimesInOneCall) {
  StoreLesson(Code(1), kRunDay);
  StoreLesson(Code(2), kRunDay);
  // Two time-outs of the delete-phase read and two of the first look-up: four
  // re-runs in the call.
  w->c().cnHead.InjectFault(S("right(予約コード,4)"), 1, 2, db::FaultKind::Timeout);
  // The first per-row look-up times out twice.
  w->c().cnHead.InjectFault(S(" AND 予約コード="), 1, 2, db::FaultKind::Timeout);
  ASSERT_EQ(reservations::ResunCollect(w->c(), kRunDay), 0) << LogText();
  EXPECT_EQ(HeadCodes().size(), 2);
  // A fifth in one call ends it, although no statement failed five times.
  w->c().cnHead.ClearFaults();
  w->c().cnHead.InjectFault(S("right(予約コード,4)"), 1, 2, db::FaultKind::Timeout);
  // Starting with the second look-up, three time-outs. With the two above that makes five in one
  // call.
  w->c().cnHead.InjectFault(S(" AND 予約コード="), 2, 3, db::FaultKind::Timeout);
  EXPECT_EQ(reservations::ResunCollect(w->c(), kRunDay), -1);
  const QStringList log = w->env.LogTexts();
  ASSERT_EQ(log.size(), 2);
  EXPECT_TRUE(log[0].startsWith(S("TidepostPro(ResunCollect):時間切れになりました。"))) << log[0].toStdString();
  // The second line is the log prefix with the time-out number.
  EXPECT_EQ(log[1], S("TidepostPro(ResunCollect):") + QString::number(db::kCommandTimeout));
}

// A failed insert at the tenth row keeps the earlier delete and the nine inserted and stamped
// rows. The tenth stays unstamped.
TEST_P(Lessons, ErrorAtTheTenthRowKeepsTheDeletionsAndNineRows) {
  for (int n = 1; n <= 12; ++n) StoreLesson(Code(n), kRunDay);
  HeadLesson(Code(50));
  w->c().cnHead.InjectFault(S("insert into レッスンテーブル"), 10, 1, db::FaultKind::GeneralFailure);
  EXPECT_EQ(reservations::ResunCollect(w->c(), kRunDay), -1);
  EXPECT_EQ(HeadCodes().size(), 9);
  EXPECT_FALSE(HeadCodes().contains(Code(50)));
  EXPECT_EQ(StampOf(Code(9)), "2024/04/01 10:00:00");
  EXPECT_EQ(StampOf(Code(10)), "<null>");
  const QStringList log = w->env.LogTexts();
  ASSERT_EQ(log.size(), 2);
  // The log repeats the statements with single quotes doubled. Code(10) reads as the run day's
  // digits followed by 0010.
  EXPECT_TRUE(log[0].contains(S(" SELECT * FROM レッスンテーブル where 店舗コード=''0000123456'' AND 予約コード=''202404010010'' ;insert into レッスンテーブル ( 予約コード,")))
      << log[0].toStdString();
}

// Both store kinds run every Lessons test, named File and Server.
INSTANTIATE_TEST_SUITE_P(Stores, Lessons, ::testing::Values(StoreKind::File, StoreKind::Server),
                         [](const auto& i) { return i.param == StoreKind::File ? "File" : "Server"; });

}  // namespace
