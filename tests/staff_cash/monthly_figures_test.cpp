// The monthly figures uploads: FMRCollect, KaMstCollect (with its choice of
// the fiscal year) and MMemDataCollect, on both kinds of store.

#include "platform/db/connection.h"
#include "shell/staff_number_fixup.h"
#include "staff_cash/staff_cash_senders.h"
#include "staff_cash/staff_cash_world.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace tpt::staff_cash;

// Builds a QString from UTF-8 bytes, so the Japanese names keep their characters.
QString S(const char* t) { return QString::fromUtf8(t); }
// FMR figures, income, expense, monthly head count and the staff link table, all checked on the
// head side.
const QString kFmr = S("月別FMR集計テーブル");
const QString kIncome = S("損益売上テーブル");
const QString kExpense = S("損益支出テーブル");
const QString kHeads = S("月在籍従業者テーブル");
const QString kLink = S("店舗従業者テーブル");

// Renders a value as text with "<null>" for a null, keeping a null apart from an empty string and
// from 0.
std::string Text(const db::Value& v) { return v.IsNull() ? "<null>" : v.ToString().toStdString(); }

// --- the fiscal year ------------------------------------------------------------

struct WindowCase {
  // Label printed with a failing case.
  const char* name;
  // Closing month passed to KaMstWindow.
  int closing;
  // The date to place, and the fiscal year's start date.
  QDate day, yearStart;
  // Expected first and last months of the window, as yyyymm.
  const char* first;
  const char* last;
  // Whether the window is the year before the one holding yearStart.
  bool previous;
};

TEST(KaMstWindow, FiscalYearOfTheDate) {
  // Example: closing 3, day 2024/04/10 and start 2024/04/15. The day falls before the start, so
  // the window is the previous year, 202304 to 202403, with previous set. On 04/20 the window is
  // 202404 to 202503.
  const WindowCase cases[] = {
      {"may_in_current_year", 3, {2024, 5, 10}, {2024, 4, 1}, "202404", "202503", false},
      {"march_after_start_moved", 3, {2024, 3, 20}, {2024, 4, 1}, "202304", "202403", true},
      {"april_before_late_start", 3, {2024, 4, 10}, {2024, 4, 15}, "202304", "202403", true},
      {"april_after_start", 3, {2024, 4, 20}, {2024, 4, 15}, "202404", "202503", false},
      {"closing_december", 12, {2024, 7, 1}, {2024, 1, 1}, "202401", "202412", false},
      {"closing_december_before_start", 12, {2024, 12, 31}, {2025, 1, 1}, "202401", "202412", true},
      {"closing_june_in_june", 6, {2024, 6, 30}, {2023, 7, 1}, "202307", "202406", false},
  };
  for (const WindowCase& k : cases) {
    // Month(0) and Month(11) are the window's first and twelfth months.
    const staff_cash::FiscalWindow w = staff_cash::KaMstWindow(k.closing, k.day, k.yearStart);
    EXPECT_EQ(w.Month(0), S(k.first)) << k.name;
    EXPECT_EQ(w.Month(11), S(k.last)) << k.name;
    EXPECT_EQ(w.previous, k.previous) << k.name;
  }
  // CalendarMonth maps an index to a calendar month. From April, index 0 is 4 and index 8 is 12,
  // and index 9 wraps to 1.
  const staff_cash::FiscalWindow w = staff_cash::KaMstWindow(3, {2024, 5, 10}, {2024, 4, 1});
  EXPECT_EQ(w.CalendarMonth(0), 4);
  EXPECT_EQ(w.CalendarMonth(8), 12);
  EXPECT_EQ(w.CalendarMonth(9), 1);
}

// Parameterised on StoreKind, so each upload runs against both kinds of store.
class Figures : public ::testing::TestWithParam<StoreKind> {
 protected:
  // A fresh World per test, so no rows, clock or injected faults carry over.
  void SetUp() override { w = std::make_unique<World>(GetParam()); }
  // The log joined by newlines, printed when an upload unexpectedly fails.
  std::string HeadLog() { return w->Log().join(QLatin1Char('\n')).toStdString(); }
  std::unique_ptr<World> w;
};

// --- FMRCollect -----------------------------------------------------------------

Row Fmr(const char* staff, const char* month, const Row& over = {}) {
  // Default FMR row for one staff code and month. Counts and rates go in as raw SQL text, so
  // kNullLit can replace any of them.
  Row r{{S("従業者コード"), Lit(staff)}, {S("集計年月"), Lit(month)}, {S("総人数"), S("12")},
        {S("客単価"), S("4500.5")},     {S("平均売上額"), S("3000")},   {S("平均来店回数"), S("1.5")},
        {S("エリア_人数_A"), S("3")},    {S("エリア_率_A"), S("0.25")}, {S("再来店率"), S("0.5")},
        {S("新規再来店率"), S("0.75")}};
  // Each entry of over replaces the default of the same key or adds a further column.
  for (auto it = over.begin(); it != over.end(); ++it) r.insert(it.key(), it.value());
  return r;
}

TEST_P(Figures, FmrSendsThisMonthAndTheTwoBefore) {
  // Sets the clock to January 2024, so the months sent are 202401, 202312 and 202311, across the
  // year boundary.
  w->env.SetNow(QDateTime(QDate(2024, 1, 15), QTime(9, 0)));
  // 202310 is also stored, but it lies outside the three months and is not sent.
  for (const char* m : {"202401", "202312", "202311", "202310"}) w->Insert(w->Store(), kFmr, Fmr("S01", m));
  // S09 has no staff number, and its figures are null.
  w->Insert(w->Store(), kFmr, Fmr("S01", "202312", {{S("従業者コード"), Lit("S09")}, {S("総人数"), kNullLit},
                                                   {S("客単価"), kNullLit}, {S("再来店率"), kNullLit},
                                                   {S("エリア_人数_B"), kNullLit}}));
  // The head's E01 row for 202401, 総人数 1, is overwritten with the store's 12.
  Row old = Fmr("E01", "202401", {{S("総人数"), S("1")}});
  w->Head(kFmr, old);
  // 202309 lies outside the months sent and is kept.
  Row kept = Fmr("E01", "202309");
  w->Head(kFmr, kept);
  ASSERT_EQ(staff_cash::FMRCollect(w->c()), 0) << HeadLog();
  EXPECT_EQ(w->Count(w->head, kFmr), 5);  // three months of E01, S09 (unknown code), and 202309
  db::Recordset jan = w->One(w->head, kFmr, S("従業者コード = 'E01' and 集計年月 = '202401'"));
  EXPECT_EQ(Text(jan.Fields(S("総人数"))), "12");
  EXPECT_EQ(Text(jan.Fields(S("客単価"))), "4500.5");
  db::Recordset unknown = w->One(w->head, kFmr, S("従業者コード = 'S09'"));
  // The nulls of S09 arrive as 0, unlike the petty-cash uploads, where nulls stay null.
  EXPECT_EQ(Text(unknown.Fields(S("総人数"))), "0");
  EXPECT_EQ(Text(unknown.Fields(S("客単価"))), "0");
  EXPECT_EQ(Text(unknown.Fields(S("再来店率"))), "0");
  EXPECT_EQ(Text(unknown.Fields(S("エリア_人数_B"))), "0");
  EXPECT_EQ(w->Count(w->head, kFmr, S("集計年月 = '202310'")), 0);
}

// With BELIS, an uploaded row whose code the link maps elsewhere is renamed, replacing the head
// row it would collide with.
TEST_P(Figures, FmrFixupRenamesOverTheRowsItWouldCollideWith) {
  w->c().CompanyTag = S("BELIS");
  w->env.SetNow(QDateTime(QDate(2024, 4, 15), QTime(9, 0)));
  // The store has no number for S07; the link maps S07 to E07. The head office
  // holds an older E07 row of April (which collides) and one of January
  // (which stays).
  w->Insert(w->Store(), S("従業者マスタ"), {{S("従業者コード"), Lit("S07")}});
  // The store row is for S07, April 2024, 総人数 12.
  w->Insert(w->Store(), kFmr, Fmr("S07", "202404"));
  w->Head(kLink, {{S("従業者コード"), Lit("S07")}, {S("社員番号"), Lit("E07")}});
  w->Head(kFmr, Fmr("E07", "202404", {{S("総人数"), S("1")}}));
  w->Head(kFmr, Fmr("E07", "202401", {{S("総人数"), S("2")}}));
  ASSERT_EQ(staff_cash::FMRCollect(w->c()), 0) << HeadLog();
  // No row is left under S07 itself.
  EXPECT_EQ(w->Count(w->head, kFmr, S("従業者コード = 'S07'")), 0);
  // The April E07 row now holds the store's 12, in place of the older 1.
  EXPECT_EQ(Text(w->One(w->head, kFmr, S("従業者コード = 'E07' and 集計年月 = '202404'")).Fields(S("総人数"))), "12");
  // The January E07 row lies outside the months sent and keeps 2.
  EXPECT_EQ(Text(w->One(w->head, kFmr, S("従業者コード = 'E07' and 集計年月 = '202401'")).Fields(S("総人数"))), "2");
}

TEST_P(Figures, FmrFailureAfterTheDeleteKeepsTheHeadOffice) {
  w->Insert(w->Store(), kFmr, Fmr("S01", "202404"));
  w->Head(kFmr, Fmr("E01", "202404", {{S("総人数"), S("1")}}));
  const auto before = w->Snapshot(w->head, kFmr);
  // Arms an insert fault on the head's FMR table.
  w->c().cnHead.InjectFault(S("insert into 月別FMR集計テーブル"), 1, 1, db::FaultKind::GeneralFailure);
  EXPECT_EQ(staff_cash::FMRCollect(w->c()), -1);
  // The head equals the snapshot, so the deletion of the month's rows is not kept either.
  EXPECT_EQ(w->Snapshot(w->head, kFmr), before);
  const QStringList log = w->Log();
  ASSERT_EQ(log.size(), 1);
  EXPECT_TRUE(log[0].startsWith(S("TidepostPro(FMRCollect):"))) << log[0].toStdString();
  // The log holds the per-month select, with quotes doubled, followed by the failing insert.
  EXPECT_TRUE(log[0].contains(S(" SELECT  * FROM 月別FMR集計テーブル WHERE 集計年月=''202404'' ;insert into 月別FMR集計テーブル (")))
      << log[0].toStdString();
}

// --- KaMstCollect ---------------------------------------------------------------

class Accounts : public Figures {
 protected:
  // Gives the store a closing month of 3 and a year starting 2024/04/01, with eight account codes.
  // For each code and month m, KAMO_KIN m is 1000+m and KAMO_ZEN m is 2000+m.
  void SetUp() override {
    Figures::SetUp();
    // Clears the table first, so the single row inserted next is the one read.
    w->Store().Execute(S("delete from 管理テーブル"));
    w->Insert(w->Store(), S("管理テーブル"), {{S("決算月"), S("3")}, {S("年度開始日"), Lit("2024/04/01")}});
    for (const char* code : {"101", "102", "201", "299", "400", "401", "402", "500"}) {
      Row r{{S("科目コード"), Lit(code)}, {S("科目名"), Lit(QStringLiteral("acc ") + S(code))}};
      for (int m = 1; m <= 12; ++m) {
        r.insert(S("KAMO_KIN") + QString::number(m), QString::number(1000 + m));
        r.insert(S("KAMO_ZEN") + QString::number(m), QString::number(2000 + m));
      }
      w->Insert(w->Store(), S("科目マスタ"), r);
    }
  }
};

TEST_P(Accounts, IncomeAndExpensesOfTheFiscalYear) {
  w->Head(kIncome, {{S("年月"), Lit("202404")}, {S("科目コード1"), Lit("old")}});
  w->Head(kExpense, {{S("年月"), Lit("202503")}, {S("科目コード"), Lit("499")}});
  w->Head(kExpense, {{S("年月"), Lit("202504")}, {S("科目コード"), Lit("499")}});  // next year: kept
  QString date = S("2024/05/10");
  // The date 2024/05/10 places the window at 202404 to 202503, the current year.
  ASSERT_EQ(staff_cash::KaMstCollect(w->c(), date), 0) << HeadLog();
  // One income row per month of the window.
  EXPECT_EQ(w->Count(w->head, kIncome), 12);
  db::Recordset apr = w->One(w->head, kIncome, S("年月 = '202404'"));
  EXPECT_EQ(Text(apr.Fields(S("科目コード1"))), "101");
  // Code 101's April amount is KAMO_KIN4, 1000+4 = 1004.
  EXPECT_EQ(Text(apr.Fields(S("金額1"))), "1004");
  EXPECT_EQ(Text(apr.Fields(S("科目コード7"))), "<null>");  // the store has no 202
  EXPECT_EQ(Text(apr.Fields(S("科目コード5"))), "<null>");  // nor 199
  // Slot 10 holds code 299's name.
  EXPECT_EQ(Text(apr.Fields(S("科目名10"))), "acc 299");
  // March 2025 reads KAMO_KIN3, so code 102 gives 1003.
  EXPECT_EQ(Text(w->One(w->head, kIncome, S("年月 = '202503'")).Fields(S("金額2"))), "1003");
  // Expenses: 401 and 402 (400 is a heading), twelve months each.
  EXPECT_EQ(w->Count(w->head, kExpense, S("年月 <= '202503'")), 24);
  // The 202503 row of 499 is deleted with the window, while the 202504 row stays.
  EXPECT_EQ(w->Count(w->head, kExpense, S("科目コード = '499'")), 1);
  // January reads KAMO_KIN1, which is 1001.
  EXPECT_EQ(Text(w->One(w->head, kExpense, S("年月 = '202501' and 科目コード = '402'")).Fields(S("金額"))), "1001");
}

TEST_P(Accounts, PreviousYearColumnsAndEmptyDate) {
  w->env.SetNow(QDateTime(QDate(2024, 3, 20), QTime(8, 5)));
  QString date;
  // An empty date is filled from the clock.
  ASSERT_EQ(staff_cash::KaMstCollect(w->c(), date), 0) << HeadLog();
  // The filled date has an hour without a leading zero.
  EXPECT_EQ(date, S("2024/03/20 8:05:00"));
  // Day 3/20 lies before the 4/1 start, so the window is 202304 to 202403. It reads KAMO_ZEN:
  // April of code 101 gives 2004.
  EXPECT_EQ(Text(w->One(w->head, kIncome, S("年月 = '202304'")).Fields(S("金額1"))), "2004");
  // No month past 202403 is sent.
  EXPECT_EQ(w->Count(w->head, kIncome, S("年月 > '202403'")), 0);
}

TEST_P(Accounts, ClosingInDecember) {
  // Closing 12 with a start of 2024/01/01 places 2024/07/01 in 202401 to 202412.
  w->Store().Execute(S("update 管理テーブル set 決算月 = 12, 年度開始日 = '2024/01/01'"));
  w->Head(kExpense, {{S("年月"), Lit("202312")}, {S("科目コード"), Lit("499")}});
  QString date = S("2024/07/01");
  ASSERT_EQ(staff_cash::KaMstCollect(w->c(), date), 0) << HeadLog();
  EXPECT_EQ(w->Count(w->head, kIncome, S("年月 >= '202401' and 年月 <= '202412'")), 12);
  // The 202312 row of 499 lies outside the window and is kept.
  EXPECT_EQ(w->Count(w->head, kExpense, S("科目コード = '499'")), 1);
}

TEST_P(Accounts, NullAmountArrivesAsNull) {
  // Clears May for codes 101 and 401.
  w->Store().Execute(S("update 科目マスタ set KAMO_KIN5 = NULL where 科目コード in ('101', '401')"));
  QString date = S("2024/05/10");
  ASSERT_EQ(staff_cash::KaMstCollect(w->c(), date), 0) << HeadLog();
  // A null May amount arrives as null in both the income and the expense rows.
  EXPECT_EQ(Text(w->One(w->head, kIncome, S("年月 = '202405'")).Fields(S("金額1"))), "<null>");
  EXPECT_EQ(Text(w->One(w->head, kExpense, S("年月 = '202405' and 科目コード = '401'")).Fields(S("金額"))), "<null>");
}

TEST_P(Accounts, FailureAfterTheDeleteKeepsTheHeadOffice) {
  w->Head(kIncome, {{S("年月"), Lit("202404")}, {S("科目コード1"), Lit("old")}});
  w->Head(kExpense, {{S("年月"), Lit("202406")}, {S("科目コード"), Lit("499")}});
  const auto income = w->Snapshot(w->head, kIncome);
  const auto expense = w->Snapshot(w->head, kExpense);
  // Arms a fault on the expense insert, which comes after the income rows are written.
  w->c().cnHead.InjectFault(S("insert into 損益支出テーブル"), 3, 1, db::FaultKind::GeneralFailure);
  QString date = S("2024/05/10");
  EXPECT_EQ(staff_cash::KaMstCollect(w->c(), date), -1);
  // Both tables equal their snapshots, so the income rows of the same failed run are not kept
  // either.
  EXPECT_EQ(w->Snapshot(w->head, kIncome), income);
  EXPECT_EQ(w->Snapshot(w->head, kExpense), expense);
  const QStringList log = w->Log();
  ASSERT_EQ(log.size(), 1);
  EXPECT_TRUE(log[0].startsWith(S("TidepostPro(KaMstCollect):"))) << log[0].toStdString();
  // The log shows the expense select, codes like 4% but not like %00, run into the failing insert.
  EXPECT_TRUE(log[0].contains(S("like ''4%'' and 科目コード not like ''%00'' ;insert into 損益支出テーブル ( 年月, 店舗コード,")))
      << log[0].toStdString();
}

// A store without a closing month: invalid use of Null, nothing sent (not the
// months of a fiscal year closing in December).
TEST_P(Accounts, NullClosingMonthSendsNothing) {
  // With a null closing month the call returns -1, the head keeps its rows, and the log carries
  // the engine's invalid-use-of-Null message after the control-table select.
  w->Store().Execute(S("update 管理テーブル set 決算月 = NULL"));
  w->Head(kIncome, {{S("年月"), Lit("202404")}, {S("科目コード1"), Lit("old")}});
  const auto income = w->Snapshot(w->head, kIncome);
  QString date = S("2024/05/10");
  EXPECT_EQ(staff_cash::KaMstCollect(w->c(), date), -1);
  EXPECT_EQ(w->Snapshot(w->head, kIncome), income);
  EXPECT_EQ(w->Count(w->head, kExpense), 0);
  EXPECT_EQ(w->Log(), QStringList{S("TidepostPro(KaMstCollect):Null の使い方が不正です。select * from 管理テーブル")});
}

// --- MMemDataCollect ------------------------------------------------------------

TEST_P(Figures, HeadCountInsertedUpdatedOrLeftAlone) {
  const QDate day(2024, 4, 20);
  // With no store row the call returns 0 and writes nothing.
  ASSERT_EQ(staff_cash::MMemDataCollect(w->c(), day), 0);  // no store row
  EXPECT_EQ(w->Count(w->head, kHeads), 0);
  // The first store row for 202404 is inserted at the head with 7.
  w->Insert(w->Store(), kHeads, {{S("摘要年月"), Lit("202404")}, {S("人数"), S("7")}});
  ASSERT_EQ(staff_cash::MMemDataCollect(w->c(), day), 0) << HeadLog();
  EXPECT_EQ(Text(w->One(w->head, kHeads, S("摘要年月 = '202404'")).Fields(S("人数"))), "7");
  // A changed store count, 8, updates the head row.
  w->Store().Execute(S("update 月在籍従業者テーブル set 人数 = 8"));
  ASSERT_EQ(staff_cash::MMemDataCollect(w->c(), day), 0) << HeadLog();
  EXPECT_EQ(Text(w->One(w->head, kHeads, S("摘要年月 = '202404'")).Fields(S("人数"))), "8");
  // Once the head row is marked by hand as 10, the store's 9 is not applied.
  w->head.Execute(S("update 月在籍従業者テーブル set 人数 = '10', 手動更新 = '1'"));
  w->Store().Execute(S("update 月在籍従業者テーブル set 人数 = 9"));
  ASSERT_EQ(staff_cash::MMemDataCollect(w->c(), day), 0) << HeadLog();
  EXPECT_EQ(Text(w->One(w->head, kHeads, S("摘要年月 = '202404'")).Fields(S("人数"))), "10");
  // Any statement naming the table on the head connection fails.
  w->c().cnHead.InjectFault(S("月在籍従業者テーブル"), 1, 1, db::FaultKind::GeneralFailure);
  EXPECT_EQ(staff_cash::MMemDataCollect(w->c(), day), -1);
  const QStringList log = w->Log();
  ASSERT_EQ(log.size(), 1);
  EXPECT_TRUE(log[0].startsWith(S("TidepostPro(MMemDataCollect):"))) << log[0].toStdString();
  // The log ends with the head select, then the row lookup by month and store code.
  EXPECT_TRUE(log[0].endsWith(S(" SELECT  * FROM 月在籍従業者テーブル WHERE 摘要年月=''202404'';select * FROM "
                                "月在籍従業者テーブル WHERE 摘要年月=''202404'' AND 店舗コード=''0000123456''")))
      << log[0].toStdString();
}

// Each Figures test runs for both store kinds and is named by KindName of the kind.
INSTANTIATE_TEST_SUITE_P(Stores, Figures, ::testing::Values(StoreKind::File, StoreKind::Server),
                         [](const auto& i) { return KindName(i.param); });
// The Accounts tests run separately, for both kinds, each kind with its own SetUp.
INSTANTIATE_TEST_SUITE_P(Stores, Accounts, ::testing::Values(StoreKind::File, StoreKind::Server),
                         [](const auto& i) { return KindName(i.param); });

}  // namespace
