// The six cash-table restores (bank deposits, change float, the day's last
// register money, cash counts, base money, closings) on both kinds of store.

#include "platform/db/connection.h"
#include "staff_cash/staff_cash_restores.h"
#include "staff_cash/staff_cash_world.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <memory>
#include <vector>

namespace {

using namespace tpt::staff_cash;

// The three row shapes the six cash tables use.
enum class Layout { Count, BaseFund, DayClose };

struct CashStep {
  const char* name;
  // Each step takes the shared settings and the run day, and returns 0 or -1.
  int (*run)(shell::Common&, const QDate&);
  const char* store;
  // The base money step reads a head-office table of another name.
  const char* head;
  // The column compared with the run day, both in the head-office read and in the store delete.
  const char* window;
  Layout layout;
  const char* endLine;  // nullptr: the step ends with its status text
};

// Tests pick single steps by index: 0, 1 and 3 for the failure cases, 4 and 5 for the probe.
const std::vector<CashStep> kSteps = {
    {"(GinkoZankinCollect):", staff_cash::GinkoZankinCollect, "銀行入金額テーブル", "銀行入金額テーブル",
     "更新日時", Layout::Count, "　→銀行入金額の復元終了"},
    {"(RejiTuriZankinCollect):", staff_cash::RejiTuriZankinCollect, "レジつり銭準備金テーブル",
     "レジつり銭準備金テーブル", "更新日時", Layout::Count, "　→レジ釣銭準備金の復元終了"},
    {"(TodayLastRejiZankinCollect):", staff_cash::TodayLastRejiZankinCollect, "当日最終レジ金テーブル",
     "当日最終レジ金テーブル", "更新日時", Layout::Count, nullptr},
    {"(NyusyukinZankinCollect):", staff_cash::NyusyukinZankinCollect, "入出金現金計算テーブル",
     "入出金現金計算テーブル", "更新日時", Layout::Count, "　→入出金現金計算の復元終了"},
    {"(MotokinKanriCollect):", staff_cash::MotokinKanriCollect, "元金管理テーブル", "元金管理テーブル2", "登録日",
     Layout::BaseFund, "　→元金管理の復元終了"},
    {"(ShimeKanryoCollect):", staff_cash::ShimeKanryoCollect, "締め完了テーブル", "締め完了テーブル", "日付",
     Layout::DayClose, "　→締めの復元終了"},
};

// The status that the day's last register money step leaves in the head office's 処理中テーブル instead
// of an end line.
const QString kStatusText = QStringLiteral("　→当日レジ金テーブル収集(2024/04/01)");

QString U(const char* s) { return QString::fromUtf8(s); }
// A quoted date-time with seconds, as the window columns hold it.
QString Stamp(const QDateTime& t) { return Lit(t.toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"))); }
// A moment offset by days from kRunDay. With no time given it is midnight, so Day(0) is the first
// moment of the window.
QDateTime Day(int offset, int h = 0, int m = 0, int s = 0) {
  return QDateTime(kRunDay.addDays(offset), QTime(h, m, s));
}

// The column that tells the rows of a test apart.
QString MarkColumn(Layout l) { return l == Layout::DayClose ? QStringLiteral("処理0") : QStringLiteral("1円"); }

// A row whose window column holds when, told apart by mark.
Row MakeRow(Layout layout, int mark, const QDateTime& when) {
  // Count rows keep the date alone in 登録日 and the window moment in 更新日時; the other two shapes put
  // the moment in their window column.
  Row r;
  switch (layout) {
    case Layout::Count:
      r = {{QStringLiteral("登録日"), Lit(when.date().toString(QStringLiteral("yyyy/MM/dd")))},
           {QStringLiteral("行No"), QString::number(mark)},
           {QStringLiteral("登録金額"), QStringLiteral("1234.5678")},
           {QStringLiteral("[5000枚]"), QStringLiteral("3")},
           {QStringLiteral("更新日時"), Stamp(when)}};
      break;
    case Layout::BaseFund:
      r = {{QStringLiteral("登録日"), Stamp(when)},
           {QStringLiteral("登録金額"), QStringLiteral("1234.5678")},
           {QStringLiteral("[5000枚]"), QStringLiteral("3")},
           {QStringLiteral("登録者コード"), Lit("E01")}};
      break;
    case Layout::DayClose:
      // [処理1] holds a doubled quote, so the stored text is it's and the restore must carry a quote
      // through.
      r = {{QStringLiteral("日付"), Stamp(when)}, {QStringLiteral("[処理1]"), Lit("it''s")},
           {QStringLiteral("[処理15]"), Lit("1")}};
      break;
  }
  const QString mc = QLatin1Char('[') + MarkColumn(layout) + QLatin1Char(']');
  // The DayClose mark is text and so quoted; the others are numbers. Queries on the mark must
  // match this.
  r.insert(mc, layout == Layout::DayClose ? Lit(QString::number(mark)) : QString::number(mark));
  return r;
}

class CashTables : public ::testing::TestWithParam<StoreKind> {
 protected:
  std::unique_ptr<World> NewWorld() { return std::make_unique<World>(GetParam()); }

  // Three store rows (before the window, on its first moment, the next day)
  // and four head-office rows (two of the store in the window, one of another
  // store, one of the store before the window).
  static void Seed(World& w, const CashStep& s) {
    // After a step, the store should hold marks 1, 12 and 14. Marks 2 and 3 lie in the window and
    // go, 1 lies a second before it and stays, 12 and 14 are copied, 15 is another store's, and 16
    // precedes the window.
    const QString table = U(s.store);
    w.Insert(w.Store(), table, MakeRow(s.layout, 1, Day(-1, 23, 59, 59)));
    w.Insert(w.Store(), table, MakeRow(s.layout, 2, Day(0)));
    w.Insert(w.Store(), table, MakeRow(s.layout, 3, Day(1, 12)));
    w.Head(U(s.head), MakeRow(s.layout, 12, Day(0, 9, 30)));
    w.Head(U(s.head), MakeRow(s.layout, 14, Day(3)));
    Row other = MakeRow(s.layout, 15, Day(4));
    other.insert(QStringLiteral("店舗コード"), Lit(kOtherStore));
    w.Head(U(s.head), other);
    w.Head(U(s.head), MakeRow(s.layout, 16, Day(-2, 23, 59, 59)));
  }

  // Marks are read as text and sorted as text, giving 1, 12, 14.
  static QStringList Marks(World& w, const CashStep& s) {
    QStringList marks;
    db::Recordset rs = w.Store().Execute(QStringLiteral("SELECT * FROM ") + U(s.store));
    for (; !rs.Eof(); rs.MoveNext()) marks << rs.Fields(MarkColumn(s.layout)).ToString();
    marks.sort();
    return marks;
  }

  static QString Status(World& w) {
    // Empty when no status row exists, which is how a step with an end line leaves it.
    db::Recordset rs = w.head.Execute(QStringLiteral("SELECT 名称 FROM 処理中テーブル"));
    return rs.Eof() ? QString() : rs.Fields(0).ToString();
  }

  // The log after a step that ended well: its end line, or nothing for the
  // step that ends with its status text.
  static void ExpectEnded(World& w, const CashStep& s, QStringList before = {}) {
    if (s.endLine) {
      before << U(s.endLine);
      EXPECT_EQ(Status(w), QString());
    } else {
      // The step without an end line leaves its status text in place.
      EXPECT_EQ(Status(w), kStatusText);
    }
    EXPECT_EQ(w.Log(), before);
  }
};

TEST_P(CashTables, ReplaceTheWindowWithTheStoresHeadOfficeRows) {
  for (const CashStep& s : kSteps) {
    SCOPED_TRACE(s.name);
    auto w = NewWorld();
    Seed(*w, s);
    EXPECT_EQ(s.run(w->c(), kRunDay), 0);
    EXPECT_EQ(Marks(*w, s), (QStringList{"1", "12", "14"}));
    // Two UI events, one for each head-office row read.
    EXPECT_EQ(w->env.ui.events, 2);
    ExpectEnded(*w, s);
  }
}

// Copies a full row and one with its nullable columns NULL, then checks values, NULLs and columns
// the head office never set.
TEST_P(CashTables, WriteNullsAsNullAndCloseTheValueListEitherWay) {
  for (const CashStep& s : kSteps) {
    SCOPED_TRACE(s.name);
    auto w = NewWorld();
    const QString table = U(s.store);
    w->Head(U(s.head), MakeRow(s.layout, 1, Day(0, 9)));
    Row nulls = MakeRow(s.layout, 2, Day(1, 9));
    // Only the columns the layout has are set to NULL.
    for (const char* col : {"登録金額", "[5000枚]", "登録者コード", "[処理1]", "[処理15]"})
      if (nulls.contains(U(col))) nulls.insert(U(col), kNullLit);
    w->Head(U(s.head), nulls);
    ASSERT_EQ(s.run(w->c(), kRunDay), 0);

    const QString mark = QLatin1Char('[') + MarkColumn(s.layout) + QStringLiteral("] = ");
    // The mark is compared as quoted text for DayClose and as a number otherwise, as MakeRow
    // stored it.
    const auto set = w->One(w->Store(), table, mark + (s.layout == Layout::DayClose ? Lit("1") : QStringLiteral("1")));
    const auto unset = w->One(w->Store(), table, mark + (s.layout == Layout::DayClose ? Lit("2") : QStringLiteral("2")));
    switch (s.layout) {
      case Layout::Count:
      case Layout::BaseFund:
        EXPECT_EQ(set.Fields(QStringLiteral("登録金額")).ToString(), QStringLiteral("1234.5678"));
        EXPECT_EQ(set.Fields(QStringLiteral("5000枚")).ToString(), QStringLiteral("3"));
        // A column the head-office row never set arrives NULL.
        EXPECT_TRUE(set.Fields(QStringLiteral("10000枚")).IsNull());
        EXPECT_TRUE(unset.Fields(QStringLiteral("登録金額")).IsNull());
        EXPECT_TRUE(unset.Fields(QStringLiteral("5000枚")).IsNull());
        if (s.layout == Layout::Count) {
          EXPECT_EQ(set.Fields(QStringLiteral("行No")).ToString(), QStringLiteral("1"));
          // 登録日 holds the date alone, midnight of the run day.
          EXPECT_EQ(set.Fields(QStringLiteral("登録日")).ToDateTime(), Day(0));
          EXPECT_EQ(set.Fields(QStringLiteral("更新日時")).ToDateTime(), Day(0, 9));
        } else {
          // The registering person's code is copied as it stands.
          EXPECT_EQ(set.Fields(QStringLiteral("登録者コード")).ToString(), QStringLiteral("E01"));
          EXPECT_TRUE(unset.Fields(QStringLiteral("登録者コード")).IsNull());
          EXPECT_EQ(set.Fields(QStringLiteral("登録日")).ToDateTime(), Day(0, 9));
        }
        break;
      case Layout::DayClose:
        // The doubled quote from MakeRow arrives as a single one.
        EXPECT_EQ(set.Fields(QStringLiteral("処理1")).ToString(), QStringLiteral("it's"));
        EXPECT_EQ(set.Fields(QStringLiteral("処理15")).ToString(), QStringLiteral("1"));
        EXPECT_TRUE(set.Fields(QStringLiteral("処理2")).IsNull());
        EXPECT_TRUE(unset.Fields(QStringLiteral("処理1")).IsNull());
        EXPECT_TRUE(unset.Fields(QStringLiteral("処理15")).IsNull());
        EXPECT_EQ(set.Fields(QStringLiteral("日付")).ToDateTime(), Day(0, 9));
        break;
    }
  }
}

// The store's window rows go even when the head office has nothing for the window; only mark 1,
// before the window, stays.
TEST_P(CashTables, WithoutHeadOfficeRowsTheWindowIsEmptiedAllTheSame) {
  for (const CashStep& s : kSteps) {
    SCOPED_TRACE(s.name);
    auto w = NewWorld();
    const QString table = U(s.store);
    w->Insert(w->Store(), table, MakeRow(s.layout, 1, Day(-1, 23, 59, 59)));
    w->Insert(w->Store(), table, MakeRow(s.layout, 2, Day(0)));
    EXPECT_EQ(s.run(w->c(), kRunDay), 0);
    EXPECT_EQ(Marks(*w, s), QStringList{"1"});
    ExpectEnded(*w, s);
  }
}

// A missing table on either side ends the step with 0, no log and no status. With the head-office
// table gone, the store is also left as it was.
TEST_P(CashTables, ATableMissingOnEitherSideLeavesEverythingAlone) {
  for (const CashStep& s : kSteps) {
    for (bool headSide : {false, true}) {
      SCOPED_TRACE(std::string(s.name) + (headSide ? " head office" : " store"));
      auto w = NewWorld();
      Seed(*w, s);
      w->DropTable(headSide ? w->head : w->Store(), U(headSide ? s.head : s.store));
      // Only the head-office case can snapshot the store, since otherwise the store table is gone.
      const auto before = headSide ? w->Snapshot(w->Store(), U(s.store)) : std::vector<std::string>();
      EXPECT_EQ(s.run(w->c(), kRunDay), 0);
      if (headSide) {
        EXPECT_EQ(w->Snapshot(w->Store(), U(s.store)), before);
      }
      EXPECT_EQ(w->Log(), QStringList());
      EXPECT_EQ(Status(*w), QString());
    }
  }
}

// The head office's probe of the base money and the closings asks for the
// store column, not the day.
TEST_P(CashTables, BaseMoneyAndClosingsProbeTheHeadOfficesStoreColumn) {
  // Steps 4 and 5: the base money and the closings.
  for (const CashStep& s : {kSteps[4], kSteps[5]}) {
    SCOPED_TRACE(s.name);
    auto w = NewWorld();
    Seed(*w, s);
    // A head-office table of the store column alone: the probe passes, the
    // read fails.
    w->DropTable(w->head, U(s.head));
    // The recreated table has only the store column, so the probe finds it and the following read
    // fails. The missing table of the previous test ended with 0 instead.
    w->head.Execute(QStringLiteral("CREATE TABLE ") + U(s.head) + QStringLiteral(" (店舗コード TEXT)"));
    const auto before = w->Snapshot(w->Store(), U(s.store));
    // The failed read returns -1, leaves the store as it was and logs one line.
    EXPECT_EQ(s.run(w->c(), kRunDay), -1);
    EXPECT_EQ(w->Snapshot(w->Store(), U(s.store)), before);
    ASSERT_EQ(w->Log().size(), 1);
  }
}

// When a failure recurs, the delete and the first insert are undone. The log line carries the read
// and the failing insert, the status is cleared, and a clean rerun gives the usual marks.
TEST_P(CashTables, AFailureThatRecursRollsTheStepBack) {
  for (const CashStep& s : kSteps) {
    SCOPED_TRACE(s.name);
    auto w = NewWorld();
    Seed(*w, s);
    const auto before = w->Snapshot(w->Store(), U(s.store));
    // The second insert fails, and so does its second attempt; the delete
    // and the first insert have run.
    w->StepStore().InjectFault(QStringLiteral("insert into"), 2, 2, db::FaultKind::GeneralFailure);
    EXPECT_EQ(s.run(w->c(), kRunDay), -1);
    EXPECT_EQ(w->Snapshot(w->Store(), U(s.store)), before);
    const QStringList log = w->Log();
    ASSERT_EQ(log.size(), 1);
    // The head-office read uses convert(char(10),…,111) and the store column on both store kinds.
    EXPECT_TRUE(log[0].startsWith(QStringLiteral("TidepostPro") + U(s.name) +
                                  QStringLiteral("[injected] general failure SELECT  * FROM ") + U(s.head) +
                                  QStringLiteral(" Where convert(char(10),") + U(s.window) +
                                  QStringLiteral(",111) >= ''2024/04/01'' AND 店舗コード = ''0000123456''insert into ") +
                                  U(s.store) + QStringLiteral(" ( ")))
        << log[0].toStdString();
    EXPECT_EQ(Status(*w), QString());
    // The store can be written again: nothing holds the store database.
    w->StepStore().ClearFaults();
    EXPECT_EQ(s.run(w->c(), kRunDay), 0);
    EXPECT_EQ(Marks(*w, s), (QStringList{"1", "12", "14"}));
  }
}

// A single timeout on the store delete is run again. The step succeeds with the usual marks and
// logs one line, the timeout message and the delete, before its end line.
TEST_P(CashTables, AFailureThatDoesNotRecurCostsOneLine) {
  // The file store compares the window column with a #date# literal, the server store with
  // convert(char(10),…,111) text.
  const QString day = GetParam() == StoreKind::File ? QStringLiteral(" >= #2024/04/01#")
                                                    : QStringLiteral(",111) >= ''2024/04/01''");
  for (const CashStep& s : kSteps) {
    SCOPED_TRACE(s.name);
    auto w = NewWorld();
    Seed(*w, s);
    w->StepStore().InjectFault(QStringLiteral("Delete FROM"), 1, 1, db::FaultKind::Timeout);
    EXPECT_EQ(s.run(w->c(), kRunDay), 0);
    EXPECT_EQ(Marks(*w, s), (QStringList{"1", "12", "14"}));
    const QString del = GetParam() == StoreKind::File
                            ? QStringLiteral(" Delete FROM ") + U(s.store) + QStringLiteral(" WHERE ") + U(s.window) + day
                            : QStringLiteral(" Delete FROM ") + U(s.store) + QStringLiteral(" Where convert(char(10),") +
                                  U(s.window) + day;
    ExpectEnded(*w, s, {QStringLiteral("TidepostPro") + U(s.name) + QStringLiteral("時間切れになりました。") + del});
  }
}

TEST_P(CashTables, TheHeadOfficeReadFailingTwiceKeepsTheDeletedRows) {
  const CashStep& s = kSteps[0];
  auto w = NewWorld();
  Seed(*w, s);
  const auto before = w->Snapshot(w->Store(), U(s.store));
  // The read, the head-office row of the log line in between (which names
  // the read; the line still reaches err.log) and the second read fail.
  w->c().cnHead.InjectFault(QStringLiteral(" SELECT  * FROM"), 1, 3, db::FaultKind::GeneralFailure);
  // The second failing read ends the step with -1.
  EXPECT_EQ(s.run(w->c(), kRunDay), -1);
  // The store's window rows are back: the snapshot matches the one taken before.
  EXPECT_EQ(w->Snapshot(w->Store(), U(s.store)), before);
  // Only one line reaches the log.
  EXPECT_EQ(w->Log().size(), 1);
}

// Once the delete has used its second attempt, a single insert failure ends the step. Both
// failures are logged, and the store is rolled back.
TEST_P(CashTables, ALaterFailureAfterASecondAttemptIsLoggedAndRollsBack) {
  const CashStep& s = kSteps[3];
  auto w = NewWorld();
  Seed(*w, s);
  const auto before = w->Snapshot(w->Store(), U(s.store));
  w->StepStore().InjectFault(QStringLiteral("Delete FROM"), 1, 1, db::FaultKind::GeneralFailure);
  w->StepStore().InjectFault(QStringLiteral("insert into"), 2, 1, db::FaultKind::GeneralFailure);
  EXPECT_EQ(s.run(w->c(), kRunDay), -1);
  EXPECT_EQ(w->Snapshot(w->Store(), U(s.store)), before);
  const QStringList log = w->Log();
  ASSERT_EQ(log.size(), 2);
  // The second line names the failing insert.
  EXPECT_TRUE(log[1].contains(QStringLiteral("insert into ") + U(s.store))) << log[1].toStdString();
}

// A lost store connection on the first insert ends the step with -1 and one log line, and the
// store is rolled back.
TEST_P(CashTables, ALostStoreConnectionRollsBackAndStaysInside) {
  const CashStep& s = kSteps[1];
  auto w = NewWorld();
  Seed(*w, s);
  const auto before = w->Snapshot(w->Store(), U(s.store));
  w->StepStore().InjectFault(QStringLiteral("insert into"), 1, 1, db::FaultKind::LostConnection);
  EXPECT_EQ(s.run(w->c(), kRunDay), -1);
  EXPECT_EQ(w->Snapshot(w->Store(), U(s.store)), before);
  EXPECT_EQ(w->Log().size(), 1);
}

// Test names end with the store kind's name, so each test appears once per kind.
INSTANTIATE_TEST_SUITE_P(StoreKinds, CashTables, ::testing::Values(StoreKind::File, StoreKind::Server),
                         [](const auto& info) { return KindName(info.param); });

}  // namespace
