// Restore of refused bookings (YoyakuOkotowari), treatment lines
// (YoyakuSejyutuCollect), closed days (TeikyuCollect) and web blocked days
// (WebNGDayollect) on both kinds of store.

#include "platform/db/connection.h"
#include "reservations/res_world.h"
#include "reservations/reservations_restores.h"

#include <gtest/gtest.h>

#include <QTime>
#include <memory>

namespace {

using namespace tpt::reservations;
using Side = ResWorld::Side;

// Each table name is used unchanged on the head-office side and the store side, so one constant
// serves both inserts and reads.
const QString kRefusal = QStringLiteral("予約お断りテーブル");
const QString kLines = QStringLiteral("予約施術");
const QString kClosed = QStringLiteral("定休日登録テーブル");
const QString kBlocked = QStringLiteral("WEB予約禁止日テーブル");

// Lit does not escape quotes: callers pass O''Brien to store O'Brien. A bare
// QStringLiteral("NULL") in a Row is written unquoted and so stores SQL Null.
QString Day(const QDate& d) { return Lit(d.toString(QStringLiteral("yyyy/MM/dd"))); }

// Each test runs once per StoreKind, as instantiated at the end of the file. Tests that call
// SetUp() again start over on a fresh world.
class DayRestores : public ::testing::TestWithParam<StoreKind> {
 protected:
  // Replacing w discards the previous world, so a second SetUp() inside a test also resets the log
  // and any injected faults.
  void SetUp() override { w = std::make_unique<ResWorld>(GetParam()); }

  // Builds one head-office refusal for kStoreCode with fixed defaults. Each entry in over replaces
  // the default with the same key or adds a column. Test cases set a single field this way.
  void HeadRefusal(const char* code, const QDate& taken, const Row& over = {}) {
    Row r{{QStringLiteral("店舗コード"), Lit(kStoreCode)}, {QStringLiteral("お断りコード"), Lit(code)},
          {QStringLiteral("受付日"), Day(taken)}, {QStringLiteral("顧客名"), Lit("O''Brien")},
          {QStringLiteral("希望担当者コード"), Lit("E01")}, {QStringLiteral("メモ"), Lit("memo")},
          {QStringLiteral("理由1"), Lit("r1")}, {QStringLiteral("理由5"), Lit("r5")}};
    // Entries from over are inserted after the defaults, so an entry with the same key replaces
    // the default value.
    for (auto it = over.begin(); it != over.end(); ++it) r.insert(it.key(), it.value());
    w->Insert(w->head, kRefusal, r);
  }
  // Head-office treatment line. 数量, 単価 and 金額 are numeric literals, and セットコード is bare NULL, so
  // the test can check that a decimal price and a Null survive the copy.
  void HeadLine(const QString& code, const char* item, int no, const QString& store = kStoreCode) {
    w->Insert(w->head, kLines, {{QStringLiteral("店舗コード"), Lit(store)}, {QStringLiteral("予約コード"), Lit(code)},
                                {QStringLiteral("技術商品コード"), Lit(item)}, {QStringLiteral("行番号"), QString::number(no)},
                                {QStringLiteral("数量"), QStringLiteral("2")}, {QStringLiteral("単価"), QStringLiteral("1500.5")},
                                {QStringLiteral("金額"), QStringLiteral("3001")}, {QStringLiteral("セットコード"), QStringLiteral("NULL")}});
  }
  // Store-side lines carry no 店舗コード. Only the key columns are set, which is enough to see which
  // rows survive.
  void StoreLine(const QString& code, const char* item, int no) {
    w->Insert(w->Store(), kLines, {{QStringLiteral("予約コード"), Lit(code)}, {QStringLiteral("技術商品コード"), Lit(item)},
                                   {QStringLiteral("行番号"), QString::number(no)}});
  }
  // Returns each row of a store table as MMdd of column, plus "/" and the more column when given.
  // The list is sorted as text, so rows with the same day compare in a fixed order, for example
  // 0401/E55 before 0401/S01.
  QStringList StoreDays(const QString& table, const char* column, const char* more = nullptr) {
    QStringList out;
    db::Recordset rs = w->Store().Execute(QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" ORDER BY ") +
                                          QString::fromUtf8(column));
    for (; !rs.Eof(); rs.MoveNext()) {
      QString t = rs.Fields(QString::fromUtf8(column)).ToDateTime().date().toString(QStringLiteral("MMdd"));
      if (more) t += QLatin1Char('/') + rs.Fields(QString::fromUtf8(more)).ToString();
      out << t;
    }
    // ORDER BY sorts by day alone. This extra sort also fixes the order of rows that share a day.
    out.sort();
    return out;
  }

  std::unique_ptr<ResWorld> w;
};

// --- refused bookings --------------------------------------------------------------

TEST_P(DayRestores, RefusalsMergeByCodeWithReasonsByCatalog) {
  // One catalog name per case, with whether the 理由 columns are expected to be filled on insert and
  // on update.
  struct Case {
    const char* catalog;
    bool insertReasons;
    bool updateReasons;
  };
  // The first catalog fills the reasons on insert and update, the second only on insert, the third
  // on neither.
  for (const Case& k : {Case{"サリオン本社", true, true}, Case{"vadida2", true, false}, Case{"ノルヴァ", false, false}}) {
    SCOPED_TRACE(k.catalog);
    // The loop runs inside one test, so each case rebuilds the world to start from empty tables
    // and an empty log.
    SetUp();
    w->c().HeadDbName = QString::fromUtf8(k.catalog);
    // A1 replaces the default staff code with one that has no conversion, and sets 電話番号 to Null.
    HeadRefusal("A1", kRunDay, {{QStringLiteral("希望担当者コード"), Lit("E77")}, {QStringLiteral("電話番号"), QStringLiteral("NULL")}});
    // A2 was taken three days after the run day and has an empty カナ名. It also already exists in
    // the store, so it is updated rather than inserted.
    HeadRefusal("A2", kRunDay.addDays(3), {{QStringLiteral("カナ名"), Lit("")}});
    // A3 was taken the day before the run day and A4 belongs to another store; the checks below
    // expect neither to reach the store.
    HeadRefusal("A3", kRunDay.addDays(-1));
    HeadRefusal("A4", kRunDay, {{QStringLiteral("店舗コード"), Lit("0000999999")}});
    // Store values for A2 that the update must overwrite. 電話番号 becomes Null because the
    // head-office row has none.
    w->Insert(w->Store(), kRefusal, {{QStringLiteral("お断りコード"), Lit("A2")}, {QStringLiteral("電話番号"), Lit("keep?")},
                                     {QStringLiteral("理由1"), Lit("old")}, {QStringLiteral("カナ名"), Lit("old")}});
    // The step returns 0 on success and -1 on failure.
    EXPECT_EQ(::reservations::YoyakuOkotowari(w->c(), kRunDay), 0);
    const auto a1 = w->StoreRow(kRefusal, QStringLiteral("お断りコード"), QStringLiteral("A1"));
    ASSERT_TRUE(a1);
    // The doubled quote in the literal was stored as a single quote.
    EXPECT_EQ(Text(a1, "顧客名"), QStringLiteral("O'Brien"));
    // E77 has no conversion and is copied unchanged, while A2's default E01 arrives as S01.
    EXPECT_EQ(Text(a1, "希望担当者コード"), QStringLiteral("E77"));
    EXPECT_EQ(a1->Fields(QStringLiteral("受付日")).ToDateTime().date(), kRunDay);
    EXPECT_EQ(Text(a1, "メモ"), QStringLiteral("memo"));
    // 理由5 is Null exactly when the catalog does not fill reasons on insert.
    EXPECT_EQ(IsNull(a1, "理由5"), !k.insertReasons);
    const auto a2 = w->StoreRow(kRefusal, QStringLiteral("お断りコード"), QStringLiteral("A2"));
    EXPECT_EQ(Text(a2, "希望担当者コード"), QStringLiteral("S01"));
    EXPECT_TRUE(IsNull(a2, "電話番号"));
    // An empty head-office string stays an empty string in the store and is not turned into Null.
    EXPECT_FALSE(IsNull(a2, "カナ名"));
    EXPECT_EQ(Text(a2, "カナ名"), QString());
    EXPECT_EQ(Text(a2, "理由1"), k.updateReasons ? QStringLiteral("r1") : QStringLiteral("old"));
    EXPECT_FALSE(w->StoreRow(kRefusal, QStringLiteral("お断りコード"), QStringLiteral("A3")));
    EXPECT_FALSE(w->StoreRow(kRefusal, QStringLiteral("お断りコード"), QStringLiteral("A4")));
    // A successful run writes exactly one line, the end marker.
    EXPECT_EQ(w->env.LogTexts(), QStringList{QStringLiteral("　→予約お断りの復元終了")});
  }
}

// Missing the table on either side returns 0 without logging. A failed insert returns -1 and logs
// one line holding the error text and the statements.
TEST_P(DayRestores, RefusalsNeedTheTableOnBothSidesAndLogTheirErrors) {
  // Drops the head-office table. The store side still has its table.
  w->head.Execute(QStringLiteral("DROP TABLE ") + kRefusal);
  EXPECT_EQ(::reservations::YoyakuOkotowari(w->c(), kRunDay), 0);
  SetUp();
  w->Store().Execute(QStringLiteral("DROP TABLE ") + kRefusal);
  HeadRefusal("A1", kRunDay);
  EXPECT_EQ(::reservations::YoyakuOkotowari(w->c(), kRunDay), 0);
  // Only the second case is checked, because SetUp() reset the log after the first case.
  EXPECT_TRUE(w->env.LogTexts().isEmpty());
  // An error: one line with the description and the statements, no retry.
  SetUp();
  HeadRefusal("A1", kRunDay);
  HeadRefusal("A2", kRunDay);
  // The second matching insert times out once. A count of 1 means a retry would succeed, so the -1
  // shows that store inserts are not retried.
  w->c().StoreDb().InjectFault(QStringLiteral("insert into 予約お断りテーブル"), 2, 1, db::FaultKind::Timeout);
  EXPECT_EQ(::reservations::YoyakuOkotowari(w->c(), kRunDay), -1);
  // The first insert stays in place, so this step does not roll back earlier rows.
  EXPECT_EQ(w->Count(kRefusal), 1);
  const QStringList log = w->env.LogTexts();
  ASSERT_EQ(log.size(), 1);
  // The log line gives the time-out text, then the SELECT, then the failed insert, all on one
  // line.
  EXPECT_TRUE(log[0].startsWith(QStringLiteral("TidepostPro(YoyakuOkotowari):時間切れになりました。SELECT お断りコード")));
  EXPECT_TRUE(log[0].contains(QStringLiteral("insert into 予約お断りテーブル ( お断りコード,")));
}

// --- treatment lines ---------------------------------------------------------------

TEST_P(DayRestores, TreatmentLinesFromTheRunDayAreReplaced) {
  // Code(day, n) makes a reservation code for a day. Code(n) alone uses the run day.
  const QString yesterday = Code(kRunDay.addDays(-1), 5);
  const QString zero = Code(0);
  // Store lines before the run day and lines with code number 0 are expected to survive the step.
  StoreLine(yesterday, "T1", 1);
  StoreLine(zero, "T1", 1);
  // A store line from the run day that the head office lacks, and one from the next day; both are
  // removed.
  StoreLine(Code(1), "GONE", 1);
  StoreLine(Code(kRunDay.addDays(1), 2), "T9", 1);
  HeadLine(Code(1), "T1", 1);
  // Duplicate head-office lines collapse to one store row in the expected list.
  HeadLine(Code(1), "T1", 1);  // twice at the head office
  HeadLine(Code(1), "T2", 2);
  // The number-0 code and the day before are not copied from the head office, even for items the
  // store lacks.
  HeadLine(zero, "T8", 1);
  HeadLine(yesterday, "T8", 2);
  // A line of another store is not copied.
  HeadLine(Code(3), "T3", 1, QStringLiteral("0000999999"));
  // The run passed midnight before this step: the run day still bounds it.
  w->env.SetNow(QDateTime(kRunDay.addDays(1), QTime(0, 5)));
  // Without this, a window taken from the clock would start a day late and leave the run day's
  // store lines alone.
  EXPECT_EQ(::reservations::YoyakuSejyutuCollect(w->c(), kRunDay), 0);
  db::Recordset rs = w->Store().Execute(
      QStringLiteral("SELECT * FROM 予約施術 ORDER BY 予約コード, 技術商品コード, 行番号"));
  QStringList got;
  for (; !rs.Eof(); rs.MoveNext())
    got << rs.Fields(QStringLiteral("予約コード")).ToString() + QLatin1Char('/') +
               rs.Fields(QStringLiteral("技術商品コード")).ToString();
  // Expected rows in code order: the day before, the number-0 code, then Code(1) with T1 once and
  // T2.
  EXPECT_EQ(got, (QStringList{yesterday + QStringLiteral("/T1"), zero + QStringLiteral("/T1"),
                              Code(1) + QStringLiteral("/T1"), Code(1) + QStringLiteral("/T2")}));
  const auto t2 = w->StoreRow(kLines, QStringLiteral("技術商品コード"), QStringLiteral("T2"));
  // The decimal price keeps its fraction through the copy.
  EXPECT_EQ(t2->Fields(QStringLiteral("単価")).ToDouble(), 1500.5);
  EXPECT_EQ(Text(t2, "数量"), QStringLiteral("2"));
  EXPECT_TRUE(IsNull(t2, "セットコード"));
  EXPECT_EQ(w->env.LogTexts(), QStringList{QStringLiteral("　→予約施術の復元終了")});
}

// When one insert fails, the delete and any earlier inserts are undone: both KEEP lines are still
// there.
TEST_P(DayRestores, TreatmentLinesStayWhenTheRestoreFails) {
  StoreLine(Code(1), "KEEP", 1);
  StoreLine(Code(2), "KEEP", 1);
  HeadLine(Code(1), "T1", 1);
  HeadLine(Code(1), "T2", 2);
  // The second insert fails once with a general failure.
  w->c().StoreDb().InjectFault(QStringLiteral("insert into 予約施術"), 2, 1, db::FaultKind::GeneralFailure);
  EXPECT_EQ(::reservations::YoyakuSejyutuCollect(w->c(), kRunDay), -1);
  // Two rows means the new T1 line is gone and both KEEP lines survive, including Code(2).
  EXPECT_EQ(w->Count(kLines), 2);
  EXPECT_TRUE(w->StoreRow(kLines, QStringLiteral("予約コード"), Code(2)));
  const QStringList log = w->env.LogTexts();
  ASSERT_EQ(log.size(), 1);
  EXPECT_TRUE(log[0].startsWith(QStringLiteral("TidepostPro(YoyakuSejyutuCollect):")));
  EXPECT_TRUE(log[0].contains(QStringLiteral("insert into 予約施術 ( 予約コード,")));
  // Without the head-office table nothing happens.
  w->head.Execute(QStringLiteral("DROP TABLE 予約施術"));
  // Faults are cleared so that only the missing table decides the result.
  w->c().StoreDb().ClearFaults();
  EXPECT_EQ(::reservations::YoyakuSejyutuCollect(w->c(), kRunDay), 0);
  EXPECT_EQ(w->Count(kLines), 2);
  // Only the earlier error line is in the log, so the no-table case logs nothing.
  EXPECT_EQ(w->env.LogTexts().size(), 1);
}

// --- closed days and web blocked days --------------------------------------------------

TEST_P(DayRestores, ClosedDaysFromTheRunDayAreTheHeadOfficesAfterwards) {
  // Store closed days the day before, on the run day and four days later.
  for (int d : {-1, 0, 4}) w->Insert(w->Store(), kClosed, {{QStringLiteral("定休日"), Day(kRunDay.addDays(d))}});
  // Head-office days two days before, on the run day and twice two days after.
  for (int d : {-2, 0, 2, 2})
    w->Insert(w->head, kClosed, {{QStringLiteral("店舗コード"), Lit(kStoreCode)}, {QStringLiteral("定休日"), Day(kRunDay.addDays(d))}});
  // Another store's day is ignored.
  w->Insert(w->head, kClosed, {{QStringLiteral("店舗コード"), Lit("0000999999")}, {QStringLiteral("定休日"), Day(kRunDay.addDays(6))}});
  EXPECT_EQ(::reservations::TeikyuCollect(w->c(), kRunDay), 0);
  // The day before is kept from the store. The run day and the day two after come from the head
  // office, the duplicate stored once. The store's day four days later is removed and the head
  // office's day two days before is not copied.
  EXPECT_EQ(StoreDays(kClosed, "定休日"), (QStringList{"0331", "0401", "0403"}));
  EXPECT_EQ(w->env.LogTexts(), QStringList{QStringLiteral("　→定休日の復元終了")});

  // A failure after the delete leaves the store's days as they were.
  w->Insert(w->head, kClosed, {{QStringLiteral("店舗コード"), Lit(kStoreCode)}, {QStringLiteral("定休日"), Day(kRunDay.addDays(9))}});
  // The third insert fails, which rolls back the delete and the inserts before it.
  w->c().StoreDb().InjectFault(QStringLiteral("insert into 定休日登録テーブル"), 3, 1, db::FaultKind::GeneralFailure);
  EXPECT_EQ(::reservations::TeikyuCollect(w->c(), kRunDay), -1);
  // The list matches the one before the failed run.
  EXPECT_EQ(StoreDays(kClosed, "定休日"), (QStringList{"0331", "0401", "0403"}));
  EXPECT_TRUE(w->env.LogTexts().last().startsWith(QStringLiteral("TidepostPro(TeikyuCollect):")));

  // A store without the table: nothing happens.
  w->Store().Execute(QStringLiteral("DROP TABLE ") + kClosed);
  w->c().StoreDb().ClearFaults();
  EXPECT_EQ(::reservations::TeikyuCollect(w->c(), kRunDay), 0);
  // Two lines: the first success and the failure. The run without the table adds none.
  EXPECT_EQ(w->env.LogTexts().size(), 2);
}

// Store days before the run day stay. From the run day on, the head-office days replace the
// store's, with E01 converted to S01.
TEST_P(DayRestores, WebBlockedDaysAreReplacedUnderTheStoreStaffCode) {
  // Kept, since it lies before the run day.
  w->Insert(w->Store(), kBlocked, {{QStringLiteral("従業者コード"), Lit("S01")}, {QStringLiteral("禁止日"), Day(kRunDay.addDays(-1))}});
  // Removed: a store day after the run day that the head office lacks.
  w->Insert(w->Store(), kBlocked, {{QStringLiteral("従業者コード"), Lit("S01")}, {QStringLiteral("禁止日"), Day(kRunDay.addDays(1))}});
  // Adds one head-office blocked day for kStoreCode: staff code and offset from the run day.
  auto head = [&](const char* staff, int d) {
    w->Insert(w->head, kBlocked, {{QStringLiteral("店舗コード"), Lit(kStoreCode)}, {QStringLiteral("従業者コード"), Lit(staff)},
                                  {QStringLiteral("禁止日"), Day(kRunDay.addDays(d))}});
  };
  head("E01", 0);
  // The duplicate row is stored once.
  head("E01", 0);
  // E55 has no conversion and is stored under its own code.
  head("E55", 0);
  // Three days before the run day: not copied.
  head("E01", -3);
  EXPECT_EQ(::reservations::WebNGDayollect(w->c(), kRunDay), 0);
  EXPECT_EQ(StoreDays(kBlocked, "禁止日", "従業者コード"), (QStringList{"0331/S01", "0401/E55", "0401/S01"}));
  EXPECT_EQ(w->env.LogTexts(), QStringList{QStringLiteral("　→WEB予約禁止の復元終了")});

  head("E01", 5);
  // The third insert loses the connection, and the store keeps its previous days.
  w->c().StoreDb().InjectFault(QStringLiteral("insert into WEB予約禁止日テーブル"), 3, 1, db::FaultKind::LostConnection);
  EXPECT_EQ(::reservations::WebNGDayollect(w->c(), kRunDay), -1);
  EXPECT_EQ(StoreDays(kBlocked, "禁止日", "従業者コード"), (QStringList{"0331/S01", "0401/E55", "0401/S01"}));
  EXPECT_TRUE(w->env.LogTexts().last().startsWith(QStringLiteral("TidepostPro(WebNGDayollect):")));
}

// Head-office days carry a time of day. The delete must still find them, or the second run would
// add them again beside the first run's rows.
TEST_P(DayRestores, WebBlockedDaysWithATimeOfDayAreFoundAgainAtEveryRun) {
  // The head office holds its days with a time of day, and one of them twice.
  auto head = [&](const char* staff, const char* at) {
    w->Insert(w->head, kBlocked, {{QStringLiteral("店舗コード"), Lit(kStoreCode)}, {QStringLiteral("従業者コード"), Lit(staff)},
                                  {QStringLiteral("禁止日"), Lit(at)}});
  };
  head("E01", "2024/04/01 10:30:00");
  head("E01", "2024/04/01 10:30:00");
  head("E55", "2024/04/02 9:00:00");
  head("E01", "2024/04/03 18:15:00");
  // Reads the store rows as "MMdd HH:mm/staff", sorted as text, so the times and the converted
  // staff codes are checked.
  auto stored = [&] {
    QStringList out;
    for (db::Recordset rs = w->Store().Execute(QStringLiteral("SELECT * FROM ") + kBlocked); !rs.Eof(); rs.MoveNext())
      out << rs.Fields(QStringLiteral("禁止日")).ToDateTime().toString(QStringLiteral("MMdd HH:mm")) + QLatin1Char('/') +
                 rs.Fields(QStringLiteral("従業者コード")).ToString();
    out.sort();
    return out;
  };
  // The duplicate 10:30 row appears once. 9:00:00 reads back as 09:00. E01 becomes S01 while E55
  // stays.
  const QStringList expected{"0401 10:30/S01", "0402 09:00/E55", "0403 18:15/S01"};
  // A second run must leave the same three rows, not six.
  for (int run = 0; run < 2; ++run) {
    EXPECT_EQ(::reservations::WebNGDayollect(w->c(), kRunDay), 0) << "run " << run;
    EXPECT_EQ(stored(), expected) << "run " << run;
  }
  EXPECT_EQ(w->env.LogTexts(), QStringList(2, QStringLiteral("　→WEB予約禁止の復元終了")));
}

// Dropping the table in the store file stops the step for both kinds. On Server the server table
// exists, yet stays empty.
TEST_P(DayRestores, WebBlockedDaysNeedTheTableInTheStoreFile) {
  w->Insert(w->head, kBlocked, {{QStringLiteral("店舗コード"), Lit(kStoreCode)}, {QStringLiteral("従業者コード"), Lit("E01")},
                                {QStringLiteral("禁止日"), Day(kRunDay)}});
  // w->file is written for both kinds, so the Server case also loses its file table here.
  w->file.Execute(QStringLiteral("DROP TABLE ") + kBlocked);
  EXPECT_EQ(::reservations::WebNGDayollect(w->c(), kRunDay), 0);
  if (GetParam() == StoreKind::Server) {
    EXPECT_EQ(w->Count(kBlocked), 0);
  }
  EXPECT_TRUE(w->env.LogTexts().isEmpty());
}

// Names the two instances File and Server.
INSTANTIATE_TEST_SUITE_P(BothStores, DayRestores, ::testing::Values(StoreKind::File, StoreKind::Server),
                         [](const auto& info) { return info.param == StoreKind::File ? "File" : "Server"; });

}  // namespace
