// The day count check (DataSendCheck) and the day confirmation
// (OrvaskCehck) on both kinds of store database.

#include "platform/db/connection.h"
#include "sales/sales_senders.h"
#include "sales/store_world.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace tpt::sales;

// These are the run day as the store and the head office key it.
const QString kDk = QStringLiteral("20240401");
const QString kDay = QStringLiteral("2024/04/01");

class DayWorld : public StoreWorld {
 public:
  using StoreWorld::StoreWorld;

  // The tests expect -1 after a completed check and 0 after a logged error.
  int Check() { return ::sales::DataSendCheck(c(), kRunDay); }
  void Confirm() { ::sales::OrvaskCehck(c(), kRunDay); }

  // Slips of the day, their lines and work steps: n of each on the store
  // side, n at the head office (the head's rows with their staff).
  void StoreSlips(int slips, int lines, int steps, const QString& day = kDk) {
    for (int i = 0; i < slips; ++i)
      Insert(Store(), QStringLiteral("売上テーブル"), {{QStringLiteral("伝票コード"), Lit(day + QStringLiteral("%1").arg(i, 4, 10, QLatin1Char('0')))}});
    for (int i = 0; i < lines; ++i)
      Insert(Store(), QStringLiteral("売上明細テーブル"),
             {{QStringLiteral("伝票コード"), Lit(day + QStringLiteral("0000"))}, {QStringLiteral("行No"), QString::number(i + 1)}});
    for (int i = 0; i < steps; ++i)
      Insert(Store(), QStringLiteral("担当者テーブル"),
             {{QStringLiteral("伝票コード"), Lit(day + QStringLiteral("0000"))}, {QStringLiteral("行No"), QString::number(i + 1)},
              {QStringLiteral("担当者コード"), Lit("S01")}});
  }
  // The staff code goes into each head-office table's own staff column. An empty staff code makes
  // those rows ones the head-office count skips.
  void HeadSlips(int slips, int lines, int steps, const QString& store = kStoreCode, const QString& staff = QStringLiteral("E01")) {
    for (int i = 0; i < slips; ++i)
      Insert(head, QStringLiteral("売上テーブル"),
             {{QStringLiteral("店舗コード"), Lit(store)},
              {QStringLiteral("伝票コード"), Lit(kDk + QStringLiteral("%1").arg(i, 4, 10, QLatin1Char('0')))},
              {QStringLiteral("主担当者コード"), Lit(staff)}});
    for (int i = 0; i < lines; ++i)
      Insert(head, QStringLiteral("売上明細テーブル"),
             {{QStringLiteral("店舗コード"), Lit(store)}, {QStringLiteral("伝票コード"), Lit(kDk + QStringLiteral("0000"))},
              {QStringLiteral("行No"), QString::number(i + 1)}, {QStringLiteral("明細担当者コード"), Lit(staff)}});
    for (int i = 0; i < steps; ++i)
      Insert(head, QStringLiteral("担当者テーブル"),
             {{QStringLiteral("店舗コード"), Lit(store)}, {QStringLiteral("伝票コード"), Lit(kDk + QStringLiteral("0000"))},
              {QStringLiteral("行No"), QString::number(i + 1)}, {QStringLiteral("社員番号"), Lit(staff)}});
  }
  // The day's rows of the daily totals, marked as given ("NULL" or "'1'").
  void DayRows(const QString& mark) {
    // The mark is raw SQL, such as NULL or '1'. The file gets the run day and the next day, and
    // the head office gets this store and the other store. A test can then see that only the run
    // day of this store changes.
    Insert(file, QStringLiteral("日次集計テーブル"), {{QStringLiteral("日付"), Lit(kDk)}, {QStringLiteral("webflg"), mark}});
    Insert(file, QStringLiteral("日次集計テーブル"), {{QStringLiteral("日付"), Lit("20240402")}, {QStringLiteral("webflg"), mark}});
    for (const QString& store : {kStoreCode, kOtherStore})
      Insert(head, QStringLiteral("日次集計テーブル"),
             {{QStringLiteral("店舗コード"), Lit(store)}, {QStringLiteral("日付"), Lit(kDay)}, {QStringLiteral("送信FLG"), mark}});
  }
  QString FileMark(const QString& day = kDk) {
    // The WHERE clause is passed inside the table argument. Several matching rows would be joined
    // with commas.
    return Dump(file, QStringLiteral("日次集計テーブル WHERE 日付 = ") + Lit(day), {QStringLiteral("webflg")}, QStringLiteral("日付")).join(',');
  }
  QString HeadMark(const QString& store = kStoreCode) {
    return Dump(head, QStringLiteral("日次集計テーブル WHERE 店舗コード = ") + Lit(store), {QStringLiteral("送信FLG")},
                QStringLiteral("日付"))
        .join(',');
  }
  // Attendance of S01 (E01 at the head office) with one flag set; a shift too.
  void Attendance(const char* flag, bool atHead = true) {
    // The store rows use staff S01. With atHead false, the head office gets neither the attendance
    // row nor the shift row.
    Insert(Store(), QStringLiteral("勤怠テーブル"),
           {{QStringLiteral("年月日"), Lit(kDay)}, {QStringLiteral("スタッフコード"), Lit("S01")}, {QString::fromUtf8(flag), QStringLiteral("1")}});
    Insert(Store(), QStringLiteral("勤怠テーブル_シフト"),
           {{QStringLiteral("年月日"), Lit(kDay)}, {QStringLiteral("スタッフコード"), Lit("S01")}});
    if (!atHead) return;
    Insert(head, QStringLiteral("勤怠テーブル"),
           {{QStringLiteral("店舗コード"), Lit(kStoreCode)}, {QStringLiteral("年月日"), Lit(kDay)}, {QStringLiteral("社員番号"), Lit("E01")},
            {QString::fromUtf8(flag), QStringLiteral("1")}});
    Insert(head, QStringLiteral("勤怠テーブル_シフト"),
           {{QStringLiteral("店舗コード"), Lit(kStoreCode)}, {QStringLiteral("年月日"), Lit(kDay)}, {QStringLiteral("社員番号"), Lit("E01")}});
  }
  void CountRecord(const QString& attendance, const QString& shifts) {
    // The two counts are raw SQL, so NULL can be passed to test a missing count.
    Insert(head, QStringLiteral("件数確認テーブル"),
           {{QStringLiteral("店舗コード"), Lit(kStoreCode)}, {QStringLiteral("日付"), Lit(kDay)},
            {QStringLiteral("勤怠件数"), attendance}, {QStringLiteral("シフト件数"), shifts}});
  }
  QStringList Lines() {
    QStringList out;
    for (const QString& t : env.LogTexts())
      if (t.contains(QStringLiteral("DataSendCheck")) || t.contains(QStringLiteral("OrvaskCehck"))) out << t;
    return out;
  }
  QString DiffLine(const QString& codeAndDetail) {
    // The text is split at its first blank. For example, "254 売上明細テーブル 40:38" becomes the prefix,
    // then 254, the message, and the day followed by "売上明細テーブル 40:38" in parentheses.
    const qsizetype blank = codeAndDetail.indexOf(QLatin1Char(' '));
    return QStringLiteral("TidepostPro(DataSendCheck):") + codeAndDetail.left(blank) +
           QStringLiteral(" データの件数が合わないため、再送信設定します。(") + kDay + QLatin1Char(' ') +
           codeAndDetail.mid(blank + 1) + QLatin1Char(')');
  }
};

class DayCheck : public ::testing::TestWithParam<StoreKind> {
 protected:
  void SetUp() override { w = std::make_unique<DayWorld>(GetParam()); }
  std::unique_ptr<DayWorld> w;
};

// Matching counts for this store's run day mark only that day's file row and that store's head
// row. The other day and the other store stay null.
TEST_P(DayCheck, EqualCountsMarkTheFileAndTheHeadOffice) {
  w->DayRows(QStringLiteral("NULL"));
  w->StoreSlips(2, 3, 2);
  w->StoreSlips(1, 1, 1, QStringLiteral("20240402"));  // another day
  w->HeadSlips(2, 3, 2);
  w->HeadSlips(1, 1, 1, kOtherStore);                   // another store
  if (GetParam() == StoreKind::Server)
    w->Insert(w->server, QStringLiteral("日次集計テーブル"), {{QStringLiteral("日付"), Lit(kDk)}});

  EXPECT_EQ(w->Check(), -1);
  EXPECT_EQ(w->FileMark(), QStringLiteral("1"));
  EXPECT_EQ(w->FileMark(QStringLiteral("20240402")), QStringLiteral("<null>"));
  EXPECT_EQ(w->HeadMark(), QStringLiteral("1"));
  EXPECT_EQ(w->HeadMark(kOtherStore), QStringLiteral("<null>"));
  // On a server store, the server's own row must keep its null mark.
  if (GetParam() == StoreKind::Server) {  // the mark lies in the store file, never on the server
    EXPECT_EQ(w->Dump(w->server, QStringLiteral("日次集計テーブル"), {QStringLiteral("webflg")}, QStringLiteral("日付")),
              QStringList{QStringLiteral("<null>")});
  }
  EXPECT_TRUE(w->Lines().isEmpty());
}

// The 40:38 line difference is reported with code 254. It clears the marks that were set before,
// but only for the run day and this store.
TEST_P(DayCheck, OneDifferenceIsLoggedAndClearsBothMarks) {
  w->DayRows(QStringLiteral("'1'"));
  w->StoreSlips(1, 40, 0);
  w->HeadSlips(1, 38, 0);
  EXPECT_EQ(w->Check(), -1);
  EXPECT_EQ(w->Lines(), QStringList{w->DiffLine(QStringLiteral("254 売上明細テーブル 40:38"))});
  EXPECT_EQ(w->FileMark(), QStringLiteral("<null>"));
  EXPECT_EQ(w->HeadMark(), QStringLiteral("<null>"));
  EXPECT_EQ(w->FileMark(QStringLiteral("20240402")), QStringLiteral("1"));
  EXPECT_EQ(w->HeadMark(kOtherStore), QStringLiteral("1"));
}

// Head-office rows without staff are not counted there; the store counts
// every row (of its steps those with a staff code).
TEST_P(DayCheck, TheLastOfSeveralDifferencesIsLogged) {
  // The codes run from 255 for slips through 254 for lines to 253 for steps. When several tables
  // differ, only the last one checked is logged: in the second case slips and lines both differ,
  // and 254 is logged.
  struct Case {
    int slips, lines, steps;          // store
    int headSlips, headLines, headSteps;
    const char* staff;                // of the head office's rows
    const char* expected;
  } cases[] = {
      {2, 1, 1, 1, 1, 1, "E01", "255 売上テーブル 2:1"},
      {2, 2, 1, 1, 1, 1, "E01", "254 売上明細テーブル 2:1"},
      {2, 2, 3, 1, 1, 1, "E01", "253 担当者テーブル 3:1"},
      {1, 1, 1, 1, 1, 1, "", "253 担当者テーブル 1:0"},
  };
  for (const Case& k : cases) {
    DayWorld world(GetParam());
    world.DayRows(QStringLiteral("'1'"));
    world.StoreSlips(k.slips, k.lines, k.steps);
    world.HeadSlips(k.headSlips, k.headLines, k.headSteps, kStoreCode, QString::fromUtf8(k.staff));
    EXPECT_EQ(world.Check(), -1);
    EXPECT_EQ(world.Lines(), QStringList{world.DiffLine(QString::fromUtf8(k.expected))}) << k.expected;
    EXPECT_EQ(world.HeadMark(), QStringLiteral("<null>"));
  }
}

// The extra store step has an empty staff code. If it were counted, the store would have two steps
// against the head office's one and the mark would not be set.
TEST_P(DayCheck, StepsWithoutStaffCodeAreNotCountedInTheStore) {
  w->DayRows(QStringLiteral("NULL"));
  w->StoreSlips(1, 1, 1);
  w->Insert(w->Store(), QStringLiteral("担当者テーブル"),
            {{QStringLiteral("伝票コード"), Lit(kDk + QStringLiteral("0000"))}, {QStringLiteral("行No"), QStringLiteral("9")},
             {QStringLiteral("担当者コード"), Lit("")}});
  w->HeadSlips(1, 1, 1);
  EXPECT_EQ(w->Check(), -1);
  EXPECT_EQ(w->HeadMark(), QStringLiteral("1"));
}

TEST_P(DayCheck, AttendanceShiftsAndTheCountRecordOnlyForRafuten) {
  // Only the second catalog checks attendance, shifts and the count record. The first case shows
  // that no checks are made for the other catalog.
  struct Case {
    const char* catalog;
    bool record;        // the head office's count record
    bool nullShifts;    // with シフト件数 Null
    bool headAttendance;
    const char* expected;  // "" when the counts agree
  } cases[] = {
      {"TESTHQ", false, false, false, ""},
      {"ラフテン本社DB", true, false, true, ""},
      {"ラフテン本社DB", false, false, true, "250 件数確認レコードなし"},
      {"ラフテン本社DB", true, true, true, "250 勤怠もしくはシフト件数が取得できない。"},
      {"ラフテン本社DB", true, false, false, "251 勤怠テーブル_シフト 1:0"},
  };
  for (const Case& k : cases) {
    DayWorld world(GetParam());
    world.c().HeadDbName = QString::fromUtf8(k.catalog);
    world.DayRows(QStringLiteral("NULL"));
    world.Attendance("月１_２", k.headAttendance);  // the check counts 月１_２
    if (k.record) world.CountRecord(QStringLiteral("1"), k.nullShifts ? QStringLiteral("NULL") : QStringLiteral("1"));
    EXPECT_EQ(world.Check(), -1);
    const QString expected = QString::fromUtf8(k.expected);
    EXPECT_EQ(world.Lines(), expected.isEmpty() ? QStringList{} : QStringList{world.DiffLine(expected)}) << k.catalog << k.expected;
    EXPECT_EQ(world.HeadMark(), expected.isEmpty() ? QStringLiteral("1") : QStringLiteral("<null>")) << k.expected;
  }
}

TEST_P(DayCheck, StartAndEndLinesOnlyForTheirCatalogs) {
  // The start and end lines are expected for the first two catalogs and not for the last.
  for (const char* catalog : {"ドルベナ本社", "携帯確認本社X", "TESTHQ"}) {
    DayWorld world(GetParam());
    world.c().HeadDbName = QString::fromUtf8(catalog);
    world.DayRows(QStringLiteral("NULL"));
    EXPECT_EQ(world.Check(), -1);
    const QStringList traced{QStringLiteral("TidepostPro(DataSendCheck):　データ件数チェック開始"),
                             QStringLiteral("TidepostPro(DataSendCheck):　データ件数チェック終了")};
    EXPECT_EQ(world.Lines(), QString::fromUtf8(catalog) == QLatin1String("TESTHQ") ? QStringList{} : traced) << catalog;
  }
}

TEST_P(DayCheck, AnErrorIsLoggedAndGivesZero) {
  // A failed read: no mark written.
  w->DayRows(QStringLiteral("'1'"));
  w->c().cnHead.InjectFault(QStringLiteral("FROM 売上明細テーブル"), 1, 1, db::FaultKind::GeneralFailure);
  // The failed head-office read is logged with its statement, and the file mark of '1' stays as it
  // was.
  EXPECT_EQ(w->Check(), 0);
  ASSERT_EQ(w->Lines().size(), 1);
  EXPECT_TRUE(w->Lines()[0].startsWith(QStringLiteral("TidepostPro(DataSendCheck):"))) << w->Lines()[0].toStdString();
  EXPECT_TRUE(w->Lines()[0].contains(QStringLiteral("and 明細担当者コード <> ''"))) << w->Lines()[0].toStdString();
  EXPECT_EQ(w->FileMark(), QStringLiteral("1"));

  // A failed head-office mark: the file's mark is already written. (The log
  // line doubles apostrophes.)
  DayWorld world(GetParam());
  world.DayRows(QStringLiteral("NULL"));
  world.c().cnHead.InjectFault(QStringLiteral("送信FLG"), 1, 1, db::FaultKind::GeneralFailure);
  EXPECT_EQ(world.Check(), 0);
  // The file row is marked before the head-office update, so the file mark remains after that
  // update fails.
  EXPECT_EQ(world.FileMark(), QStringLiteral("1"));
  EXPECT_EQ(world.HeadMark(), QStringLiteral("<null>"));
  ASSERT_EQ(world.Lines().size(), 1);
  EXPECT_TRUE(world.Lines()[0].endsWith(QStringLiteral("送信FLG = ''1'' where 店舗コード=''0000123456'' and 日付=''2024/04/01'' ;")))
      << world.Lines()[0].toStdString();
}

// --- the day confirmation ---------------------------------------------------

QStringList Confirmed(DayWorld& w) {
  // This dumps one row per store, ordered by store code.
  return w.Dump(w.head, QStringLiteral("日次確認テーブル"),
                {QStringLiteral("店舗コード"), QStringLiteral("担当者"), QStringLiteral("勤怠"), QStringLiteral("勤怠シフト"),
                 QStringLiteral("売上"), QStringLiteral("売上明細"), QStringLiteral("現金"), QStringLiteral("カード"),
                 QStringLiteral("売上合計")},
                QStringLiteral("店舗コード"));
}

TEST_P(DayCheck, ConfirmationInsertsZerosThenUpdatesTheDay) {
  w->Insert(w->head, QStringLiteral("日次確認テーブル"),
            {{QStringLiteral("店舗コード"), Lit(kOtherStore)}, {QStringLiteral("日付"), Lit(kDay)}, {QStringLiteral("担当者"), QStringLiteral("7")}});
  // The first confirmation of an empty day inserts a row of zeros for this store. The other
  // store's row keeps its values and nulls.
  w->Confirm();
  EXPECT_EQ(Confirmed(*w), (QStringList{QStringLiteral("0000123456|0|0|0|0|0|0|0|0"), QStringLiteral("0000999999|7|<null>|<null>|<null>|<null>|<null>|<null>|<null>")}));

  // Half sums go to the even neighbour; 月１_２ alone is no attendance.
  w->Insert(w->Store(), QStringLiteral("売上テーブル"),
            {{QStringLiteral("伝票コード"), Lit("202404010001")}, {QStringLiteral("現金"), QStringLiteral("1000.25")}, {QStringLiteral("カード"), QStringLiteral("1.25")}});
  w->Insert(w->Store(), QStringLiteral("売上テーブル"),
            {{QStringLiteral("伝票コード"), Lit("202404010002")}, {QStringLiteral("現金"), QStringLiteral("1.25")}, {QStringLiteral("カード"), QStringLiteral("2.25")}});
  w->Insert(w->Store(), QStringLiteral("売上テーブル"),
            {{QStringLiteral("伝票コード"), Lit("202404020001")}, {QStringLiteral("現金"), QStringLiteral("50")}});
  w->Insert(w->Store(), QStringLiteral("売上明細テーブル"),
            {{QStringLiteral("伝票コード"), Lit("202404010001")}, {QStringLiteral("行No"), QStringLiteral("1")},
             {QStringLiteral("主技術者分配額"), QStringLiteral("0.5")}, {QStringLiteral("明細者分配額"), QStringLiteral("2")}});
  // These are three steps with staff, and the 出社 attendance with its shift exists only in the
  // store.
  w->StoreSlips(0, 0, 3);
  w->Attendance("出社", false);
  w->Insert(w->Store(), QStringLiteral("勤怠テーブル"),
            {{QStringLiteral("年月日"), Lit(kDay)}, {QStringLiteral("スタッフコード"), Lit("S02")}, {QStringLiteral("月１_２"), QStringLiteral("1")}});
  w->Confirm();
  // The day has two slips; the third is on another day. Cash adds to 1001.5 and becomes 1002, card
  // adds to 3.5 and becomes 4, and the line's two shares add to 2.5 and become 2. Attendance is 1,
  // since S02 has only 月１_２.
  EXPECT_EQ(Confirmed(*w)[0], QStringLiteral("0000123456|3|1|1|2|1|1002|4|2"));
  // There are still two rows, so the second confirmation updated this store's row instead of
  // inserting another.
  EXPECT_EQ(w->Count(w->head, QStringLiteral("日次確認テーブル")), 2);
  EXPECT_TRUE(w->Lines().isEmpty());
}

TEST_P(DayCheck, ConfirmationErrorAtTheHeadOfficeIsLogged) {
  w->DropTable(StoreWorld::Side::StoreDb, QStringLiteral("勤怠テーブル_シフト"));  // a failed read counts 0
  w->c().cnHead.InjectFault(QStringLiteral("Insert Into 日次確認テーブル"), 1, 1, db::FaultKind::GeneralFailure);
  w->Confirm();
  // The failed insert leaves no row, and its statement appears in the log with the apostrophes
  // doubled.
  EXPECT_EQ(w->Count(w->head, QStringLiteral("日次確認テーブル")), 0);
  ASSERT_EQ(w->Lines().size(), 1);
  EXPECT_TRUE(w->Lines()[0].startsWith(QStringLiteral("TidepostPro(OrvaskCehck):")));
  EXPECT_TRUE(w->Lines()[0].endsWith(QStringLiteral("VALUES(''0000123456'', ''2024/04/01'', 0, 0, 0, 0, 0, 0, 0, 0)")))
      << w->Lines()[0].toStdString();
}

// Every test in the suite runs once on a file store and once on a server store.
INSTANTIATE_TEST_SUITE_P(Kinds, DayCheck, ::testing::Values(StoreKind::File, StoreKind::Server),
                         [](const auto& info) { return KindName(info.param); });

}  // namespace
